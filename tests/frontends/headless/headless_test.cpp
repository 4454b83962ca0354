// The headless machine in process, on the real processor, PIA, terminal, type-in queue and
// monitor ROM: a long hex dump typed in stores what the text-image loader stores, the caps stop
// at their exact counts, idle means waiting for a key and not merely being silent, and the
// command line's values are read as documented.
#include "cpu/cpu.h"
#include "frontends/common/typein.h"
#include "frontends/headless/run.h"
#include "headless_runs.h"
#include "machine/memory.h"
#include "media/image_files.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {
namespace {

// A second stop for runs that should end on another condition, so that a broken stop fails in
// seconds: 2 000 000 000 cycles take seconds on any host.
constexpr std::uint64_t backstopCycles = 2'000'000'000;

class HeadlessMachine : public testing::Test {
  protected:
    void SetUp() override { test::restoreStartUpState(); }

    // Runs with a transcript and returns it.
    std::string transcriptOf(const HeadlessOptions& options, HeadlessResult& result) {
        return test::headlessTranscript(options, result);
    }

    static HeadlessOptions typing(const std::string& text) {
        HeadlessOptions options;
        options.typeIns.push_back({"session", text});
        return options;
    }

    // The options of a command line, whose files are in the working directory, the test's dir.
    static HeadlessOptions parsed(std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), {"tesk", "--headless"});
        HeadlessOptions options;
        const auto problem =
            parseHeadlessCommandLine(static_cast<int>(arguments.size()), arguments.data(), options);
        EXPECT_FALSE(problem) << *problem;
        return options;
    }

    // A machine whose reset vector points at 0300, where the program is; no monitor runs.
    static HeadlessOptions startingAt0300(const std::string& program) {
        test::writeFile("program.txt", "0300: " + program + "\n");
        test::writeFile("vector.bin", std::vector<std::uint8_t>{0x00, 0x03});
        return parsed({"--load", "program.txt", "--load", "vector.bin@FFFC"});
    }

    test::TempDir dir;
};

TEST_F(HeadlessMachine, ALongTypedDumpStoresWhatTheTextImageLoaderStores) {
    // 1000 lines of eight random bytes from 0x0300 on, in the text image format.
    std::mt19937 random(1234);
    std::string dump;
    constexpr Address first = 0x0300;
    constexpr int lines = 1000;
    for (int line = 0; line < lines; ++line) {
        char text[64];
        std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(first + 8 * line));
        dump += text;
        for (int i = 0; i < 8; ++i) {
            std::snprintf(text, sizeof text, " %02X", static_cast<unsigned>(random() & 0xFF));
            dump += text;
        }
        dump += '\n';
    }
    test::writeFile(dir.file("dump.txt"), dump);

    HeadlessOptions options = typing(dump);
    options.idleCycles = 10000;
    options.maxCycles = backstopCycles;
    const HeadlessResult result = runHeadlessMachine(options, nullptr);
    ASSERT_EQ(result.stop, HeadlessStop::idle);
    std::vector<Byte> typed(0xD000);
    for (Address a = 0; a < typed.size(); ++a)
        typed[a] = peekMemory(a);

    clearMemory();
    loadTextImage(dir.file("dump.txt").c_str());
    constexpr Address end = first + 8 * lines;
    EXPECT_NE(peekMemory(first), 0u) << "the loader stored the dump";
    for (Address a = first; a < typed.size(); ++a)
        ASSERT_EQ(typed[a], peekMemory(a))
            << "at " << a << (a < end ? " in" : " after") << " the dump";
}

