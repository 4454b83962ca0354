// The snapshot options of both command lines: --snapshot reads and checks the file with the
// other files, so a bad one is one line before anything starts; --no-rewind and
// --save-snapshot are taken as given.
#include "cpu/cpu.h"
#include "frontends/headless/run.h"
#include "frontends/window/command_line.h"
#include "machine/memory.h"
#include "snapshot/snapshot.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace tesk {
namespace {

class SnapshotOptions : public test::StartUpTest {
  protected:
    // gtest builds a new fixture for each test, so each test has its own TempDir for the files it
    // names by relative path.
    test::TempDir dir;
};

// Returns the parser's problem text, or nullopt when the arguments were accepted. The type of the
// options picks the parser. The arguments are taken by value because the list is changed here.
template <typename Options>
std::optional<std::string> parse(std::vector<const char*> arguments, Options& options) {
    // Fills the argv[0] place: {"--snapshot", "good.snap"} reaches the parser with a count of 3.
    arguments.insert(arguments.begin(), "tesk");
    // The branch for the other type is discarded at compile time, so neither parser is handed the
    // wrong options type.
    if constexpr (std::is_same_v<Options, CommandLine>)
        return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), options);
    else
        return parseHeadlessCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                                        options);
}

TEST_F(SnapshotOptions, BothCommandLinesReadTheSnapshotBeforeAnythingStarts) {
    // Saved as 0x4321, then set to 0 below: 0x4321 can then only come from the file, and a PC
    // still at 0 shows that parsing left the processor alone.
    PC = 0x4321;
    ASSERT_FALSE(saveSnapshot("good.snap"));
    test::writeFile("bad.snap", std::string("nothing"));
    PC = 0;

    CommandLine line;
    ASSERT_EQ(parse({"--snapshot", "good.snap", "--no-rewind"}, line), std::nullopt);
    ASSERT_TRUE(line.snapshot);
    EXPECT_EQ(line.snapshot->processor.pc, 0x4321);
    EXPECT_TRUE(line.noRewind);
    EXPECT_EQ(PC, 0) << "reading is not restoring";
    // The same line object is parsed into again, so this also checks that noRewind, true from the
    // call before, goes back to false.
    ASSERT_EQ(parse({"--snapshot=good.snap"}, line), std::nullopt);
    EXPECT_TRUE(line.snapshot);
    EXPECT_FALSE(line.noRewind);
    ASSERT_EQ(parse({}, line), std::nullopt);
    EXPECT_FALSE(line.snapshot);

    HeadlessOptions options;
    ASSERT_EQ(
        parse({"--headless", "--snapshot", "good.snap", "--save-snapshot", "out.snap"}, options),
        std::nullopt);
    ASSERT_TRUE(options.snapshot);
    EXPECT_EQ(options.snapshot->processor.pc, 0x4321);
    EXPECT_EQ(options.saveSnapshotPath, "out.snap");

    struct Case {
        std::vector<const char*> arguments;
        std::string problem;
    };
    const Case cases[] = {
        {{"--snapshot", "bad.snap"}, "bad.snap is not a Tesk snapshot"},
        {{"--snapshot", "missing.snap"}, "Could not open missing.snap"},
        {{"--snapshot", "."}, ". is not a regular file"},
        {{"--snapshot"}, "option --snapshot needs a file"},
        {{"--no-rewind=yes"}, "unknown option '--no-rewind=yes'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(parse(c.arguments, line), c.problem);
    }
    // A missing value and an empty one after "=" get different messages, and --no-rewind belongs
    // to the window's command line only.
    const Case headlessCases[] = {
        {{"--headless", "--snapshot", "bad.snap"}, "bad.snap is not a Tesk snapshot"},
        {{"--headless", "--save-snapshot"}, "option --save-snapshot needs a value"},
        {{"--headless", "--save-snapshot="}, "option --save-snapshot needs a file"},
        {{"--headless", "--no-rewind"}, "unknown option '--no-rewind'"},
    };
    for (const Case& c : headlessCases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(parse(c.arguments, options), c.problem);
    }
}

TEST_F(SnapshotOptions, AHeadlessRunStartsWhereTheSnapshotStoodAndLoadsGoOnTop) {
    // The machine stands at a jump to itself at 0x0300, with a marker at 0x0200.
    const Byte loop[] = {0x4C, 0x00, 0x03};
    for (int i = 0; i < 3; ++i)
        pokeMemory(static_cast<Address>(0x0300 + i), loop[i]);
    pokeMemory(0x0200, 0x5A);
    PC = 0x0300;
    // Far above what ten instructions can add: a JMP takes 3 cycles, so a run counted from zero
    // would end near 30 and fail the last check.
    trueCycles = 123'456;
    ASSERT_FALSE(saveSnapshot("loop.snap"));
    test::writeFile("patch.txt", std::string("0201: 77\n"));
    // Clears the state set up above, so the loop, the marker and PC must come from loop.snap.
    test::restoreStartUpState();

    HeadlessOptions options;
    // The limit ends the run even if the loop is not there, and the stop reason then differs from
    // selfLoop.
    ASSERT_EQ(parse({"--headless", "--snapshot", "loop.snap", "--load", "patch.txt",
                     "--max-instructions", "10"},
                    options),
              std::nullopt);
    const HeadlessResult result = runHeadlessMachine(options, nullptr);
    // A jump to itself, not the monitor a reset would have started: no reset took place.
    EXPECT_EQ(result.stop, HeadlessStop::selfLoop);
    EXPECT_EQ(PC, 0x0300);
    // The patch wrote only the next byte, so the snapshot's marker must survive it.
    EXPECT_EQ(peekMemory(0x0200), 0x5A);
    EXPECT_EQ(peekMemory(0x0201), 0x77);
    EXPECT_GT(trueCycles, 123'456u);
}

} // namespace
} // namespace tesk
