// The cc65 target as a program's author uses it: C programs (programs/) built at test time with
// the real cl65 against the target's tree as it is installed, loaded at 0300 and run by the real
// tesk --headless with 300R and their input typed, their whole transcripts checked against
// output written out here by hand.
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

const std::string tree = TESK_CC65_TREE;
const std::string programs = TESK_CC65_PROGRAMS;
const std::string tesk = "'" + std::string(TESK_BINARY_DIR) + "/tesk'";

// What the monitor shows before the program's own output: the greeting, 300R as typed, and the
// examine of 0300 (the start-up's CLD) that R does, whose line the start-up ends.
const std::string runPrefix = "\\\n300R\n\n0300: D8\n";

// The whole transcript of a run whose program printed output and went back to the monitor,
// which starts a new line to wait on.
std::string session(const std::string& output) {
    return runPrefix + output + "\n";
}

const std::string idleLine = "tesk: stopped: no key taken for 200000 cycles\n";

struct Outcome {
    int status;
    std::string output;
    std::string error;
};

class Cc65Target : public testing::Test {
  protected:
    void SetUp() override { copyRoms(dir.path()); }

    // Builds the sources (names in programs/) into prog.bin with one of the configs;
    // cl65 must succeed without a warning.
    void build(const std::string& config, const std::vector<std::string>& sources,
               const std::string& options = "") {
        std::string command = std::string("'") + TESK_CL65 + "' -t none -O -C '" + tree + "/" +
                              config + ".cfg' -I '" + tree + "/include' " + options +
                              " -o prog.bin";
        // Copied in first: cl65 writes each object beside its source.
        for (const std::string& source : sources) {
            writeFile(dir.file(source), readFile(programs + "/" + source));
            command += " " + source;
        }
        command += " '" + tree + "/apple1.lib' >cl65.txt";
        const CommandResult result = runCommand(command, dir.path());
        ASSERT_EQ(result.status, 0) << result.standardError << readFile(dir.file("cl65.txt"));
        EXPECT_EQ(result.standardError, "");
    }

    // Runs prog.bin from 300R with typed after it; the run ends once the monitor waits again.
    Outcome run(const std::string& typed, const std::string& options = "") {
        writeFile(dir.file("typed.txt"), "300R\n" + typed);
        const CommandResult result =
            runCommand(tesk + " --headless --load prog.bin@300 --type typed.txt --idle 200000" +
                           " --max-cycles 500000000 " + options + " >out.txt",
                       dir.path());
        return {result.status, readFile(dir.file("out.txt")), result.standardError};
    }

    TempDir dir{false};
};

// The features program's input and output: a name typed with a wrong letter rubbed out, a
// number, and a single character read with getchar, then its line end.
const std::string featuresTyped = "ADAX_M\n300\nZ\n";
const std::string featuresOutput = "SUM 280, LAST 98\n"
                                   "FIB(15)=610 CALLS=1973\n"
                                   "NEG -1234 HEX BEEF C0DE\n"
                                   "STR|Q|   42|7   |001F\n"
                                   "65535 -32768\n"
                                   "STATIC 13\n"
                                   "HEAP OK\n"
                                   "NAME? ADAX_M\n"
                                   "HELLO, ADAM (4)\n"
                                   "NUMBER? 300\n"
                                   "300 * 300 = 90000\n"
                                   "CHAR? Z\n"
                                   "GOT Z (90) THEN 10\n";

struct ConfigCase {
    const char* config;
    const char* options; // for the run
};

TEST_F(Cc65Target, TheCRuntimeRunsWithTypedInputOnBothConfigs) {
    // The small config also under the 8 KiB limit: its stack at 1FFF and everything else fit.
    const ConfigCase cases[] = {{"apple1-8k", "--ram-8k"}, {"apple1-8k", ""}, {"apple1-48k", ""}};
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.options);
        build(c.config, {"features.c"});
        const Outcome r = run(featuresTyped, c.options);
        EXPECT_EQ(r.status, 7) << r.error;
        EXPECT_EQ(r.error, idleLine);
        EXPECT_EQ(r.output, session(featuresOutput));
    }
}

TEST_F(Cc65Target, TheEightKibLimitHoldsTheProgramsWritesAbove1FFF) {
    build("apple1-8k", {"limit.c"});
    const Outcome limited = run("", "--ram-8k");
    EXPECT_EQ(limited.status, 7) << limited.error;
    EXPECT_EQ(limited.output, session("5A 00\n"));
    const Outcome open = run("");
    EXPECT_EQ(open.status, 7) << open.error;
    EXPECT_EQ(open.output, session("5A A5\n"));
}

