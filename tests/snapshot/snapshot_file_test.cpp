// Snapshot files on the real machine and real files: every field of an unusual machine comes back
// from a file, files built here from the documented layout (with zlib, not with the writer under
// test) are read as the layout says, each kind of bad file is refused with its line and leaves
// the machine byte-for-byte as it was, and a write that fails leaves the old file in place.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"
#include "snapshot/snapshot.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The documented layout, written out independently of the encoder.
void le(Bytes& out, std::uint64_t value, int bytes) {
    // Low byte first: le(out, 0xC0DE, 2) appends 0xDE, then 0xC0. Bits of value above the
    // asked-for bytes are dropped.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A section is its tag, a four-byte length and the content. The tag is copied as exactly four
// bytes without a terminator, so a shorter name has to be padded, as "CPU " is. The length counts
// the content and not the eight bytes of header before it.
Bytes section(const char* tag, const Bytes& content, std::optional<std::uint32_t> length = {}) {
    Bytes out(tag, tag + 4);
    le(out, length.value_or(static_cast<std::uint32_t>(content.size())), 4);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The contents of the five sections without their headers. A test can bend one of them and let
// bodyOf work out the lengths afresh, so the bent content is the one thing wrong.
struct Parts {
    Bytes cpu, mem, pia, term, sets;
};

// A machine described field by field: PC 0xC0DE, A 1, X 2, Y 3, S 0xF0, P 0xA5, cycleCount 77,
// trueCycles 0x123456789A, IRQ pending, memory byte i = i * 7, KBD 0xC1 waiting, 'HI' on row 2
// with the cursor after it, ram8k on, writeInRom off.
Parts documentedParts() {
    Parts p;
    // The processor section comes to 28 bytes: PC in two, A X Y S P in one each, cycleCount in
    // four, trueCycles in eight, the IRQ and NMI flags in four each and the pending reset in one.
    le(p.cpu, 0xC0DE, 2);
    for (int r : {1, 2, 3, 0xF0, 0xA5})
        le(p.cpu, static_cast<std::uint64_t>(r), 1);
    le(p.cpu, 77, 4);
    le(p.cpu, 0x123456789AULL, 8);
    le(p.cpu, 1, 4);
    le(p.cpu, 0, 4);
    le(p.cpu, 0, 1);
    // The cast keeps the low byte of i * 7. As 7 is odd, 256 neighbouring addresses all hold
    // different values, so memory read back a few bytes out of place would show.
    for (unsigned i = 0; i < 0x10000; ++i)
        p.mem.push_back(static_cast<std::uint8_t>(i * 7));
    // The order is that of the fields in Observed's comparison: kbd, kbdCr, dsp, dspCr, the two
    // configured flags, then keyJustTaken, which is off here.
    p.pia = {0xC1, 0xA7, 0x48, 0x00, 1, 1, 0};
    p.term = {24, 40};
    // 24 rows of 40 cells, row after row, with 0 for an empty cell. Row 2 therefore starts at cell
    // 2 * 40 = 80, where the H goes.
    Bytes cells(960, 0);
    cells[80] = 'H';
    cells[81] = 'I';
    p.term.insert(p.term.end(), cells.begin(), cells.end());
    // The cursor's row comes first and its column second. They follow the two size bytes and the
    // 960 cells, so the row is at offset 962 of the section.
    p.term.push_back(2);
    p.term.push_back(2);
    le(p.term, 5, 4);
    p.sets = {1, 0};
    return p;
}

// The cassette card's section as documented: plugged in, the output high, ROM byte i = 255 - i,
// the tape in the given state (3: paused) at 0x0102030405 of 0x0A0B0C0D0E0F cycles, a recording
// under way, and the path.
Bytes cassetteSection(const std::string& path, unsigned state = 3) {
    // Offsets that the damaged cases below rely on: plugged at 0, output at 1, ROM at 2 to 257,
    // state at 258, position at 259, length at 267, recording at 275, the path's length at 276 and
    // the path at 278. A section with an empty path is thus 278 bytes long.
    Bytes t{1, 1};
    for (unsigned i = 0; i < 0x100; ++i)
        t.push_back(static_cast<std::uint8_t>(255 - i));
    le(t, state, 1);
    le(t, 0x0102030405ULL, 8);
    le(t, 0x0A0B0C0D0E0FULL, 8);
    le(t, 1, 1);
    // The path goes in as a two-byte count and its bytes, with no terminator.
    le(t, path.size(), 2);
    t.insert(t.end(), path.begin(), path.end());
    return t;
}

// Joins the sections in the order the writer uses. Callers add further sections before or after
// the result, before fileOf packs it.
Bytes bodyOf(const Parts& p) {
    Bytes body;
    for (const Bytes& s : {section("CPU ", p.cpu), section("MEM ", p.mem), section("PIA ", p.pia),
                           section("TERM", p.term), section("SETS", p.sets)})
        body.insert(body.end(), s.begin(), s.end());
    return body;
}

// The header is 20 bytes: magic number, major and minor version, unpacked size, packed size. The
// packed body and a four-byte CRC follow. With pack off the raw body is stored under a correct CRC
// and length, so unpacking is the step left to fail.
Bytes fileOf(const Bytes& body, unsigned major = 1, unsigned minor = 0, bool pack = true) {
    Bytes packed = body;
    if (pack) {
        // compressBound gives the worst case to make room for, and compress then sets size to what
        // it really used. Without the second resize the stored length and the CRC would take in
        // the unused tail.
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        packed.resize(size);
        EXPECT_EQ(compress(packed.data(), &size, body.data(), static_cast<uLong>(body.size())),
                  Z_OK);
        packed.resize(size);
    }
    Bytes file = {0x89, 'T', 'E', 'S', 'K', 0x0D, 0x0A, 0x1A};
    le(file, major, 2);
    le(file, minor, 2);
    le(file, body.size(), 4);
    le(file, packed.size(), 4);
    file.insert(file.end(), packed.begin(), packed.end());
    // The CRC is worked out before le appends it, so it covers the header and the packed body but
    // not itself.
    le(file, crc32(0, file.data(), static_cast<uInt>(file.size())), 4);
    return file;
}

// Expects a file that already ends in a CRC: the last four bytes are dropped and worked out again.
// The sizes in the header stay as they were, which lets a test pair a right CRC with a wrong
// length.
void recrc(Bytes& file) {
    file.resize(file.size() - 4);
    le(file, crc32(0, file.data(), static_cast<uInt>(file.size())), 4);
}

// Everything a restore could change, for byte-for-byte comparisons.
struct Observed {
    // A new piece of restorable state needs a field here, a value in observe and a line in
    // expectSame, or a refused file could change it without a test noticing. The pending reset is
    // not held here; the first test checks it separately.
    std::vector<Byte> memory;
    Address pc;
    Byte a, x, y, s, p;
    std::int32_t cycles;
    std::uint64_t trueCycles;
    int irq, nmi;
    PiaState pia;
    std::string screen;
    int row, column, ram8k, writeInRom;
    bool card;
};

Observed observe() {
    // The values are matched to Observed's fields by position. Two neighbours of the same type,
    // such as ram8k and writeInRom, could be swapped without an error from the compiler.
    return {copyMemoryRange(0, 0xFFFF),
            PC,
            A,
            X,
            Y,
            S,
            P,
            cycleCount,
            trueCycles,
            irqPending,
            nmiPending,
            getPiaState(),
            terminalText(),
            getCursorRow(),
            getCursorColumn(),
            getRam8k(),
            getWriteInRom(),
            aciPlugged()};
}

void expectSame(const Observed& before, const Observed& after) {
    // Compared inside EXPECT_TRUE so that a failure prints these two words and not the contents of
    // two 64 KiB vectors. The checks here are EXPECTs, so one run reports all the fields that
    // differ.
    EXPECT_TRUE(before.memory == after.memory) << "memory changed";
    EXPECT_EQ(before.pc, after.pc);
    EXPECT_EQ(before.a, after.a);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(before.s, after.s);
    EXPECT_EQ(before.p, after.p);
    EXPECT_EQ(before.cycles, after.cycles);
    EXPECT_EQ(before.trueCycles, after.trueCycles);
    EXPECT_EQ(before.irq, after.irq);
    EXPECT_EQ(before.nmi, after.nmi);
    // PiaState is compared member by member, so a member added to it needs its own line here.
    EXPECT_EQ(before.pia.kbd, after.pia.kbd);
    EXPECT_EQ(before.pia.kbdCr, after.pia.kbdCr);
    EXPECT_EQ(before.pia.dsp, after.pia.dsp);
    EXPECT_EQ(before.pia.dspCr, after.pia.dspCr);
    EXPECT_EQ(before.pia.kbdCrConfigured, after.pia.kbdCrConfigured);
    EXPECT_EQ(before.pia.dspCrConfigured, after.pia.dspCrConfigured);
    EXPECT_EQ(before.pia.keyJustTaken, after.pia.keyJustTaken);
    EXPECT_EQ(before.screen, after.screen);
    EXPECT_EQ(before.row, after.row);
    EXPECT_EQ(before.column, after.column);
    EXPECT_EQ(before.ram8k, after.ram8k);
    EXPECT_EQ(before.writeInRom, after.writeInRom);
    EXPECT_EQ(before.card, after.card);
}

class SnapshotFile : public test::StartUpTest {
  protected:
    test::TempDir dir;

    // A machine in a state nothing at start-up has: every register odd, both cycle counts high,
    // an IRQ and an NMI and a reset pending, random bytes everywhere (ROM page included), a key
    // taken and not yet counted with another waiting behind it, the cursor in the middle of a
    // line, ram8k on and the ROM page protected.
    static void makeUnusualMachine() {
        setTerminalSpeed(0);
        // The fixed seed gives the same bytes on each run. Random bytes also hardly compress,
        // which keeps the snapshot large enough for the failed-write test to hit its file size
        // limit.
        std::mt19937 random(20);
        for (unsigned a = 0; a < 0x10000; ++a)
            pokeMemory(static_cast<Address>(a), static_cast<Byte>(random()));
        writeByte(0xD011, 0xA7); // configures KBDCR
        writeByte(0xD013, 0xA7); // configures DSPCR
        writeByte(0xD013, 0x27);
        // The order matters: Q has to be taken by the read before Z is pressed, so that one key is
        // taken but uncounted while the other waits.
        pressKey('Q');
        readByte(0xD011); // takes Q: counted only at the next read
        pressKey('Z');
        // On a start-up screen the return ends row 0 and MID fills columns 0 to 2 of row 1, which
        // leaves the cursor at row 1, column 3.
        for (char c : std::string("LINE ONE\rMID"))
            writeByte(0xD012, static_cast<Byte>(c));
        PC = 0xBEEF;
        A = 0x81;
        X = 0x7E;
        Y = 0x01;
        S = 0x3C;
        P = 0xEB;
        cycleCount = 49'999;
        // This needs 33 bits. Kept in four bytes it would come back as 0x23456789, so a shortened
        // field would show.
        trueCycles = 0x1'2345'6789ULL;
        irqPending = 1;
        nmiPending = 1;
        setCpuResetPending(true);
        setRam8k(1);
        setWriteInRom(0);
    }
};

TEST_F(SnapshotFile, EveryFieldOfAnUnusualMachineComesBack) {
    makeUnusualMachine();
    const Observed saved = observe();
    // These check the set-up itself: if the cursor or the taken key were as at start-up, the
    // comparison after loading would prove nothing about them.
    ASSERT_EQ(saved.row, 1);
    ASSERT_EQ(saved.column, 3);
    ASSERT_TRUE(saved.pia.keyJustTaken);
    // saveSnapshot returns a problem when it fails and an empty optional when it succeeds, hence
    // ASSERT_FALSE for success.
    ASSERT_FALSE(saveSnapshot(dir.file("odd.snap")));

    // Without this step a load that did nothing would pass, as the machine would still be in the
    // saved state. The two asserts after it confirm that the state has really gone.
    test::restoreStartUpState();
    ASSERT_NE(observe().memory, saved.memory);
    ASSERT_FALSE(cpuResetPending());
    const auto problem = loadSnapshot(dir.file("odd.snap"));
    ASSERT_FALSE(problem) << problem->message;
    expectSame(saved, observe());
    EXPECT_TRUE(cpuResetPending());

    // The machine behaves as the saved one would: the waiting Z is there to take, and the Q
    // taken before it is counted at this read.
    const std::uint32_t taken = keysTaken();
    EXPECT_EQ(readByte(0xD011), 0xA7);
    EXPECT_EQ(keysTaken(), taken + 1);
    // The key is read with bit 7 set: 'Z' is 0x5A and comes back as 0xDA.
    EXPECT_EQ(readByte(0xD010), 'Z' | 0x80);
    writeByte(0x3000, 0x55); // ram8k came back: not stored
    // This needs the saved byte at 0x3000 to be something other than 0x55. The seed settles that,
    // so a new seed might, by bad luck, break this line.
    EXPECT_NE(peekMemory(0x3000), 0x55);
}

TEST_F(SnapshotFile, AFileBuiltFromTheDocumentedLayoutIsReadAsDocumented) {
    const Parts parts = documentedParts();
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes withUnknown = bodyOf(parts);
    // 300 bytes make a length of 0x012C, stored as 2C 01 00 00, so a reader that took one byte of
    // it would lose its place in the sections that follow.
    const Bytes disk = section("DISK", Bytes(300, 0xEE));
    const Bytes later = section("ZZZ9", Bytes{1, 2, 3});
    // One unknown section comes before the processor's and one after the last, so the reader has
    // to go by tags and lengths and not by position.
    withUnknown.insert(withUnknown.begin(), later.begin(), later.end());
    withUnknown.insert(withUnknown.end(), disk.begin(), disk.end());
    Parts longer = parts;
    longer.cpu.insert(longer.cpu.end(), {9, 9, 9, 9}); // a newer minor version's extra fields
    longer.term.push_back(9);
    Bytes withMetadata = bodyOf(parts);
    const Bytes meta = section("META", Bytes{'t', '=', '1', '\n'});
    withMetadata.insert(withMetadata.end(), meta.begin(), meta.end());
    const Case cases[] = {
        {"the five sections", fileOf(bodyOf(parts))},
        {"unknown sections before and after", fileOf(withUnknown)},
        {"a newer minor version with longer sections", fileOf(bodyOf(longer), 1, 7)},
        {"with metadata", fileOf(withMetadata)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the start-up machine. Otherwise the values loaded by the case
        // before would satisfy the checks even if this file changed nothing.
        test::restoreStartUpState();
        test::writeFile(dir.file("doc.snap"), c.file);
        const auto problem = loadSnapshot(dir.file("doc.snap"));
        ASSERT_FALSE(problem) << problem->message;
        EXPECT_EQ(PC, 0xC0DE);
        EXPECT_EQ(A, 1);
        EXPECT_EQ(X, 2);
        EXPECT_EQ(Y, 3);
        EXPECT_EQ(S, 0xF0);
        EXPECT_EQ(P, 0xA5);
        EXPECT_EQ(cycleCount, 77);
        EXPECT_EQ(trueCycles, 0x123456789AULL);
        EXPECT_EQ(irqPending, 1);
        EXPECT_EQ(nmiPending, 0);
        EXPECT_FALSE(cpuResetPending());
        // Steps of 0x111 move the page and the offset within it together. The last address reached
        // is 0xFFF0, so 0xFFFF is checked by itself: 0xFFFF * 7 is 0x6FFF9, which leaves 0xF9.
        for (unsigned i = 0; i < 0x10000; i += 0x111)
            ASSERT_EQ(peekMemory(static_cast<Address>(i)), static_cast<Byte>(i * 7)) << i;
        EXPECT_EQ(peekMemory(0xFFFF), static_cast<Byte>(0xFFFF * 7));
        const PiaState pia = getPiaState();
        EXPECT_EQ(pia.kbd, 0xC1);
        EXPECT_EQ(pia.kbdCr, 0xA7);
        EXPECT_EQ(pia.dsp, 0x48);
        EXPECT_TRUE(pia.kbdCrConfigured);
        EXPECT_FALSE(pia.keyJustTaken);
        // Empty rows above the text come out as bare line ends, and the empty rows below it are
        // left out.
        EXPECT_EQ(terminalText(), "\n\nHI");
        EXPECT_EQ(getCursorRow(), 2);
        EXPECT_EQ(getCursorColumn(), 2);
        EXPECT_EQ(getRam8k(), 1);
        EXPECT_EQ(getWriteInRom(), 0);
    }
}

TEST_F(SnapshotFile, TheCassetteSectionIsReadAndWrittenAsDocumented) {
    const Parts parts = documentedParts();
    Bytes body = bodyOf(parts);
    // No such file is made here. The test decodes into a Snapshot and does not load the machine,
    // so the tape is not needed.
    const std::string path = dir.file("game.wav");
    Bytes longer = cassetteSection(path);
    longer.insert(longer.end(), {7, 7, 7}); // a newer minor version's fields after the path
    const Bytes tape = section("TAPE", longer);
    body.insert(body.end(), tape.begin(), tape.end());
    test::writeFile(dir.file("tape.snap"), fileOf(body, 1, 1));
    Snapshot read;
    const auto problem = readSnapshotFile(dir.file("tape.snap"), read);
    ASSERT_FALSE(problem) << problem->message;
    ASSERT_TRUE(read.cassette);
    EXPECT_TRUE(read.cassette->output);
    for (unsigned i = 0; i < 0x100; ++i)
        ASSERT_EQ(read.cassette->rom[i], 255 - i) << i;
    const TapeDeckState& deck = read.cassette->deck;
    EXPECT_EQ(deck.state, TapeState::paused);
    // The bytes of the position and of the length differ from one another, so a wrong byte order
    // or a field read a byte off would give another number.
    EXPECT_EQ(deck.position, 0x0102030405ULL);
    EXPECT_EQ(deck.length, 0x0A0B0C0D0E0FULL);
    EXPECT_TRUE(deck.recording);
    EXPECT_EQ(deck.path, path);
    EXPECT_EQ(read.processor.pc, 0xC0DE) << "and the rest as ever";

    // Without the card the writer puts no such section and calls the file 1.0, as it always has;
    // with it, the section comes after the others and the file is 1.1.
    const auto sectionsOf = [](const Bytes& file, unsigned& minor) {
        minor = file[10] | file[11] << 8;
        // The top byte is widened before the shift, because a byte of 0x80 or more moved up 24
        // places would not fit the int it is promoted to.
        const std::uint32_t bodySize = static_cast<std::uint32_t>(
            file[12] | file[13] << 8 | file[14] << 16 | static_cast<std::uint32_t>(file[15]) << 24);
        Bytes unpacked(bodySize);
        uLongf size = bodySize;
        // The packed data is what remains after the 20 bytes of header in front and the four of
        // CRC behind, 24 in all.
        EXPECT_EQ(uncompress(unpacked.data(), &size, &file[20], file.size() - 24), Z_OK);
        std::vector<std::pair<std::string, Bytes>> sections;
        // Steps from header to header: eight bytes of tag and length, then the content. Fewer than
        // eight bytes left cannot hold a header and end the walk.
        for (std::size_t at = 0; at + 8 <= unpacked.size();) {
            const std::size_t length = unpacked[at + 4] | unpacked[at + 5] << 8 |
                                       unpacked[at + 6] << 16 |
                                       static_cast<std::size_t>(unpacked[at + 7]) << 24;
            sections.emplace_back(std::string(reinterpret_cast<const char*>(&unpacked[at]), 4),
                                  Bytes(&unpacked[at + 8], &unpacked[at + 8] + length));
            at += 8 + length;
        }
        return sections;
    };
    // Starts at a value neither file should have, so the checks below see what sectionsOf stored.
    unsigned minor = 9;
    Snapshot plain = read;
    plain.cassette.reset();
    auto sections = sectionsOf(encodeSnapshot(plain, SnapshotCompression::normal), minor);
    EXPECT_EQ(minor, 0u);
    // The five machine sections and META; the card's section makes it seven.
    ASSERT_EQ(sections.size(), 6u);
    EXPECT_EQ(sections.back().first, "META");
    sections = sectionsOf(encodeSnapshot(read, SnapshotCompression::normal), minor);
    EXPECT_EQ(minor, 1u);
    ASSERT_EQ(sections.size(), 7u);
    EXPECT_EQ(sections.back().first, "TAPE");
    // Compared with the section without the three extra 7s: fields the reader does not know are
    // skipped and not carried into a file written later.
    EXPECT_EQ(sections.back().second, cassetteSection(path));
}

TEST_F(SnapshotFile, TheWriterFollowsTheDocumentedLayout) {
    makeUnusualMachine();
    const Bytes file = encodeSnapshot(captureMachine(), SnapshotCompression::normal);
    ASSERT_GT(file.size(), 24u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8),
              (Bytes{0x89, 'T', 'E', 'S', 'K', 0x0D, 0x0A, 0x1A}));
    EXPECT_EQ(file[8] | file[9] << 8, 1);
    const auto at32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                          static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    const std::uint32_t bodySize = at32(12);
    const std::uint32_t packedSize = at32(16);
    // The total has to come out exactly, with no bytes between the packed body and the CRC or
    // after it.
    ASSERT_EQ(file.size(), 20u + packedSize + 4u);
    EXPECT_EQ(at32(20 + packedSize), crc32(0, file.data(), 20 + packedSize));
    Bytes body(bodySize);
    uLongf size = bodySize;
    ASSERT_EQ(uncompress(body.data(), &size, &file[20], packedSize), Z_OK);
    // Walk the sections: their tags in order, each length inside the body.
    std::vector<std::string> tags;
    for (std::size_t at = 0; at < body.size();) {
        // An ASSERT, since going on after a failure would read the tag and length past the end of
        // body.
        ASSERT_LE(at + 8, body.size());
        tags.emplace_back(reinterpret_cast<const char*>(&body[at]), 4);
        const std::uint32_t length = static_cast<std::uint32_t>(
            body[at + 4] | body[at + 5] << 8 | body[at + 6] << 16 | body[at + 7] << 24);
        if (tags.back() == "MEM ") {
            ASSERT_EQ(length, 0x10000u);
            // The machine has not run since captureMachine, so its live memory is still what the
            // file should hold.
            EXPECT_TRUE(Bytes(&body[at + 8], &body[at + 8] + 0x10000) ==
                        copyMemoryRange(0, 0xFFFF));
        }
        if (tags.back() == "CPU ") {
            EXPECT_EQ(body[at + 8] | body[at + 9] << 8, 0xBEEF);
            EXPECT_EQ(body[at + 14], 0xEB); // P after PC and A X Y S
        }
        at += 8 + length;
        ASSERT_LE(at, body.size());
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"CPU ", "MEM ", "PIA ", "TERM", "SETS", "META"}));
}

