// The headless machine in process, on the real processor, PIA, terminal, type-in queue and
// monitor ROM: a long hex dump typed in stores what the text-image loader stores, the caps stop
// at their exact counts, idle means waiting for a key and not merely being silent, and the
// command line's values are read as documented.
#include "machine/memory.h"
#include "prompts/image_files.h"
#include "shell/headless.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

class HeadlessMachine : public testing::Test {
  protected:
    void SetUp() override { test::restoreStartUpState(); }

    // Runs with a transcript and returns it.
    std::string transcriptOf(const HeadlessOptions& options, HeadlessResult& result) {
        std::FILE* file = std::tmpfile();
        result = runHeadlessMachine(options, file);
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(file);
        return text;
    }

    static HeadlessOptions typing(const std::string& text) {
        HeadlessOptions options;
        options.typeIns.push_back({"session", text});
        return options;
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
    HeadlessResult result;
    const std::string transcript = transcriptOf(options, result);
    EXPECT_EQ(result.stop, HeadlessStop::untilText);
    EXPECT_EQ(transcript, "\\\nFF00\n\nFF00: D8\nFF01");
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
}

} // namespace
} // namespace tesk