TEST_F(Cc65Target, ConioActsOnTheTerminalAsFarAsItCan) {
    build("apple1-8k", {"conio.c"});
    // Two keys, the second pressed while the program is past the first: kbhit sees it waiting
    // and cgetc still gets it; nothing waits after it.
    const Outcome r = run("AB");
    EXPECT_EQ(r.status, 7) << r.error;
    const std::string expected = std::string(24, '\n') + // clrscr scrolls the screen empty
                                 "CONIO\n"
                                 "A\n"   // '\n' alone ends the line
                                 "B\n\n" // "\r\n\r\n": one line end, then an empty line
                                 "-7-OK-Z-AB\n"
                                 "     AT5 X=8\n" // gotoxy spaces forward; wherex counts
                                 "  XY  !\n"      // cputsxy, then cputcxy further along
                                 + std::string(300, '-') +
                                 "\nAFTER 20\n" // the column across the terminal's wraps
                                 "REVERS 0 1 SIZE 40X24\n"
                                 "KEY? KEYS AB 1 0\n"; // cgetc does not echo
    EXPECT_EQ(r.output, session(expected));
}

struct ExitCase {
    const char* name;
    const char* defines;
    const char* ending; // after the constructor's line and the atexit function's "BYE"
};

TEST_F(Cc65Target, AnExitStatusOtherThanZeroIsPrintedOnALineOfItsOwn) {
    const ExitCase cases[] = {
        {"main returns 0", "-DHOW=0 -DSTATUS=0", "BYE"},
        {"main returns 3", "-DHOW=0 -DSTATUS=3", "BYE\nEXIT STATUS 3"},
        {"exit(-2) in a call", "-DHOW=1 -DSTATUS=-2", "BYE\nEXIT STATUS -2"},
        {"exit(32767)", "-DHOW=1 -DSTATUS=32767", "BYE\nEXIT STATUS 32767"},
        {"exit(0)", "-DHOW=1 -DSTATUS=0", "BYE"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        build("apple1-8k", {"exit.c", "constructor.s"}, c.defines);
        const Outcome r = run("");
        EXPECT_EQ(r.status, 7) << r.error;
        EXPECT_EQ(r.output, session(std::string("CONSTRUCTED 42\n") + c.ending));
    }
}

struct PublishedCase {
    const char* source;
    const char* config;
    const char* options;
    const char* output;
};

TEST_F(Cc65Target, ProgramsUsingOnlyStdioBuildUnmodifiedAndGiveTheirResults) {
    const PublishedCase cases[] = {
        {"sieve.c", "apple1-48k", "",
         "1028 PRIMES BELOW 8192\n8101 8111 8117 8123 8147 8161 8167 8171 8179 8191 \n"},
        {"queens.c", "apple1-8k", "--ram-8k",
         "1 QUEENS: 1\n2 QUEENS: 0\n3 QUEENS: 0\n4 QUEENS: 2\n5 QUEENS: 10\n6 QUEENS: 4\n"
         "7 QUEENS: 40\n8 QUEENS: 92\nAEHFCGBD\n"},
        {"life.c", "apple1-8k", "--ram-8k",
         "GENERATION 0\n"
         ".#..........\n..#.........\n###.........\n............\n"
         "............\n........###.\n............\n............\n"
         "GENERATION 4\n" // the glider one cell down and right, the blinker as it was
         "............\n..#.........\n...#........\n.###........\n"
         "............\n........###.\n............\n............\n"},
    };
    for (const PublishedCase& c : cases) {
        SCOPED_TRACE(c.source);
        build(c.config, {c.source});
        const Outcome r = run("", c.options);
        EXPECT_EQ(r.status, 7) << r.error;
        EXPECT_EQ(r.output, session(c.output));
    }
}

TEST_F(Cc65Target, TheExamplesBuildAndHelloRunsWithOneCommand) {
    // The tree as installed, copied: the Makefile finds it as the folder above examples/.
    std::filesystem::copy(tree, dir.file("sdk"), std::filesystem::copy_options::recursive);
    copyRoms(dir.file("sdk/examples"));
    const CommandResult built = runCommand("make -s -C sdk/examples >make.txt", dir.path());
    ASSERT_EQ(built.status, 0) << built.standardError << readFile(dir.file("make.txt"));
    for (const char* name : {"hello.bin", "guess.bin"})
        EXPECT_GT(std::filesystem::file_size(dir.file(std::string("sdk/examples/") + name)), 0u)
            << name;
    const CommandResult ran = runCommand(
        "make -s -C sdk/examples headless PROG=hello TESK=" + tesk + " >run.txt", dir.path());
    EXPECT_EQ(ran.status, 0) << ran.standardError;
    EXPECT_EQ(readFile(dir.file("run.txt")), session("HELLO, WORLD!\n"));
}

} // namespace
} // namespace tesk::test
