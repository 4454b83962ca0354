/*
 * Turns a Snapshot into compressed bytes that carry their own checksum, and back, and moves such
 * bytes to and from disk. Encoding lays the state out as tagged sections, deflates them, then puts
 * a header in front and a CRC-32 behind. Decoding checks the sizes, the version and the CRC before
 * it unpacks anything, and assigns the caller's Snapshot only when every section has been
 * accepted. Compressors and their buffers belong to one thread each, so encoding takes no lock.
 * Problems with a file come back as a SnapshotError, an empty optional meaning success.
 */
#include "snapshot/snapshot_file.h"

#include "cfile.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#ifndef TESK_VERSION
#error "TESK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace tesk {
namespace {

// The file: magic, major, minor, body length, compressed length, the compressed body, CRC-32.
constexpr std::array<std::uint8_t, 8> magic{0x89, 'T', 'E', 'S', 'K', 0x0D, 0x0A, 0x1A};
// That makes 20 bytes: the body length stands at offset 12, the compressed length at 16, and the
// compressed body starts at 20.
constexpr std::size_t headerSize = 8 + 2 + 2 + 4 + 4;
constexpr std::size_t crcSize = 4;
// The unpacked body is held to the file's own limit, which bounds the buffer that decodeSnapshot
// allocates from a length read in the header.
constexpr std::size_t bodyLimit = snapshotFileLimit;
constexpr std::size_t metadataLimit = 4096;

// Packs four characters with the first in the lowest byte, so that put32 writes them in reading
// order: "CPU " becomes 0x20555043 and goes out as 43 50 55 20. The parameter takes an array of
// exactly five, four characters and the terminator, so a name of another length does not compile.
constexpr std::uint32_t tag(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3])) << 24;
}

// The sections of this version, with the least length each must have; a longer one carries
// fields of a newer minor version after ours, which are skipped.
constexpr std::uint32_t processorTag = tag("CPU ");
constexpr std::uint32_t memoryTag = tag("MEM ");
constexpr std::uint32_t piaTag = tag("PIA ");
constexpr std::uint32_t terminalTag = tag("TERM");
constexpr std::uint32_t settingsTag = tag("SETS");
constexpr std::uint32_t metadataTag = tag("META");
constexpr std::uint32_t cassetteTag = tag("TAPE");
// Reader checks no bounds, so each size here must cover all the bytes its read function consumes.
// This one is the program counter, five registers, cycleCount, trueCycles, the two pending
// interrupts and the reset flag: 28 bytes.
constexpr std::size_t processorSize = 2 + 5 + 4 + 8 + 4 + 4 + 1;
constexpr std::size_t memorySize = 0x10000;
constexpr std::size_t piaSize = 7;
constexpr std::size_t cellCount = static_cast<std::size_t>(terminalRows) * terminalColumns;
constexpr std::size_t terminalSize = 2 + cellCount + 2 + 4;
constexpr std::size_t settingsSize = 2;
// Plugged flag, output level, ROM, deck state, position, length, recording flag and the path's
// length: 278 bytes before the path itself.
constexpr std::size_t cassetteSize = 1 + 1 + 0x100 + 1 + 8 + 8 + 1 + 2; // and the tape's path
constexpr std::size_t tapePathLimit = 4096;
constexpr unsigned tapeStates = 5; // TapeState none, cued, playing, paused, ended: 0-4

