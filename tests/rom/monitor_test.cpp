// The monitor ROM run on the real processor, PIA and terminal: keys go in through pressKey as
// the shell delivers them, and what the monitor printed is read back from the text buffer.
// Output is unpaced and the processor is stepped on the test thread, so nothing here waits on
// the clock.
#include "cpu/cpu.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "machine_programs.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tesk;

constexpr Address getline = 0xFF1F, prbyte = 0xFFDC, prhex = 0xFFE5, echo = 0xFFEF;
constexpr Byte D = 0x08;

// Far more instructions than any command here needs; reaching it means the monitor is lost.
constexpr int stepLimit = 2'000'000;

struct Poke {
    Address at;
    std::vector<Byte> bytes;
};

class Monitor : public ::testing::Test {
  protected:
    void SetUp() override {
        tesk::test::restoreStartUpState();
        tesk::test::copyRoms(dir.path());
        ASSERT_EQ(loadMonitorRom(), 1);
        poll = tesk::test::findKeyboardPoll();
        ASSERT_NE(poll, 0) << "no keyboard poll in the image";
        setTerminalSpeed(-1);
        powerOn({});
    }

    // A fresh machine with some bytes placed, reset into the monitor and run to its first poll.
    void powerOn(const std::vector<Poke>& pokes, Byte flags = 0) {
        resetTerminal();
        clearMemory();
        for (const Poke& poke : pokes)
            for (std::size_t i = 0; i < poke.bytes.size(); ++i)
                pokeMemory(static_cast<Address>(poke.at + i), poke.bytes[i]);
        resetPia();
        P = flags;
        cpuReset();
        runToPoll();
    }

    // Steps until the monitor is back at its keyboard poll.
    void runToPoll() {
        for (int steps = 0; steps < stepLimit; ++steps) {
            cpuStep();
            if (PC == poll) return;
        }
        FAIL() << "the monitor never came back to the keyboard (PC " << std::hex << PC << ")";
    }

    // Types each character as the shell would deliver it, letting the monitor take each one.
    void type(const std::string& keys) {
        for (char key : keys) {
            ASSERT_EQ(keyboardReady(), 1) << "keyboard not configured";
            pressKey(static_cast<Byte>(key));
            cpuStep(); // the poll's read of KBDCR takes the key
            runToPoll();
            if (HasFatalFailure()) return;
        }
    }