TEST_F(SnapshotFile, BadFilesAreRefusedWithOneLineAndChangeNothing) {
    const Parts parts = documentedParts();
    const Bytes good = fileOf(bodyOf(parts));

    Bytes badCrc = good;
    // Byte 30 lies in the packed body, which starts at 20. The stored CRC is left alone and no
    // longer matches.
    badCrc[30] ^= 0x01;
    Bytes badMagic = good;
    // The CRC is not renewed, so this file is wrong in two ways. The line expected for it shows
    // that the magic number is judged first.
    badMagic[1] = 'X';
    Bytes hugeSection = bodyOf(parts);
    // Bytes 4 to 7 of the body are the first section's length. Its 28, stored as 1C 00 00 00,
    // becomes 0x00FFFFFF, while the whole body is under 70,000 bytes.
    hugeSection[4] = hugeSection[5] = hugeSection[6] = 0xFF; // the CPU section's length
    Parts shortMemory = parts;
    // section writes the shortened size as the length, so the file agrees with itself and is
    // refused because memory must be whole.
    shortMemory.mem.resize(1000);
    Parts shortCpu = parts;
    shortCpu.cpu.resize(10);
    Parts badCursor = parts;
    // Rows run from 0 to 23, so 24 is the first value out of range.
    badCursor.term[2 + 960] = 24;
    Parts badCell = parts;
    badCell.term[2 + 5] = 0x7F;
    Bytes noMemory;
    for (const Bytes& s : {section("CPU ", parts.cpu), section("PIA ", parts.pia),
                           section("TERM", parts.term), section("SETS", parts.sets)})
        noMemory.insert(noMemory.end(), s.begin(), s.end());
    Bytes twice = bodyOf(parts);
    const Bytes extraPia = section("PIA ", parts.pia);
    // The second PIA section is identical to the first: a repeated tag is refused even when the
    // two agree.
    twice.insert(twice.end(), extraPia.begin(), extraPia.end());
    Bytes trailing = good;
    // The zeros go in before the CRC because recrc drops the last four bytes of the file.
    trailing.insert(trailing.end() - 4, {0, 0, 0});
    recrc(trailing); // the CRC is right, the compressed length is not
    Bytes cutHeader = bodyOf(parts);
    cutHeader.insert(cutHeader.end(), {'X', 'Y', 'Z'});
    Bytes tooLarge = good;
    // One byte over the limit, to test its edge. The padding spoils the CRC too, so the expected
    // line shows that size is judged before contents.
    tooLarge.resize(snapshotFileLimit + 1, 0);
    // The cassette section's fields out of their ranges.
    const auto withTape = [&](const Bytes& content) {
        Bytes body = bodyOf(parts);
        const Bytes tape = section("TAPE", content);
        body.insert(body.end(), tape.begin(), tape.end());
        return fileOf(body, 1, 1);
    };
    const auto changed = [](Bytes content, std::size_t at, std::uint8_t value) {
        // content is a copy, so the tape section shared by the cases stays intact.
        content[at] = value;
        return content;
    };
    // The cases change this by offset. Setting byte 259 + 5 to 0xFF, for example, turns the
    // position into 0xFF0102030405, which is past the length of 0x0A0B0C0D0E0F.
    const Bytes tape = cassetteSection("game.wav");
    Bytes pathPastTheEnd = tape;
    // The stored path length still says 8 while 7 bytes are left.
    pathPastTheEnd.pop_back();
    Bytes twoTapes = bodyOf(parts);
    for (int n = 0; n < 2; ++n) {
        const Bytes s = section("TAPE", tape);
        twoTapes.insert(twoTapes.end(), s.begin(), s.end());
    }
    const std::string tapeRange = "NAME is damaged (a value out of range in the cassette section)";

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string line; // NAME stands for the path
    };
    const auto bytes = [](Bytes b) {
        // The bytes are captured by copy because the function runs later, in the loop over the
        // cases, when the parameter b is gone.
        return [b](const std::string& path) { test::writeFile(path, b); };
    };
    const Case cases[] = {
        {"truncated in the body", bytes(Bytes(good.begin(), good.begin() + good.size() / 2)),
         "NAME is truncated"},
        {"truncated in the header", bytes(Bytes(good.begin(), good.begin() + 12)),
         "NAME is truncated"},
        {"a flipped bit", bytes(badCrc), "NAME is damaged (its CRC-32 does not match)"},
        {"a wrong magic number", bytes(badMagic), "NAME is not a Tesk snapshot"},
        {"a text file", bytes(Bytes{'h', 'e', 'l', 'l', 'o', '\n'}), "NAME is not a Tesk snapshot"},
        {"an empty file", bytes({}), "NAME is not a Tesk snapshot"},
        {"a section longer than the body", bytes(fileOf(hugeSection)),
         "NAME is damaged (a section of impossible length)"},
        {"a memory section of 1000 bytes", bytes(fileOf(bodyOf(shortMemory))),
         "NAME is damaged (a memory section of impossible length)"},
        {"a processor section too short", bytes(fileOf(bodyOf(shortCpu))),
         "NAME is damaged (a processor section of impossible length)"},
        {"a section header cut short", bytes(fileOf(cutHeader)),
         "NAME is damaged (a section header is cut short)"},
        {"no memory section", bytes(fileOf(noMemory)), "NAME is damaged (no memory section)"},
        {"two PIA sections", bytes(fileOf(twice)), "NAME is damaged (two PIA sections)"},
        {"the cursor below the screen", bytes(fileOf(bodyOf(badCursor))),
         "NAME is damaged (a value out of range in the terminal section)"},
        {"a cell the terminal never stores", bytes(fileOf(bodyOf(badCell))),
         "NAME is damaged (a value out of range in the terminal section)"},
        {"a body that is not zlib data", bytes(fileOf(bodyOf(parts), 1, 0, false)),
         "NAME is damaged (its body does not unpack)"},
        {"bytes after its end", bytes(trailing), "NAME is damaged (bytes after its end)"},
        {"major version 2", bytes(fileOf(bodyOf(parts), 2)), "NAME was made by a newer Tesk"},
        {"major version 0", bytes(fileOf(bodyOf(parts), 0)), "NAME is not a Tesk snapshot"},
        {"over 16 MiB", bytes(tooLarge),
         "NAME is larger than 16 MiB, too large for a Tesk snapshot"},
        {"a directory",
         [](const std::string& path) { test::makeNotRegular(path, test::NotRegular::directory); },
         "NAME is not a regular file"},
        {"a FIFO",
         [](const std::string& path) { test::makeNotRegular(path, test::NotRegular::fifo); },
         "NAME is not a regular file"},
        {"/dev/zero",
         [](const std::string& path) {
             // Reading this to its end would never finish, so the kind of file has to be judged
             // before its contents are read.
             test::makeNotRegular(path, test::NotRegular::endlessDevice);
         },
         "NAME is not a regular file"},
        {"a missing file", [](const std::string&) {}, "Could not open NAME"},
        {"a cassette section too short", bytes(withTape(Bytes(277, 0))),
         "NAME is damaged (a cassette section of impossible length)"},
        {"two cassette sections", bytes(fileOf(twoTapes)),
         "NAME is damaged (two cassette sections)"},
        {"the card plugged in as 2", bytes(withTape(changed(tape, 0, 2))), tapeRange},
        {"an output level of 2", bytes(withTape(changed(tape, 1, 2))), tapeRange},
        {"a deck state of 5", bytes(withTape(changed(tape, 258, 5))), tapeRange},
        {"a position past the tape's end", bytes(withTape(changed(tape, 259 + 5, 0xFF))),
         tapeRange},
        {"a recording flag of 2", bytes(withTape(changed(tape, 275, 2))), tapeRange},
        {"a path past the end of the section", bytes(withTape(pathPastTheEnd)), tapeRange},
        {"no tape, yet a path", bytes(withTape(cassetteSection("game.wav", 0))), tapeRange},
        {"a tape without a path", bytes(withTape(cassetteSection(""))), tapeRange},
        {"a NUL in the path", bytes(withTape(cassetteSection(std::string("game\0.wav", 9)))),
         tapeRange},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up again for each case, so a case that did change the machine cannot affect the
        // next.
        makeUnusualMachine();
        plugAciWith({}); // a file without the card's section would unplug it
        // Each case has a path of its own, so a directory or FIFO left by one is not in the way of
        // another.
        const std::string path = dir.file("bad" + std::to_string(n++) + ".snap");
        c.make(path);
        const Observed before = observe();
        const auto problem = loadSnapshot(path);
        ASSERT_TRUE(problem);
        std::string line = c.line;
        // Each expected line must contain NAME: without it find returns npos and replace throws.
        line.replace(line.find("NAME"), 4, path);
        EXPECT_EQ(problem->message, line);
        EXPECT_EQ(problem->message.find('\n'), std::string::npos);
        expectSame(before, observe());
    }
}