void put8(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
}
// The low byte goes first whatever the host's byte order: 0x1234 is written as 34 12. put32 and
// put64 build on this, low half first.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
    put8(out, value & 0xFF);
    put8(out, (value >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Reads little-endian values from a section whose length was checked beforehand.
struct Reader {
    // The next byte to read. The read functions take a Reader by value, so they advance a copy and
    // leave the caller's position alone.
    const std::uint8_t* at;
    unsigned u8() { return *at++; }
    unsigned u16() {
        // The low part is read in a statement of its own because the operands of | have no fixed
        // order of evaluation, and the bytes must be taken in file order. u32 and u64 do the same.
        const unsigned low = u8();
        return low | u8() << 8;
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | static_cast<std::uint64_t>(u32()) << 32;
    }
};

// Joins single bytes, so the address needs no alignment, which a section header after an odd-sized
// section does not have.
std::uint32_t load32(const std::uint8_t* at) {
    return Reader{at}.u32();
}

// Appends the tag, the content's length and the content. decodeBody relies on the length to step
// over a section whose tag it does not know.
void section(std::vector<std::uint8_t>& body, std::uint32_t sectionTag,
             const std::vector<std::uint8_t>& content) {
    put32(body, sectionTag);
    put32(body, static_cast<std::uint32_t>(content.size()));
    body.insert(body.end(), content.begin(), content.end());
}

// The order of the sections is free, since decodeBody finds them by tag, but the order of the
// fields inside each one must match its read function. Clearing the body keeps its capacity for
// the next snapshot.
void encodeBody(const Snapshot& snapshot, std::vector<std::uint8_t>& body) {
    body.clear();
    // Only a starting capacity: a long metadata text or tape path can make the vector grow past
    // it.
    body.reserve(memorySize + 2048);
    std::vector<std::uint8_t> content;

    const ProcessorState& cpu = snapshot.processor;
    put16(content, cpu.pc);
    for (Byte r : {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p})
        put8(content, r);
    // The signed values are stored as their 32-bit pattern and cast back in readProcessor: -1 is
    // written as FF FF FF FF.
    put32(content, static_cast<std::uint32_t>(cpu.cycleCount));
    put64(content, cpu.trueCycles);
    put32(content, static_cast<std::uint32_t>(cpu.irqPending));
    put32(content, static_cast<std::uint32_t>(cpu.nmiPending));
    put8(content, cpu.resetPending ? 1 : 0);
    section(body, processorTag, content);

    // Memory goes straight into the body, which spares a 64 KiB copy through content. The length
    // written is the constant, so snapshot.memory must hold exactly that many bytes, or every
    // section after it would be read from the wrong place.
    put32(body, memoryTag);
    put32(body, static_cast<std::uint32_t>(memorySize));
    body.insert(body.end(), snapshot.memory.begin(), snapshot.memory.end());

    content.clear();
    const PiaState& pia = snapshot.pia;
    for (unsigned value :
         {unsigned{pia.kbd}, unsigned{pia.kbdCr}, unsigned{pia.dsp}, unsigned{pia.dspCr},
          unsigned{pia.kbdCrConfigured}, unsigned{pia.dspCrConfigured}, unsigned{pia.keyJustTaken}})
        put8(content, value);
    section(body, piaTag, content);

    content.clear();
    const TerminalState& terminal = snapshot.terminal;
    put8(content, terminalRows);
    put8(content, terminalColumns);
    content.insert(content.end(), terminal.cells.begin(), terminal.cells.end());
    put8(content, static_cast<unsigned>(terminal.cursorRow));
    put8(content, static_cast<unsigned>(terminal.cursorColumn));
    put32(content, terminal.msSinceOutput);
    section(body, terminalTag, content);

    content.clear();
    put8(content, snapshot.ram8k ? 1 : 0);
    put8(content, snapshot.writeInRom ? 1 : 0);
    section(body, settingsTag, content);

    // A longer text loses its tail without an error; decodeBody applies the same limit when
    // reading.
    const std::string_view metadata = std::string_view(snapshot.metadata).substr(0, metadataLimit);
    content.assign(metadata.begin(), metadata.end());
    section(body, metadataTag, content);

    if (!snapshot.cassette) return; // the plain machine's file is as it always was
    content.clear();
    const CassetteState& card = *snapshot.cassette;
    // The plugged flag is 1 whenever this section is written. readCassette also takes 0, and then
    // leaves the snapshot without a card.
    put8(content, 1);
    put8(content, card.output ? 1 : 0);
    content.insert(content.end(), card.rom.begin(), card.rom.end());
    const TapeDeckState& deck = card.deck;
    put8(content, static_cast<unsigned>(deck.state));
    put64(content, deck.position);
    put64(content, deck.length);
    put8(content, deck.recording ? 1 : 0);
    // Cutting the path here keeps its size within the 16-bit field and within the limit that
    // readCassette enforces.
    const std::string_view path = std::string_view(deck.path).substr(0, tapePathLimit);
    put16(content, static_cast<unsigned>(path.size()));
    content.insert(content.end(), path.begin(), path.end());
    section(body, cassetteTag, content);
}

// One compressor and one body buffer for each thread and level, kept from one snapshot to the
// next: the rewind ring takes one every emulated second, and setting up zlib's tables and the
// buffers anew each time would cost more than the compression itself.
struct Encoder {
    z_stream stream{};
    // Set once deflateInit2 has succeeded, so the destructor does not end a stream that was never
    // set up.
    bool ready = false;
    std::vector<std::uint8_t> body;
    // Room for deflate's worst case; only the first total_out bytes belong to the current
    // snapshot.
    std::vector<std::uint8_t> packed;
    Encoder() = default;
    // A copied z_stream would share zlib's internal state with the first, and both destructors
    // would free it.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (ready) deflateEnd(&stream);
    }
};

// Returns the calling thread's own encoder for the level, setting it up on first use. Another
// encoding at that level on the same thread overwrites its buffers, so their contents must be
// copied out first.
Encoder& encoderFor(SnapshotCompression compression) {
    thread_local Encoder quick;
    thread_local Encoder normal;
    const bool fast = compression == SnapshotCompression::bestSpeed;
    Encoder& encoder = fast ? quick : normal;
    // The ring's entries use run-length matching only, which is several times quicker than the
    // full search on memory that is mostly runs, and still a zlib stream like the other.
    if (!encoder.ready &&
        deflateInit2(&encoder.stream, fast ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15,
                     8, fast ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort(); // only on running out of memory
    encoder.ready = true;
    return encoder;
}

SnapshotError error(SnapshotProblem problem, const std::string& text) {
    return {problem, text};
}

SnapshotError damaged(const std::string& name, const std::string& why) {
    return error(SnapshotProblem::damaged, name + " is damaged (" + why + ")");
}

bool isFlag(unsigned value) {
    return value <= 1;
}

// Each reads a section checked to be long enough; false when a value is out of its range.
bool readProcessor(Reader in, ProcessorState& cpu) {
    cpu.pc = static_cast<Address>(in.u16());
    cpu.a = static_cast<Byte>(in.u8());
    cpu.x = static_cast<Byte>(in.u8());
    cpu.y = static_cast<Byte>(in.u8());
    cpu.s = static_cast<Byte>(in.u8());
    cpu.p = static_cast<Byte>(in.u8());
    cpu.cycleCount = static_cast<std::int32_t>(in.u32());
    cpu.trueCycles = in.u64();
    cpu.irqPending = static_cast<std::int32_t>(in.u32());
    cpu.nmiPending = static_cast<std::int32_t>(in.u32());
    // The raw byte is kept for the check, because the bool has lost the difference: 2 would simply
    // become true, while isFlag refuses it.
    const unsigned reset = in.u8();
    cpu.resetPending = reset != 0;
    return isFlag(reset);
}

bool readPia(Reader in, PiaState& pia) {
    pia.kbd = static_cast<Byte>(in.u8());
    pia.kbdCr = static_cast<Byte>(in.u8());
    pia.dsp = static_cast<Byte>(in.u8());
    pia.dspCr = static_cast<Byte>(in.u8());
    const unsigned kbdConfigured = in.u8();
    const unsigned dspConfigured = in.u8();
    const unsigned taken = in.u8();
    pia.kbdCrConfigured = kbdConfigured != 0;
    pia.dspCrConfigured = dspConfigured != 0;
    pia.keyJustTaken = taken != 0;
    return isFlag(kbdConfigured) && isFlag(dspConfigured) && isFlag(taken);
}

bool readTerminal(Reader in, TerminalState& terminal) {
    // The || evaluates from left to right, so the rows are read before the columns. A screen of
    // another size is refused before its cells are read as if they were laid out like ours.
    if (in.u8() != terminalRows || in.u8() != terminalColumns) return false;
    for (std::uint8_t& cell : terminal.cells) {
        cell = static_cast<std::uint8_t>(in.u8());
        // A cell is either 0 or a code from 0x20 to 0x5F, so a lower-case a (0x61) makes the whole
        // section bad.
        if (cell != 0 && (cell < 0x20 || cell > 0x5F)) return false;
    }
    terminal.cursorRow = static_cast<int>(in.u8());
    terminal.cursorColumn = static_cast<int>(in.u8());
    terminal.msSinceOutput = in.u32();
    // Both values came from unsigned bytes and cannot be negative, so the upper bounds are enough.
    return terminal.cursorRow < terminalRows && terminal.cursorColumn < terminalColumns;
}

bool readSettings(Reader in, Snapshot& snapshot) {
    const unsigned ram8k = in.u8();
    const unsigned writeInRom = in.u8();
    snapshot.ram8k = ram8k != 0;
    snapshot.writeInRom = writeInRom != 0;
    return isFlag(ram8k) && isFlag(writeInRom);
}

// The section's length is known to hold the fixed fields; the path must fit in it too.
bool readCassette(Reader in, std::size_t length, Snapshot& snapshot) {
    const unsigned plugged = in.u8();
    const unsigned output = in.u8();
    CassetteState card;
    card.output = output != 0;
    for (Byte& b : card.rom)
        b = static_cast<Byte>(in.u8());
    const unsigned state = in.u8();
    TapeDeckState& deck = card.deck;
    deck.position = in.u64();
    deck.length = in.u64();
    const unsigned recording = in.u8();
    deck.recording = recording != 0;
    const std::size_t pathSize = in.u16();
    // decodeBody has made sure that length is at least cassetteSize, so the subtraction cannot
    // wrap: a section of 288 bytes has room for a path of at most 10. This must come before the
    // path is copied and before the state is cast to TapeState.
    if (!isFlag(plugged) || !isFlag(output) || state >= tapeStates || !isFlag(recording) ||
        pathSize > tapePathLimit || pathSize > length - cassetteSize)
        return false;
    deck.state = static_cast<TapeState>(state);
    deck.path.assign(reinterpret_cast<const char*>(in.at), pathSize);
    // A NUL inside the path would end it early for C file functions. A position equal to the
    // length is accepted.
    if (deck.path.find('\0') != std::string::npos || deck.position > deck.length) return false;
    // A deck with no tape has nothing else; a tape has a file and some length.
    if (deck.state == TapeState::none ? !deck.path.empty() || deck.length != 0
                                      : deck.path.empty() || deck.length == 0)
        return false;
    // A card marked as unplugged has to pass the same checks, and is then dropped.
    if (plugged) snapshot.cassette = std::move(card);
    return true;
}

// Walks the sections in whatever order they come, each known one at most once. On failure out is
// left partly filled, which is why decodeSnapshot passes a local Snapshot.
std::optional<SnapshotError> decodeBody(const std::vector<std::uint8_t>& body,
                                        const std::string& name, Snapshot& out) {
    struct Known {
        std::uint32_t tag;
        std::size_t least;
        const char* name;
        bool seen;
    };
    // A least length of 0 lets the metadata be empty.
    std::array<Known, 7> known{{{processorTag, processorSize, "processor", false},
                                {memoryTag, memorySize, "memory", false},
                                {piaTag, piaSize, "PIA", false},
                                {terminalTag, terminalSize, "terminal", false},
                                {settingsTag, settingsSize, "settings", false},
                                {metadataTag, 0, "metadata", false},
                                {cassetteTag, cassetteSize, "cassette", false}}};
    std::size_t at = 0;
    while (at < body.size()) {
        // The position never passes the end of the body, so the subtraction cannot wrap. A tag and
        // a length need 8 bytes.
        if (body.size() - at < 8) return damaged(name, "a section header is cut short");
        const std::uint32_t sectionTag = load32(&body[at]);
        const std::uint32_t length = load32(&body[at + 4]);
        at += 8;
        // Comparing with what is left avoids the sum of position and length, which could overflow
        // in a 32-bit size_t.
        if (length > body.size() - at) return damaged(name, "a section of impossible length");
        const std::uint8_t* content = &body[at];
        // Moved on before the section is examined, so that skipping an unknown one already leads
        // to the next header.
        at += length;
        Known* which = nullptr;
        for (Known& k : known)
            if (k.tag == sectionTag) which = &k;
        if (!which) continue; // a section of a newer Tesk: skipped
        if (which->seen) return damaged(name, std::string("two ") + which->name + " sections");
        which->seen = true;
        // Memory must match exactly, while the others may be longer: of a settings section of 5
        // bytes the first 2 are read and the other 3 ignored.
        if (length < which->least || (sectionTag == memoryTag && length != memorySize))
            return damaged(name, std::string("a ") + which->name + " section of impossible length");
        bool good = true;
        const Reader in{content};
        if (sectionTag == processorTag) good = readProcessor(in, out.processor);
        if (sectionTag == memoryTag) out.memory.assign(content, content + memorySize);
        if (sectionTag == piaTag) good = readPia(in, out.pia);
        if (sectionTag == terminalTag) good = readTerminal(in, out.terminal);
        if (sectionTag == settingsTag) good = readSettings(in, out);
        if (sectionTag == cassetteTag) good = readCassette(in, length, out);
        if (sectionTag == metadataTag)
            out.metadata.assign(reinterpret_cast<const char*>(content),
                                std::min<std::size_t>(length, metadataLimit));
        if (!good)
            return damaged(name,
                           std::string("a value out of range in the ") + which->name + " section");
    }
    // Only metadata and cassette may be missing; without the cassette section out.cassette stays
    // empty, which stands for the plain machine.
    for (const Known& k : known)
        if (!k.seen && k.tag != metadataTag && k.tag != cassetteTag)
            return damaged(name, std::string("no ") + k.name + " section");
    return std::nullopt;
}

// Writes all of bytes to fd; false on any failure.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    // write may take fewer bytes than it was given: when 60 of 100 are taken, the next round
    // offers the remaining 40.
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        // A signal that arrived before anything was written is no failure, and the same bytes are
        // offered again.
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since the loop might otherwise go round without getting
        // any further.
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// The temporary file goes in this folder because a rename cannot cross file systems. "a/b" gives
// "a", a bare "b" gives ".", and "/b" gives "/" instead of an empty string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The mode a new file gets: 0666 less the umask (read without changing it for good).
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666 & ~mask;
}

} // namespace

std::vector<std::uint8_t> encodeSnapshot(const Snapshot& snapshot,
                                         SnapshotCompression compression) {
    Encoder& encoder = encoderFor(compression);
    encodeBody(snapshot, encoder.body);
    z_stream& stream = encoder.stream;
    // Begins a new stream with the level, strategy and tables kept; a stream already finished
    // would accept no more input.
    deflateReset(&stream);
    // The bound covers the worst case for this stream's settings, so one deflate call with
    // Z_FINISH is enough.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(encoder.body.size()));
    encoder.packed.resize(bound);
    stream.next_in = encoder.body.data();
    stream.avail_in = static_cast<uInt>(encoder.body.size());
    stream.next_out = encoder.packed.data();
    stream.avail_out = static_cast<uInt>(bound);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort(); // the buffer is large enough
    // deflateReset put this count back to zero, so it covers this body alone.
    const uLong packedSize = stream.total_out;
    std::vector<std::uint8_t> file(headerSize + packedSize + crcSize);
    std::copy(encoder.packed.begin(),
              encoder.packed.begin() + static_cast<std::ptrdiff_t>(packedSize),
              file.begin() + headerSize);
    const std::vector<std::uint8_t>& body = encoder.body;
    std::vector<std::uint8_t> header;
    header.insert(header.end(), magic.begin(), magic.end());
    put16(header, snapshotMajorVersion);
    put16(header, snapshot.cassette ? snapshotMinorVersion : 0); // 1.0 has everything else
    put32(header, static_cast<std::uint32_t>(body.size()));
    put32(header, static_cast<std::uint32_t>(packedSize));
    std::copy(header.begin(), header.end(), file.begin());
    // The CRC covers the header and the compressed body but not itself; decodeSnapshot computes it
    // over the same range.
    const uLong crc =
        crc32(crc32(0, nullptr, 0), file.data(), static_cast<uInt>(headerSize + packedSize));
    // Cuts off the four bytes reserved for the CRC so that put32 can append it there, within
    // storage the vector already has.
    file.resize(headerSize + packedSize);
    put32(file, static_cast<std::uint32_t>(crc));
    return file;
}

// The order of the checks decides which problem is reported: a file cut short is called truncated,
// not a CRC mismatch, because its lengths are compared first.
std::optional<SnapshotError> decodeSnapshot(const std::uint8_t* data, std::size_t size,
                                            const std::string& name, Snapshot& snapshot) {
    if (size > snapshotFileLimit)
        return error(SnapshotProblem::tooLarge, name + " is larger than 16 MiB, too large for a "
                                                       "Tesk snapshot");
    const std::string notOurs = name + " is not a Tesk snapshot";
    // The size is tested first, so the comparison does not read past the end of a very short
    // input.
    if (size < magic.size() || !std::equal(magic.begin(), magic.end(), data))
        return error(SnapshotProblem::notSnapshot, notOurs);
    // From here on size is at least 24, so the header can be read and the subtraction below cannot
    // wrap.
    if (size < headerSize + crcSize)
        return error(SnapshotProblem::truncated, name + " is truncated");
    Reader header{data + magic.size()};
    const unsigned major = header.u16();
    header.u16(); // any minor version of our major reads: its additions are skipped
    const std::uint32_t bodySize = header.u32();
    const std::uint32_t packedSize = header.u32();
    // Tested before the lengths and the CRC, whose layout another major version need not share.
    if (major > snapshotMajorVersion)
        return error(SnapshotProblem::newerVersion, name + " was made by a newer Tesk");
    if (major < 1) return error(SnapshotProblem::notSnapshot, notOurs);
    if (packedSize > size - headerSize - crcSize)
        return error(SnapshotProblem::truncated, name + " is truncated");
    const std::size_t end = headerSize + packedSize;
    // The sizes must agree to the byte: a compressed length of 1000 calls for a file of exactly
    // 1024 bytes.
    if (end + crcSize != size) return damaged(name, "bytes after its end");
    const uLong crc = crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(end));
    if (load32(data + end) != static_cast<std::uint32_t>(crc))
        return error(SnapshotProblem::badCrc, name + " is damaged (its CRC-32 does not match)");
    if (bodySize > bodyLimit) return damaged(name, "a body of impossible length");

    std::vector<std::uint8_t> body(bodySize);
    // Goes in as the room available and comes back as the bytes produced. A stream that unpacks to
    // more than bodySize fails for want of room, and one that unpacks to less fails the
    // comparison.
    uLongf unpacked = bodySize;
    if (uncompress(body.data(), &unpacked, data + headerSize, packedSize) != Z_OK ||
        unpacked != bodySize)
        return damaged(name, "its body does not unpack");
    // decodeBody may stop halfway, so it fills a fresh Snapshot. The caller's stays as it was on
    // any failure, and on success keeps nothing of its old cassette or metadata.
    Snapshot decoded;
    if (auto problem = decodeBody(body, name, decoded)) return problem;
    snapshot = std::move(decoded);
    return std::nullopt;
}