    static std::string row(int r) {
        std::string text;
        for (int c = 0; c < terminalColumns; ++c) {
            const std::uint8_t cell = terminalCell(r, c);
            text += cell ? static_cast<char>(cell) : ' ';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // The screen from the top down to its last non-empty row, each row without trailing blanks.
    static std::vector<std::string> screen() {
        std::vector<std::string> rows;
        for (int r = 0; r < terminalRows; ++r)
            rows.push_back(row(r));
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }

    tesk::test::TempDir dir;
    Address poll = 0;
};

// Every row of 0x0300-0x033F holds its own low address byte, so a shown byte names its place.
std::vector<Poke> counting() {
    std::vector<Byte> bytes;
    for (int i = 0; i < 0x40; ++i)
        bytes.push_back(static_cast<Byte>(i));
    return {{0x0300, bytes}};
}

TEST_F(Monitor, GreetsWithBackslashAndTakesALine) {
    EXPECT_EQ(screen(), std::vector<std::string>{"\\"});
    EXPECT_EQ(getCursorRow(), 1);
    EXPECT_EQ(getCursorColumn(), 0);
    EXPECT_EQ(keyboardReady(), 1);
}

// Each session starts from a freshly reset monitor; the screen is compared whole.
struct Session {
    const char* name;
    std::vector<Poke> pokes;
    std::string keys;
    std::vector<std::string> screen;
};

TEST_F(Monitor, Commands) {
    const std::vector<Session> sessions = {
        {"examine one address", {{0x0300, {0xA9}}}, "300\r", {"\\", "300", "", "0300: A9"}},
        {"examine with more than four digits: the last four count",
         counting(),
         "10300\rFFFF0305\r",
         {"\\", "10300", "", "0300: 00", "FFFF0305", "", "0305: 05"}},
        {"a range starting off a multiple of 8 breaks its lines at multiples of 8",
         counting(),
         "305.312\r",
         {"\\", "305.312", "", "0305: 05 06 07", "0308: 08 09 0A 0B 0C 0D 0E 0F",
          "0310: 10 11 12"}},
        {"a continued range starts after the last byte shown",
         counting(),
         "300.303\r.309\r",
         {"\\", "300.303", "", "0300: 00 01 02 03", ".309", " 04 05 06 07", "0308: 08 09"}},
        {"a range that ends below its start shows only its first byte",
         counting(),
         "310.300\r",
         {"\\", "310.300", "", "0310: 10"}},
        {"a range to the top of memory stops there",
         {},
         "FFFA.FFFF\r",
         {"\\", "FFFA.FFFF", "", "FFFA: 00 0F 00 FF 00 00"}},
        {"store shows the old byte, then the bytes land one after another",
         counting(),
         "301: AA BB CC\r300.304\r",
         {"\\", "301: AA BB CC", "", "0301: 01", "300.304", "", "0300: 00 AA BB CC 04"}},
        {"several commands on one line, a range ending the range mode",
         counting(),
         "300 302.304 310\r",
         {"\\", "300 302.304 310", "", "0300: 00", "0302: 02 03 04", "0310: 10"}},
        {"unknown characters are skipped and end a number",
         counting(),
         "301G302 ,Z 303\r",
         {"\\", "301G302 ,Z 303", "", "0301: 01", "0302: 02", "0303: 03"}},
        {"a number before the line's end needs no space",
         counting(),
         "30F\r",
         {"\\", "30F", "", "030F: 0F"}},
        {"underscore rubs out the last character",
         counting(),
         "301_2\r",
         {"\\", "301_2", "", "0302: 02"}},
        {"backspace rubs out too and shows as an underscore",
         counting(),
         "301\b3\r",
         {"\\", "301_3", "", "0303: 03"}},
        {"rubbing out past the start begins a fresh line",
         counting(),
         "3__304\r",
         {"\\", "3__", "304", "", "0304: 04"}},
        {"escape cancels the line and greets again",
         counting(),
         "301\x1b"
         "302\r",
         {"\\", "301\\", "302", "", "0302: 02"}},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        powerOn(s.pokes);
        type(s.keys);
        if (HasFatalFailure()) return;
        EXPECT_EQ(screen(), s.screen);
        // After every line the monitor waits at the start of a fresh row.
        EXPECT_EQ(getCursorColumn(), 0);
        EXPECT_EQ(getCursorRow(), static_cast<int>(s.screen.size()));
    }
}

TEST_F(Monitor, StoredProgramPrintsThroughEchoAndReturnsThroughGetline) {
    // LDA #CR, JSR ECHO, LDA #'H', JSR ECHO, LDA #'I', JSR ECHO, JMP GETLINE
    const std::string store = "0300: A9 8D 20 EF FF A9 C8 20 EF FF A9 C9 20 EF FF 4C 1F FF";
    type(store + "\r");
    type("300R\r");
    if (HasFatalFailure()) return;
    // The 59-character line wraps after 40 columns.
    const std::vector<std::string> expected = {
        "\\", store.substr(0, 40), store.substr(40), "", "0300: 00", "300R", "", "0300: A9", "HI"};
    EXPECT_EQ(screen(), expected);
    // Back in the monitor: it takes another command.
    type("301\r");
    EXPECT_EQ(row(11), "0301: 8D");
}

// The walk-through a newcomer types from the README: store a loop that prints the alphabet
// through ECHO, list it, run it.
TEST_F(Monitor, AlphabetWalkThrough) {
    type("300: A9 C1 20 EF FF 18 69 01\r308: C9 DB D0 F6 4C 1F FF\r300.30E\r300R\r");
    if (HasFatalFailure()) return;
    const std::vector<std::string> expected = {"\\",
                                               "300: A9 C1 20 EF FF 18 69 01",
                                               "",
                                               "0300: 00",
                                               "308: C9 DB D0 F6 4C 1F FF",
                                               "",
                                               "0308: 00",
                                               "300.30E",
                                               "",
                                               "0300: A9 C1 20 EF FF 18 69 01",
                                               "0308: C9 DB D0 F6 4C 1F FF",
                                               "300R",
                                               "",
                                               "0300: A9ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    EXPECT_EQ(screen(), expected);
    EXPECT_EQ(getCursorRow(), 14);
}

TEST_F(Monitor, RunFollowsAStoreOnTheSameLineFromTheExaminedAddress) {
    // LDA #'K', JSR ECHO, JMP GETLINE, stored and run in one line.
    type("280: A9 CB 20 EF FF 4C 1F FF R\r");
    if (HasFatalFailure()) return;
    const std::vector<std::string> expected = {"\\", "280: A9 CB 20 EF FF 4C 1F FF R", "",
                                               "0280: 00K"};
    EXPECT_EQ(screen(), expected);
}

TEST_F(Monitor, PrbyteAndPrhexPrintHexDigits) {
    // For each value: LDA #value, JSR PRBYTE or PRHEX; then a space; at the end JMP GETLINE.
    struct Print {
        Byte value;
        Address routine;
        const char* shown;
    };
    const Print prints[] = {{0x00, prbyte, "00"}, {0x09, prbyte, "09"}, {0x0A, prbyte, "0A"},
                            {0x9F, prbyte, "9F"}, {0xF0, prbyte, "F0"}, {0xFF, prbyte, "FF"},
                            {0x3A, prhex, "A"},   {0xF5, prhex, "5"},   {0x0F, prhex, "F"}};
    std::vector<Byte> program;
    std::string expected;
    for (const Print& p : prints) {
        for (Byte b : {Byte{0xA9}, p.value, Byte{0x20}, static_cast<Byte>(p.routine & 0xFF),
                       static_cast<Byte>(p.routine >> 8), Byte{0xA9}, Byte{0xA0}, Byte{0x20},
                       Byte{echo & 0xFF}, Byte{echo >> 8}})
            program.push_back(b);
        expected += std::string(p.shown) + " ";
    }
    for (Byte b : {Byte{0x4C}, Byte{getline & 0xFF}, Byte{getline >> 8}})
        program.push_back(b);
    powerOn({{0x1000, program}});
    type("1000R\r");
    if (HasFatalFailure()) return;
    EXPECT_EQ(row(3), "1000: A9" + expected.substr(0, expected.size() - 1));
}

TEST_F(Monitor, EchoKeepsTheRegisters) {
    // LDA #$C1, LDX #$5A, LDY #$A5, JSR ECHO, STA $10, STX $11, STY $12, JMP GETLINE
    powerOn({{0x0300,
              {0xA9, 0xC1, 0xA2, 0x5A, 0xA0, 0xA5, 0x20, 0xEF, 0xFF, 0x85, 0x10, 0x86, 0x11, 0x84,
               0x12, 0x4C, 0x1F, 0xFF}}});
    type("300R\r");
    if (HasFatalFailure()) return;
    EXPECT_EQ(row(3), "0300: A9A");
    EXPECT_EQ(peekMemory(0x10), 0xC1);
    EXPECT_EQ(peekMemory(0x11), 0x5A);
    EXPECT_EQ(peekMemory(0x12), 0xA5);
}

// A line holds 127 characters and its Return; the 128th character cancels it.
TEST_F(Monitor, LongLinesUpTo127CharactersRunAndLongerOnesAreCancelled) {
    powerOn(counting());
    pokeMemory(0x0280, 0x5A); // just past the line buffer
    type(std::string(124, ' ') + "305\r");
    if (HasFatalFailure()) return;
    EXPECT_EQ(row(4), "    305"); // the line fills rows 1-3 and 7 columns of row 4
    EXPECT_EQ(row(6), "0305: 05");
    EXPECT_EQ(getCursorRow(), 7);

    type(std::string(125, ' ') + "306");
    if (HasFatalFailure()) return;
    // Cancelled by the 128th character: "\" and a fresh line; nothing was examined.
    EXPECT_EQ(row(10), "     306\\");
    EXPECT_EQ(getCursorRow(), 11);
    EXPECT_EQ(getCursorColumn(), 0);
    type("307\r");
    EXPECT_EQ(row(13), "0307: 07");
    EXPECT_EQ(peekMemory(0x0280), 0x5A);
}

// The monitor keeps to its own bytes: zero page 0x24-0x2B, the line buffer and the stack.
TEST_F(Monitor, TouchesNoMemoryButItsOwn) {
    powerOn(counting());
    for (unsigned a = 0; a < 0x100; ++a)
        if (a < 0x24 || a > 0x2B) pokeMemory(static_cast<Address>(a), 0xA5);
    for (unsigned a = 0x280; a < 0x300; ++a)
        pokeMemory(static_cast<Address>(a), 0xA5);
    type("300 301.33F\r.305\r0310: 11 22\rABC\x1b_\r");
    if (HasFatalFailure()) return;
    for (unsigned a = 0; a < 0x100; ++a)
        if (a < 0x24 || a > 0x2B) {
            EXPECT_EQ(peekMemory(static_cast<Address>(a)), 0xA5) << a;
        }
    for (unsigned a = 0x280; a < 0x300; ++a)
        EXPECT_EQ(peekMemory(static_cast<Address>(a)), 0xA5) << a;
    EXPECT_EQ(peekMemory(0x0310), 0x11);
    EXPECT_EQ(peekMemory(0x0311), 0x22);
}

TEST_F(Monitor, ResetClearsDecimalMode) {
    // Printing hex adds with carry; in decimal mode the letters would come out wrong.
    powerOn({{0x0300, {0xAB, 0xCD}}}, D);
    EXPECT_EQ(P & D, 0);
    type("300.301\r");
    EXPECT_EQ(row(3), "0300: AB CD");
}

TEST(MonitorImage, VectorsAndSize) {
    const std::string image =
        tesk::test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.rom");
    ASSERT_EQ(image.size(), 256u);
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(image[at])) |
               static_cast<unsigned>(static_cast<std::uint8_t>(image[at + 1])) << 8;
    };
    EXPECT_EQ(word(0xFA), 0x0F00u); // NMI
    EXPECT_EQ(word(0xFC), 0xFF00u); // reset
    EXPECT_EQ(word(0xFE), 0x0000u); // IRQ and BRK
}

TEST(MonitorImage, BuildReproducesTheCommittedImage) {
    const std::string built = TESK_MONITOR_BUILT;
    if (built.empty()) GTEST_SKIP() << "ca65/ld65 not installed: the monitor was not assembled";
    const std::string image =
        tesk::test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.rom");
    const std::string assembled = tesk::test::readFile(built);
    ASSERT_EQ(assembled.size(), 256u);
    ASSERT_EQ(image.size(), 256u);
    for (std::size_t i = 0; i < image.size(); ++i)
        EXPECT_EQ(assembled[i], image[i]) << "byte " << i;
}

} // namespace

namespace {

// The label file the debugger loads for the monitor is built with the image and committed too.
TEST(MonitorImage, BuildReproducesTheCommittedLabelFile) {
    const std::string built = TESK_MONITOR_LABELS_BUILT;
    if (built.empty()) GTEST_SKIP() << "ca65/ld65 not installed: the monitor was not assembled";
    const std::string committed =
        tesk::test::readFile(std::string(TESK_SOURCE_DIR) + "/rom/monitor.lbl");
    EXPECT_EQ(tesk::test::readFile(built), committed);
    for (const char* entry : {"al 00FF00 .RESET", "al 00FF1F .GETLINE", "al 00FFDC .PRBYTE",
                              "al 00FFE5 .PRHEX", "al 00FFEF .ECHO", "al 00D012 .DSP"})
        EXPECT_NE(committed.find(entry), std::string::npos) << entry;
}

} // namespace