// Runs body in a child process and returns its exit status: for limits and identities that must
// not outlive the case.
int inChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // shares in copy with the test program. A failed EXPECT in the child would not reach the
    // parent, so body reports through its return value.
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which cannot be mistaken for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no particular order, so they are sorted to be compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SnapshotFile, AWriteThatFailsLeavesTheOldFileAsItWas) {
    const std::string folder = dir.file("keep");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/game.snap";
    ASSERT_FALSE(saveSnapshot(path));
    const std::string old = test::readFile(path);
    makeUnusualMachine(); // random memory: a file of some 64 KiB, far over the limits below

    // A full disk, as the kernel reports it when a file may grow no further.
    EXPECT_EQ(inChild([&] {
                  // By default this signal kills a process that writes past the limit. Ignored, it
                  // lets the write fail with an error that saveSnapshot can report.
                  std::signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{4096, 4096};
                  // Set in the child so that the test program's own files are not limited to 4096
                  // bytes.
                  setrlimit(RLIMIT_FSIZE, &limit);
                  const auto problem = saveSnapshot(path);
                  return problem && problem->message == "Could not write " + path ? 0 : 1;
              }),
              0);
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"game.snap"}) << "no temporary left";

    // A folder that may not be written, for a user who is not root.
    chmod(dir.path().c_str(), 0755);
    chmod(folder.c_str(), 0555);
    EXPECT_EQ(inChild([&] {
                  // Root may write whatever the mode says, so the child gives up root first. The
                  // group has to go before the user, as setgid is refused once root is gone. A
                  // status of 2 tells a failed set-up from a failed check.
                  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
                  const auto problem = saveSnapshot(path);
                  return problem && problem->message == "Could not write " + path ? 0 : 1;
              }),
              0);
    // Writable again, as the directory below has to be created inside it.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"game.snap"});

    // A directory of that name is never replaced.
    const std::string sub = folder + "/sub";
    std::filesystem::create_directory(sub);
    const auto problem = saveSnapshot(sub);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, "Could not write " + sub);
    EXPECT_TRUE(std::filesystem::is_directory(sub));
    // A folder that does not exist must give a problem too; the wording is not checked here.
    EXPECT_FALSE(saveSnapshot(folder + "/missing/x.snap") == std::nullopt);
}

TEST_F(SnapshotFile, AGoodWriteReplacesTheFileAndKeepsItsPermissions) {
    const std::string path = dir.file("game.snap");
    ASSERT_FALSE(saveSnapshot(path));
    // 0640 differs from the 0644 a new file usually gets, so a replacement that took the default
    // mode would show.
    chmod(path.c_str(), 0640);
    makeUnusualMachine();
    ASSERT_FALSE(saveSnapshot(path));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask removes the file type, which st_mode holds in the bits above the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"game.snap"});
    Snapshot back;
    ASSERT_FALSE(readSnapshotFile(path, back));
    // The PC of the unusual machine shows that the second save's contents are in the file, not
    // those of the first.
    EXPECT_EQ(back.processor.pc, 0xBEEF);
    EXPECT_NE(back.metadata.find("tesk=1"), std::string::npos) << back.metadata;
    EXPECT_NE(back.metadata.find("taken=20"), std::string::npos) << back.metadata;
}

} // namespace
} // namespace tesk
