// A session cut in two by a snapshot: the real tesk program, headless, types a program into the
// monitor and runs it, and is stopped in the middle of its output with --save-snapshot; a new
// process starts from that snapshot and types the rest. What the two print, put together, and
// the machine they end with must be what one straight run prints and ends with. The same for a
// tape load cut in two, the second run given no tape: the snapshot brings it.
#include "snapshot/snapshot_file.h"
#include "tape_synth.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tesk {
namespace {

// At 0x0300: print A to Z with a delay loop after each letter (which counts in 0x10 and 0x11),
// then back to the monitor.
constexpr const char* program = "300: A2 C1 8A 20 EF FF A0 00 A9 00 E6 10 88 D0 FB E6\n"
                                "310: 11 A5 11 29 07 D0 EF E8 E0 DB D0 E6 4C 00 FF\n"
                                "300R\n";
// The rest of the session: store bytes, examine them, run the program again.
constexpr const char* rest = "1000: 11 22 33\n1000.1002\n300R\n";

class SplitSession : public testing::Test {
  protected:
    void SetUp() override { test::copyRoms(dir.path()); }

    // Runs tesk --headless with arguments; returns the exit status, the output in output.
    int headless(const std::string& arguments, std::string& output) {
        const auto result =
            test::runCommand(std::string("'") + TESK_BINARY_DIR +
                                 "/tesk' --headless --timeout 60 " + arguments + " >out.txt",
                             dir.path());
        // At most the line that says why a run stopped other than by --until.
        const std::string& errors = result.standardError;
        EXPECT_TRUE(errors.empty() || (errors.starts_with("tesk: stopped: ") &&
                                       errors.find('\n') == errors.size() - 1))
            << errors;
        output = test::readFile(dir.file("out.txt"));
        return result.status;
    }

    Snapshot read(const std::string& name) {
        Snapshot snapshot;
        const auto problem = readSnapshotFile(dir.file(name), snapshot);
        EXPECT_FALSE(problem) << problem->message;
        return snapshot;
    }