TEST_F(HeadlessMachine, TheCapsStopAtTheirExactCounts) {
    HeadlessOptions options;
    options.maxInstructions = 12345;
    HeadlessResult result = runHeadlessMachine(options, nullptr);
    EXPECT_EQ(result.stop, HeadlessStop::instructionCap);
    EXPECT_EQ(result.instructions, 12345u);

    // Past one slice of 50 000 cycles, so the count runs across slices.
    options = {};
    options.maxCycles = 123457;
    result = runHeadlessMachine(options, nullptr);
    EXPECT_EQ(result.stop, HeadlessStop::cycleCap);
    EXPECT_GE(result.cycles, 123457u);
    EXPECT_LT(result.cycles, 123457u + 7) << "stopped by the instruction that reached it";
}

TEST_F(HeadlessMachine, IdleIsWaitingForAKeyNotBeingSilent) {
    // Counts 256 x 256 times without a sound, then prints X and returns to the monitor:
    //   0300 LDY #0; 0302 LDX #0; 0304 DEX; BNE 0304; DEY; BNE 0302; LDA #'X'; JSR ECHO;
    //   JMP GETLINE
    HeadlessOptions options =
        typing("300: A0 00 A2 00 CA D0 FD 88 D0 F8 A9 D8 20 EF FF 4C 1F FF\n300R\n");
    options.idleCycles = 20000;
    options.maxCycles = 10'000'000;
    HeadlessResult result;
    const std::string transcript = transcriptOf(options, result);
    EXPECT_EQ(result.stop, HeadlessStop::idle);
    EXPECT_NE(transcript.find("0300: A0X\n"), std::string::npos) << transcript;
    EXPECT_GT(result.cycles, 65536u + 20000u) << "the silent count ran to its end";
}

TEST_F(HeadlessMachine, IdleWaitsForTheTypeInToBeUsedUp) {
    // The monitor waits for a key after every Return; the type-in is not used up yet then.
    HeadlessOptions options = typing("300: 01\n301: 02\n302: 03\n");
    options.idleCycles = 1;
    options.maxCycles = backstopCycles;
    HeadlessResult result;
    const std::string transcript = transcriptOf(options, result);
    EXPECT_EQ(result.stop, HeadlessStop::idle);
    EXPECT_EQ(transcript, "\\\n300: 01\n\n0300: 00\n301: 02\n\n0301: 00\n302: 03\n\n0302: 00\n");
    EXPECT_EQ(peekMemory(0x302), 3u);
}

TEST_F(HeadlessMachine, UntilMatchesAcrossTheWholeOutputAndSeesLineEnds) {
    // The text is split over two lines and over many characters of output in between.
    HeadlessOptions options = typing("FF00\nFF01\n");
    options.untilTexts = {"never", "D8\nFF01"};
    options.maxCycles = backstopCycles;
    HeadlessResult result;
    const std::string transcript = transcriptOf(options, result);
    EXPECT_EQ(result.stop, HeadlessStop::untilText);
    EXPECT_EQ(transcript, "\\\nFF00\n\nFF00: D8\nFF01");
}

TEST_F(HeadlessMachine, MaxCyclesAndTheResultCountDataSheetCycles) {
    // LDX #0; DEX; BNE 0302; JMP 0305: 2 + 256 x (2 + 3) - 1 + 3 = 1284 cycles, the last a
    // loop on itself.
    HeadlessOptions options = startingAt0300("A2 00 CA D0 FD 4C 05 03");
    options.maxCycles = backstopCycles;
    HeadlessResult result = runHeadlessMachine(options, nullptr);
    EXPECT_EQ(result.stop, HeadlessStop::selfLoop);
    EXPECT_EQ(result.instructions, 514u);
    EXPECT_EQ(result.cycles, 1284u);

    // The cap stops at the instruction that reaches it: LDX (2), then DEX, BNE: 2 + 5 x 99.
    trueCycles = 12345; // the run counts from wherever the counter stands
    options.maxCycles = 497;
    result = runHeadlessMachine(options, nullptr);
    EXPECT_EQ(result.stop, HeadlessStop::cycleCap);
    EXPECT_EQ(result.cycles, 497u);
    EXPECT_EQ(result.instructions, 199u);
}