std::optional<SnapshotError> readSnapshotFile(const std::string& path, Snapshot& snapshot) {
    struct stat status {};
    // A stat that fails, as on a missing path, is passed over here and left for the open to
    // report.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return error(SnapshotProblem::notRegular, path + " is not a regular file");
    CFile file = CFile::openRegularFile(path.c_str(), "rb");
    if (!file) return error(SnapshotProblem::cannotOpen, "Could not open " + path);
    // Read up to one byte past the limit, which tells a file that is too large whatever its size
    // said a moment ago.
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> block{};
    // With <=, a file of exactly the limit gets one more read, which finds its end; a larger one
    // goes past the limit and is refused by decodeSnapshot.
    while (bytes.size() <= snapshotFileLimit) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < block.size()) break;
    }
    // A short read means either the end of the file or an error. Without this test a failed read
    // would be decoded as if the file ended there.
    if (std::ferror(file.get()))
        return error(SnapshotProblem::cannotOpen, "Could not read " + path);
    return decodeSnapshot(bytes.data(), bytes.size(), path, snapshot);
}

// Writes a temporary file beside the target and renames it into place, so that path names either
// the old file or the complete new one, and a failure along the way leaves the old one untouched.
std::optional<SnapshotError> writeSnapshotFile(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes) {
    const SnapshotError failed = error(SnapshotProblem::cannotWrite, "Could not write " + path);
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return failed; // never replace a folder or a device
    std::string temporary = folderOf(path) + "/.tesk-snapshot-XXXXXX";
    // mkstemp replaces the X characters in the string itself, so temporary holds the real name for
    // the rename and the unlink.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failed;
    // mkstemp creates a file that only its owner can use, so the mode must be set: the replaced
    // file's permission bits without its type bits, or the usual mode for a new file.
    const mode_t mode = exists ? (status.st_mode & 07777) : newFileMode();
    // Stops at the first step that fails. The fsync comes before the rename so that the final name
    // does not come to stand for data that has not reached the disk.
    const bool written =
        ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // The close comes first in the condition, so the descriptor is closed whatever happened
    // before, and the rename is tried only when everything else succeeded.
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return failed;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, since the new file already stands under its name.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

std::string snapshotMetadataNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the local struct instead of one shared by the whole process. The time is UTC,
    // which the Z in the format states.
    gmtime_r(&now, &utc);
    std::array<char, 32> when{};
    std::strftime(when.data(), when.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string("taken=") + when.data() + "\ntesk=" TESK_VERSION "\n";
}

} // namespace tesk