    test::TempDir dir{false};
};

TEST_F(SplitSession, TwoRunsJoinedByASnapshotEqualOneStraightRun) {
    test::writeFile(dir.file("first.txt"), std::string(program));
    test::writeFile(dir.file("rest.txt"), std::string(rest));
    test::writeFile(dir.file("all.txt"), std::string(program) + rest);

    std::string straight, first, second;
    ASSERT_EQ(headless("--type all.txt --idle 200000 --save-snapshot straight.snap", straight), 7);
    // Stopped when the program has printed M, half-way through its letters.
    ASSERT_EQ(headless("--type first.txt --until M --save-snapshot middle.snap", first), 0);
    ASSERT_EQ(headless("--snapshot middle.snap --type rest.txt --idle 200000 "
                       "--save-snapshot end.snap",
                       second),
              7);

    ASSERT_NE(first.find("ABCDEFGHIJKLM"), std::string::npos) << first;
    ASSERT_EQ(first.find('N'), std::string::npos) << "the first run went past the middle";
    ASSERT_NE(second.find("NOPQRSTUVWXYZ"), std::string::npos) << second;
    EXPECT_EQ(first + second, straight);
    EXPECT_NE(straight.find("1000: 11 22 33"), std::string::npos) << straight;

    const Snapshot a = read("straight.snap");
    const Snapshot b = read("end.snap");
    EXPECT_TRUE(a.memory == b.memory) << "the final memory differs";
    EXPECT_EQ(a.memory[0x1001], 0x22);
    EXPECT_EQ(a.terminal.cells, b.terminal.cells);
    EXPECT_EQ(a.terminal.cursorRow, b.terminal.cursorRow);
    EXPECT_EQ(a.terminal.cursorColumn, b.terminal.cursorColumn);
    EXPECT_EQ(a.processor.trueCycles, b.processor.trueCycles);
    EXPECT_EQ(a.processor.pc, b.processor.pc);
    EXPECT_EQ(a.processor.a, b.processor.a);
    EXPECT_EQ(a.processor.x, b.processor.x);
    EXPECT_EQ(a.processor.y, b.processor.y);
    EXPECT_EQ(a.processor.s, b.processor.s);
    EXPECT_EQ(a.processor.p, b.processor.p);
}

TEST_F(SplitSession, ATapeLoadCutInTwoEqualsOneStraightLoad) {
    std::vector<std::uint8_t> bytes(128);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    test::TapeRecipe recipe;
    recipe.headerSeconds = 2;
    ASSERT_TRUE(test::writeTape(dir.file("game.wav"), {bytes}, recipe));
    // The load, and then a look at what it brought; the second run types the look.
    test::writeFile(dir.file("load.txt"), std::string("C100R\n0800.087FR\n"));
    test::writeFile(dir.file("look.txt"), std::string("0800.0807\n"));
    test::writeFile(dir.file("all.txt"), std::string("C100R\n0800.087FR\n0800.0807\n"));

    std::string straight, first, second;
    ASSERT_EQ(headless("--tape game.wav --type all.txt --idle 3000000 --save-snapshot "
                       "straight.snap",
                       straight),
              7);
    // Stopped 2.4 s into the tape, among its bytes.
    ASSERT_EQ(headless("--tape game.wav --type load.txt --max-cycles 2500000 --save-snapshot "
                       "middle.snap",
                       first),
              5);
    ASSERT_EQ(headless("--snapshot middle.snap --type look.txt --idle 3000000 --save-snapshot "
                       "end.snap",
                       second),
              7);
    EXPECT_EQ(first + second, straight);
    EXPECT_NE(straight.find("0800: 0B 30 55 7A 9F C4 E9 0E"), std::string::npos) << straight;

    const Snapshot middle = read("middle.snap");
    ASSERT_TRUE(middle.cassette);
    EXPECT_EQ(middle.cassette->deck.state, TapeState::playing);
    EXPECT_EQ(middle.cassette->deck.path, dir.file("game.wav")) << "made absolute";
    const Snapshot a = read("straight.snap");
    const Snapshot b = read("end.snap");
    EXPECT_TRUE(a.memory == b.memory) << "the final memory differs";
    EXPECT_EQ(a.processor.trueCycles, b.processor.trueCycles);
    EXPECT_EQ(a.processor.pc, b.processor.pc);
    ASSERT_TRUE(a.cassette && b.cassette);
    EXPECT_EQ(a.cassette->output, b.cassette->output);
    EXPECT_EQ(a.cassette->deck.state, b.cassette->deck.state);
    EXPECT_EQ(a.cassette->deck.position, b.cassette->deck.position);

    // A snapshot taken while recording says so; the plain machine's has no card at all.
    ASSERT_EQ(headless("--record out.wav --max-cycles 1000 --save-snapshot rec.snap", first), 5);
    const Snapshot recording = read("rec.snap");
    ASSERT_TRUE(recording.cassette);
    EXPECT_TRUE(recording.cassette->deck.recording);
    EXPECT_EQ(recording.cassette->deck.state, TapeState::none);
    ASSERT_EQ(headless("--max-cycles 1000 --save-snapshot plain.snap", first), 5);
    EXPECT_FALSE(read("plain.snap").cassette);
}

TEST_F(SplitSession, TheSnapshotIsWrittenWhateverStopsTheRun) {
    test::writeFile(dir.file("first.txt"), std::string(program));
    std::string output;
    struct Case {
        const char* arguments;
        int status;
    };
    const Case cases[] = {
        {"--max-instructions 5000", 4},
        {"--max-cycles 5000", 5},
        {"--type first.txt --until C", 0},
        {"--type first.txt --idle 100000", 7},
        {"--timeout 0.3", 6}, // the monitor waits for keys until then
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::remove(dir.file("stop.snap").c_str());
        ASSERT_EQ(headless(std::string(c.arguments) + " --save-snapshot stop.snap", output),
                  c.status);
        read("stop.snap");
    }
    // A snapshot that cannot be written: status 10 and one line.
    const auto failed = test::runCommand(std::string("'") + TESK_BINARY_DIR +
                                             "/tesk' --headless --max-cycles 10 "
                                             "--save-snapshot missing/x.snap >/dev/null",
                                         dir.path());
    EXPECT_EQ(failed.status, 10);
    EXPECT_EQ(failed.standardError,
              "tesk: stopped: 12 cycles run (--max-cycles 10)\nCould not write missing/x.snap\n");
    // A bad snapshot to start from: status 2 and one line, nothing printed.
    test::writeFile(dir.file("junk.snap"), std::string("not a snapshot"));
    const auto bad = test::runCommand(std::string("'") + TESK_BINARY_DIR +
                                          "/tesk' --headless --snapshot junk.snap >out.txt",
                                      dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.standardError,
              "tesk: junk.snap is not a Tesk snapshot (try 'tesk --headless --help')\n");
    EXPECT_EQ(test::readFile(dir.file("out.txt")), "");
}

TEST_F(SplitSession, ABadSnapshotEndsTheWindowBeforeItOpens) {
    test::writeFile(dir.file("old.snap"),
                    std::string("\x89TESK\r\n\x1a\x09\x00", 10) + std::string(20, '\0'));
    const auto result = test::runCommand(
        std::string("DISPLAY= '") + TESK_BINARY_DIR + "/tesk' --snapshot old.snap", dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError,
              "tesk: old.snap was made by a newer Tesk (try 'tesk --help')\n");
    EXPECT_FALSE(test::fileExists(dir.file("tesk.cfg"))) << "no window, no settings written";
}

} // namespace
} // namespace tesk