TEST_F(HeadlessMachine, OnlyAJumpOrTakenBranchToItselfOrAHaltIsALoop) {
    struct Case {
        const char* name;
        const char* program;
        std::optional<HeadlessStop> stop; // nothing: the backstop, the cycle cap
        Address pc;
    };
    const Case cases[] = {
        {"JMP to itself", "4C 00 03", HeadlessStop::selfLoop, 0x300},
        {"JMP indirect to itself", "6C 03 03 00 03", HeadlessStop::selfLoop, 0x300},
        {"taken branch to itself", "18 90 FE", HeadlessStop::selfLoop, 0x301},
        {"halting opcode", "EA 02", HeadlessStop::selfLoop, 0x301},
        {"a branch not taken goes on", "38 90 FE 4C 03 03", HeadlessStop::selfLoop, 0x303},
        // RTS to its own address, again and again: the stack wraps, the program never stops.
        {"RTS to itself", "A9 03 48 A9 05 48 60", std::nullopt, 0},
        {"JSR to itself", "20 00 03", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restoreStartUpState();
        HeadlessOptions options = startingAt0300(c.program);
        options.maxCycles = 100000;
        const HeadlessResult result = runHeadlessMachine(options, nullptr);
        EXPECT_EQ(result.stop, c.stop.value_or(HeadlessStop::cycleCap));
        if (c.stop) {
            EXPECT_EQ(result.pc, c.pc);
        }
    }
}

TEST_F(HeadlessMachine, AnInterpreterWhoseRtsReturnsToItselfRunsToItsEnd) {
    // Each step pushes the next step's address and the RTS's own, so the RTS returns first to
    // itself: 0300 LDX #0; 0302 LDA 0340,X; BEQ 0319; INX; JSR ECHO; push 0301; push 0316;
    // 0317 RTS; 0319 JMP 0319. It prints its text through the monitor's ECHO.
    HeadlessOptions options = startingAt0300(
        "A2 00 BD 40 03 F0 12 E8 20 EF FF A9 03 48 A9 01 48 A9 03 48 A9 16 48 60 00 4C 19 03");
    test::writeFile("text.txt", "0340: D2 D4 D3 A0 CF CB 00\n");
    options.loads.push_back({"text.txt", std::nullopt});
    options.maxCycles = backstopCycles;
    HeadlessResult result;
    EXPECT_EQ(transcriptOf(options, result), "RTS OK");
    EXPECT_EQ(result.stop, HeadlessStop::selfLoop);
    EXPECT_EQ(result.pc, 0x0319);
}

TEST_F(HeadlessMachine, TimeoutEndsARunThatNothingElseEnds) {
    HeadlessOptions options; // the monitor waits for keys for ever
    options.timeoutMs = 1;
    options.maxCycles = backstopCycles;
    EXPECT_EQ(runHeadlessMachine(options, nullptr).stop, HeadlessStop::timeout);
}

TEST_F(HeadlessMachine, AStopRequestEndsTheRunAndIsTakenByIt) {
    HeadlessOptions options;
    options.maxCycles = backstopCycles;
    stopHeadlessRun(); // as a signal that comes while the machine starts
    EXPECT_EQ(runHeadlessMachine(options, nullptr).stop, HeadlessStop::terminated);
    options.maxCycles = 1000;
    EXPECT_EQ(runHeadlessMachine(options, nullptr).stop, HeadlessStop::cycleCap)
        << "the next run does not see the request again";
}

TEST_F(HeadlessMachine, IdleDoesNotCountWhileAStalledTypeInHasText) {
    // The program reads KBDCR for ever but never configures it, so no key can be typed.
    HeadlessOptions options = startingAt0300("AD 11 D0 4C 00 03");
    options.typeIns.push_back({"session", "ABC"});
    options.idleCycles = 1000;
    options.maxCycles = 200000;
    EXPECT_EQ(runHeadlessMachine(options, nullptr).stop, HeadlessStop::cycleCap);
}

TEST_F(HeadlessMachine, UntilTextIsFoldedToUpperCaseAsTypedTextIs) {
    // Prints "hello" in lower case, then "HELLO", and loops: 0300 LDX #0; LDA 0340,X;
    // BEQ 030F; JSR ECHO; INX; BNE 0302; 030F JMP 030F
    const std::string program = "A2 00 BD 40 03 F0 08 20 EF FF E8 D0 F5 00 00 4C 0F 03";
    test::writeFile("text.txt", "0340: E8 E5 EC EC EF C8 C5 CC CC CF 00\n");
    for (const char* until : {"hello", "HELLO", "HeLLo"}) {
        SCOPED_TRACE(until);
        test::restoreStartUpState();
        HeadlessOptions options = startingAt0300(program);
        options.loads.push_back({"text.txt", std::nullopt});
        const HeadlessOptions command = parsed({"--until", until});
        options.untilTexts = command.untilTexts;
        options.maxCycles = backstopCycles;
        HeadlessResult result;
        EXPECT_EQ(transcriptOf(options, result), "helloHELLO") << "matched the upper case only";
        EXPECT_EQ(result.stop, HeadlessStop::untilText);
    }
}

// Waits 65 536 times round a loop that takes a key it finds as a break ("!" and a loop on
// itself), then prints "?" and echoes every key for ever.
const std::string breakableProgram = "A0 00 A2 00 AD 11 D0 30 19 CA D0 F8 88 D0 F3 A9 BF 20 EF FF "
                                     "AD 11 D0 10 FB AD 10 D0 20 EF FF 4C 14 03 "
                                     "A9 A1 20 EF FF 4C 27 03";

TEST_F(HeadlessMachine, AfterHoldsTheNextTypeInUntilItsTextIsDisplayed) {
    test::writeFile("program.txt", "0300: " + breakableProgram + "\n");
    test::writeFile("run.txt", "300R\n");
    test::writeFile("answer.txt", "42\n");
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::string endsWith;
        HeadlessStop stop;
    };
    const Case cases[] = {
        // Typed ahead, the answer reaches the busy program, which takes it as a break.
        {"typed ahead", {"--type", "answer.txt"}, "0300: A0!", HeadlessStop::selfLoop},
        {"after the prompt",
         {"--after", "?", "--type", "answer.txt"},
         "0300: A0?42\n",
         HeadlessStop::idle},
        // The greeting came before the type-in before ended: it does not count.
        {"after text shown too early",
         {"--after", "\\", "--type", "answer.txt"},
         "0300: A0?",
         HeadlessStop::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restoreStartUpState();
        std::vector<const char*> arguments = {"--load", "program.txt", "--type", "run.txt"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        HeadlessOptions options = parsed(arguments);
        options.idleCycles = 2'000'000; // longer than the wait, which polls the keyboard
        options.maxCycles = backstopCycles;
        HeadlessResult result;
        const std::string transcript = transcriptOf(options, result);
        EXPECT_TRUE(std::string_view(transcript).ends_with(c.endsWith)) << transcript;
        EXPECT_EQ(result.stop, c.stop);
    }
}

TEST_F(HeadlessMachine, ScreenKeepsTextOnItsLastRow) {
    // Thirty examines fill the screen; the program's output then stands on the last row.
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "FF0" + std::string(1, "0123456789ABCDEF"[i % 16]) + "\n";
    HeadlessOptions options = typing(typed + "300R\n");
    test::writeFile("program.txt", "0300: A9 C5 20 EF FF 4C 05 03\n"); // LDA #'E'; JSR ECHO; loop
    options.loads.push_back({"program.txt", std::nullopt});
    options.maxCycles = backstopCycles;
    EXPECT_EQ(runHeadlessMachine(options, nullptr).stop, HeadlessStop::selfLoop);
    const std::string screen = terminalText();
    EXPECT_TRUE(std::string_view(screen).ends_with("\n0300: A9E")) << screen;
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 23) << screen;
}

TEST_F(HeadlessMachine, StopLinesSayWhy) {
    HeadlessOptions options;
    options.maxCycles = 5000;
    options.timeoutMs = 2500;
    options.idleCycles = 2000000;
    const struct {
        HeadlessStop stop;
        const char* line;
    } cases[] = {
        {HeadlessStop::untilText, ""},
        {HeadlessStop::selfLoop, "tesk: stopped: the program loops on itself at 0319"},
        {HeadlessStop::instructionCap, "tesk: stopped: 77 instructions run (--max-instructions)"},
        {HeadlessStop::cycleCap, "tesk: stopped: 5003 cycles run (--max-cycles 5000)"},
        {HeadlessStop::timeout, "tesk: stopped: 2.5 seconds passed (--timeout)"},
        {HeadlessStop::idle, "tesk: stopped: no key taken for 2000000 cycles"},
        {HeadlessStop::terminated, "tesk: stopped: ended by a signal"},
    };
    for (const auto& c : cases) {
        const HeadlessResult result{c.stop, 77, 5003, 0x0319};
        EXPECT_EQ(headlessStopLine(options, result), c.line);
    }
}

struct ValueCase {
    std::vector<const char*> arguments;
    std::uint64_t maxInstructions, maxCycles, timeoutMs, idle;
    int terminalSpeed;
};

TEST(HeadlessCommandLine, ValuesAreReadAsDocumented) {
    const ValueCase cases[] = {
        {{"--max-instructions", "7", "--max-cycles=8"}, 7, 8, 0, 0, 60},
        {{"--timeout", "2.5", "--idle", "1000"}, 0, 0, 2500, 1000, 60},
        {{"--timeout=.25"}, 0, 0, 250, 0, 60},
        {{"--timeout", "3"}, 0, 0, 3000, 0, 60},
        {{"--timeout", "0.001"}, 0, 0, 1, 0, 60},
        {{"--paced", "--terminal-speed", "0"}, 0, 0, 0, 0, 0},
        {{"--terminal-speed=1000", "--paced"}, 0, 0, 0, 0, 1000},
        {{"--max-cycles", "18446744073709551"}, 0, 18446744073709551u, 0, 0, 60},
    };
    for (const ValueCase& c : cases) {
        std::vector<const char*> argv = {"tesk", "--headless"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        HeadlessOptions options;
        const auto problem =
            parseHeadlessCommandLine(static_cast<int>(argv.size()), argv.data(), options);
        ASSERT_FALSE(problem) << c.arguments[0] << ": " << *problem;
        EXPECT_EQ(options.maxInstructions.value_or(0), c.maxInstructions) << c.arguments[0];
        EXPECT_EQ(options.maxCycles.value_or(0), c.maxCycles) << c.arguments[0];
        EXPECT_EQ(options.timeoutMs.value_or(0), c.timeoutMs) << c.arguments[0];
        EXPECT_EQ(options.idleCycles.value_or(0), c.idle) << c.arguments[0];
        EXPECT_EQ(options.terminalSpeed, c.terminalSpeed) << c.arguments[0];
    }
}

TEST(HeadlessCommandLine, TheModeIsAskedForByItsOwnOption) {
    const char* window[] = {"tesk", "--load", "dump.txt", "--type", "session.txt"};
    EXPECT_FALSE(headlessRequested(5, window));
    const char* none[] = {"tesk"};
    EXPECT_FALSE(headlessRequested(1, none));
    const char* headless[] = {"tesk", "--type", "session.txt", "--headless"};
    EXPECT_TRUE(headlessRequested(4, headless));
    const char* ended[] = {"tesk", "--", "--headless"};
    EXPECT_FALSE(headlessRequested(3, ended)) << "-- ends the options";
}

} // namespace
} // namespace tesk
