// tesk --headless run as a program, as a script runs it: whole sessions with the monitor checked
// against transcripts written out here by hand, every stop condition with its exit status, and
// every kind of bad command line with its one line on standard error.
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

const std::string tesk = "'" + std::string(TESK_BINARY_DIR) + "/tesk'";

struct Outcome {
    int status;
    std::string output;
    std::string error;
};

class Headless : public testing::Test {
  protected:
    void SetUp() override { copyRoms(dir.path()); }

    // Runs "tesk --headless ARGUMENTS" in the directory, its standard output into a file.
    Outcome run(const std::string& arguments, const std::string& before = "") {
        const CommandResult result =
            runCommand(before + tesk + " --headless " + arguments + " >out.txt", dir.path());
        return {result.status, readFile(dir.file("out.txt")), result.standardError};
    }
    void write(const std::string& name, const std::string& text) {
        writeFile(dir.file(name), text);
    }

    TempDir dir{false};
};

// A program of our own that prints HELLO through the monitor's ECHO and returns to GETLINE:
//   0300 LDX #0; 0302 LDA 0310,X; BEQ 030D; JSR ECHO; INX; BNE 0302; 030D JMP GETLINE
//   0310 "HELLO" with bit 7 set, 0
const std::string helloDump =
    "300: A2 00 BD 10 03 F0 06 20 EF FF E8 D0 F5 4C 1F FF C8 C5 CC CC CF 00\n";

// Prints the alphabet and a carriage return, again and again, never waiting:
//   0300 LDA #'A'; 0302 JSR ECHO; CLC; ADC #1; CMP #'Z'+1; BNE 0302; LDA #CR; JSR ECHO; JMP 0300
const std::string alphabetImage = "0300: A9 C1 20 EF FF 18 69 01\n"
                                  "0308: C9 DB D0 F6 A9 8D 20 EF\n"
                                  "0310: FF 4C 00 03\n";

// Echoes every key it takes, for ever: 0300 LDA KBDCR; BPL 0300; LDA KBD; JSR ECHO; JMP 0300
const std::string echoDump = "300: AD 11 D0 10 FB AD 10 D0 20 EF FF 4C 00 03\n";

// A second stop for runs that end on another condition: should that one break, the run ends
// here within seconds, with status 5, instead of running until the test runner kills it.
const std::string backstop = " --max-cycles 200000000";

std::string idleLine(int cycles) {
    return "tesk: stopped: no key taken for " + std::to_string(cycles) + " cycles\n";
}

TEST_F(Headless, GreetingAndAnExamine) {
    write("session.txt", "FF00\n");
    const Outcome r = run("--type session.txt --idle 10000" + backstop);
    EXPECT_EQ(r.status, 7) << r.error;
    EXPECT_EQ(r.error, idleLine(10000));
    // The greeting, the line as echoed with its Return, then the monitor's answer on a new line
    // and the new line it starts before waiting for the next.
    EXPECT_EQ(r.output, "\\\nFF00\n\nFF00: D8\n");
}

TEST_F(Headless, AHexProgramTypedInAndRun) {
    write("session.txt", helloDump + "300R\n");
    const Outcome r = run("--type session.txt --idle 10000" + backstop);
    EXPECT_EQ(r.status, 7) << r.error;
    EXPECT_EQ(r.output, "\\\n" + helloDump +
                            "\n0300: 00\n"
                            "300R\n"
                            "\n0300: A2HELLO\n");
}

TEST_F(Headless, AProgramThatNeverPausesStopsAtTheUntilText) {
    write("alphabet.txt", alphabetImage);
    write("session.txt", "300R\n");
    // The carriage return is matched as the line end it is printed as.
    const Outcome r = run("--load alphabet.txt --type session.txt --until 'XYZ\nABC'" + backstop);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "\\\n300R\n\n0300: A9ABCDEFGHIJKLMNOPQRSTUVWXYZ\nABC");
}

TEST_F(Headless, AProgramThatWaitsForAKeyStopsWhenIdle) {
    write("session.txt", echoDump + "300R\nKEYS\n");
    const Outcome r = run("--type session.txt --idle 5000" + backstop);
    EXPECT_EQ(r.status, 7) << r.error;
    // The echo program's own output: each key as it took it, the Return as a line end.
    EXPECT_EQ(r.output, "\\\n" + echoDump + "\n0300: 00\n300R\n\n0300: ADKEYS\n");
}

TEST_F(Headless, StandardInputIsTyped) {
    const Outcome r = run("--type - --idle 10000" + backstop, "printf 'ff00\\n' | ");
    EXPECT_EQ(r.status, 7) << r.error;
    EXPECT_EQ(r.output, "\\\nFF00\n\nFF00: D8\n");
}

TEST_F(Headless, ScreenIsTheFinalScreenWithTheTerminalsWrappingAndScrolling) {
    // Thirty examines scroll the greeting away; a line of 41 characters wraps.
    write("image.txt", "0310: 10 11 12 13 14 15 16 17\n0318: 18 19 1A 1B 1C 1D 1E 1F\n");
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "31" + std::string(1, "0123456789ABCDEF"[i % 16]) + "\n";
    typed += std::string(41, '3') + "\n";
    write("session.txt", typed);
    const Outcome r = run("--load image.txt --type session.txt --idle 10000 --screen" + backstop);
    EXPECT_EQ(r.status, 7) << r.error;
    // Each examine takes three rows (the line, an empty one, the answer), and the monitor opens
    // a new row to wait on. The screen ends with the last six examines (318-31D), then the
    // wrapped line of 3s, which the monitor takes as the address 3333, holding 0; the empty
    // row the monitor waits on is dropped.
    std::string expected;
    for (char digit : std::string("89ABCD"))
        expected += std::string("31") + digit + "\n\n031" + digit + ": 1" + digit + "\n";
    expected += std::string(40, '3') + "\n3\n\n3333: 00\n";
    ASSERT_GE(r.output.size(), expected.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - expected.size()), expected) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 23)
        << "24 rows, the last one empty:\n"
        << r.output;
}

struct StopCase {
    const char* name;
    const char* typed; // the session typed into the monitor
    std::string options;
    int status;
    const char* why; // the line on standard error, empty for none
};

TEST_F(Headless, EveryStopConditionHasItsOwnExitStatusAndSaysWhy) {
    // Each run has a second stop of another kind, so that a broken stop fails in seconds.
    const StopCase cases[] = {
        {"the --until text", "", "--until '\\'" + backstop, 0, ""},
        {"a loop on itself", "300: 4C 00 03\n300R\n", backstop, 3,
         "tesk: stopped: the program loops on itself at 0300\n"},
        {"the instruction cap", "", "--max-instructions 20000" + backstop, 4,
         "tesk: stopped: 20000 instructions run (--max-instructions)\n"},
        {"the cycle cap", "", "--max-cycles 20000 --timeout 20", 5,
         "tesk: stopped: 20000 cycles run (--max-cycles 20000)\n"},
        {"the timeout", "", "--timeout 0.05" + backstop, 6,
         "tesk: stopped: 0.05 seconds passed (--timeout)\n"},
        {"idle", "", "--idle 20000" + backstop, 7,
         "tesk: stopped: no key taken for 20000 cycles\n"},
    };
    for (const StopCase& c : cases) {
        write("session.txt", c.typed);
        const Outcome r = run("--type session.txt " + c.options);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error;
        EXPECT_EQ(r.error, c.why) << c.name;
        EXPECT_EQ(r.output.substr(0, 1), "\\") << c.name << ": the greeting came first";
    }
}

// An interpreter of our own whose dispatch works through RTS: each step pushes the address of
// the next step and then the address of the RTS itself, so the RTS first returns to its own
// address, then to the step. It prints the bytes of its program text one by one and ends in a
// JMP to itself.
//   0300 LDX #0
//   0302 LDA 0340,X; BEQ 0319; INX; JSR ECHO
//   030B LDA #$03; PHA; LDA #$01; PHA   ; the next step, 0302, less one
//   0311 LDA #$03; PHA; LDA #$16; PHA   ; the RTS at 0317, less one
//   0317 RTS; 0318 BRK; 0319 JMP 0319
//   0340 "RTS OK" with bit 7 set, 0
const std::string rtsInterpreter = "0300: A2 00 BD 40 03 F0 12 E8\n"
                                   "0308: 20 EF FF A9 03 48 A9 01\n"
                                   "0310: 48 A9 03 48 A9 16 48 60\n"
                                   "0318: 00 4C 19 03\n"
                                   "0340: D2 D4 D3 A0 CF CB 00\n";

TEST_F(Headless, AnInterpreterWhoseRtsReturnsToItselfRunsToItsEnd) {
    write("interpreter.txt", rtsInterpreter);
    write("session.txt", "300R\n");
    const Outcome r = run("--load interpreter.txt --type session.txt" + backstop);
    EXPECT_EQ(r.status, 3) << r.error;
    EXPECT_EQ(r.error, "tesk: stopped: the program loops on itself at 0319\n");
    EXPECT_EQ(r.output, "\\\n300R\n\n0300: A2RTS OK");
}

TEST_F(Headless, ATerminationSignalStopsTheRunWithItsOwnStatus) {
    // The monitor waits for keys for ever. Once its greeting is out the run has its handler in
    // place, so the signal is waited for by what the run prints, not by time. (runCommand's cd
    // ends with the first command, so that the whole script runs in the directory.)
    // The run's own second stop, and the wait's limit, end a broken run in seconds.
    const CommandResult result =
        runCommand("true; " + tesk + " --headless --timeout 20 >out.txt 2>err.txt & pid=$!; " +
                       "for i in $(seq 2000); do [ -s out.txt ] && break; sleep 0.01; done; "
                       "kill -TERM $pid; wait $pid; echo $? >status.txt",
                   dir.path());
    ASSERT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(readFile(dir.file("status.txt")), "8\n");
    EXPECT_EQ(readFile(dir.file("out.txt")), "\\\n");
    EXPECT_EQ(readFile(dir.file("err.txt")), "tesk: stopped: ended by a signal\n");
}

TEST_F(Headless, TheSettingsFileIsNeitherReadNorWritten) {
    // In the window this file would make 0x2000 and up read-only and slow the output down.
    const std::string settings = "ram8k=1\nterminalSpeed=1\n";
    write("tesk.cfg", settings);
    write("session.txt", "4000: 12\n4000\n");
    const Outcome r = run("--type session.txt --idle 10000" + backstop);
    EXPECT_EQ(r.status, 7) << r.error;
    EXPECT_EQ(r.output, "\\\n4000: 12\n\n4000: 00\n4000\n\n4000: 12\n");
    EXPECT_EQ(readFile(dir.file("tesk.cfg")), settings);

    TempDir fresh(false);
    copyRoms(fresh.path());
    ASSERT_EQ(
        runCommand(tesk + " --headless --max-instructions 1000 >/dev/null", fresh.path()).status,
        4);
    EXPECT_FALSE(fileExists(fresh.file("tesk.cfg")));
}

TEST_F(Headless, WithoutTheMonitorTheMachineCannotStart) {
    TempDir empty(false);
    const CommandResult result =
        runCommand(tesk + " --headless --max-instructions 10 >out.txt", empty.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "Could not load monitor\n");
    EXPECT_EQ(readFile(empty.file("out.txt")), "");
}

struct BadCase {
    const char* arguments;
    const char* message; // the line on standard error, before the hint
};

TEST_F(Headless, BadInputGetsOneLineAndStatusTwo) {
    write("image.txt", "0300: 01\n");
    write("big.txt", std::string(1024 * 1024 + 1, 'A'));
    ASSERT_EQ(runCommand("mkdir folder", dir.path()).status, 0);
    const BadCase cases[] = {
        {"--load missing.txt", "cannot open 'missing.txt': No such file or directory"},
        {"--load folder", "'folder' is not a regular file"},
        {"--load image.txt@XYZ",
         "address 'XYZ' in 'image.txt@XYZ' is not a hex number from 0 to FFFF"},
        {"--load image.txt@FFFA",
         "'image.txt' holds 9 bytes and does not fit at FFFA: room for 6 bytes up to FFFF"},
        {"--type missing.txt", "cannot open 'missing.txt': No such file or directory"},
        {"--type big.txt", "'big.txt' holds more than 1 MiB of text"},
        {"--type - --type -", "standard input (-) can be typed only once"},
        {"--max-instructions lots",
         "option --max-instructions wants a whole number from 1 to 18446744073709551615, not "
         "'lots'"},
        {"--max-cycles -5",
         "option --max-cycles wants a whole number from 1 to 18446744073709551615, not '-5'"},
        {"--idle 0", "option --idle wants a whole number from 1 to 18446744073709551615, not '0'"},
        {"--idle=12x",
         "option --idle wants a whole number from 1 to 18446744073709551615, not '12x'"},
        {"--max-cycles 99999999999999999999", "option --max-cycles wants a whole number from 1 to "
                                              "18446744073709551615, not '99999999999999999999'"},
        {"--timeout soon", "option --timeout wants seconds above 0 and up to 999999999.999, with "
                           "at most three decimals, not 'soon'"},
        {"--timeout 0.0001", "option --timeout wants seconds above 0 and up to 999999999.999, with "
                             "at most three decimals, not '0.0001'"},
        {"--timeout 0", "option --timeout wants seconds above 0 and up to 999999999.999, with at "
                        "most three decimals, "
                        "not '0'"},
        {"--paced --terminal-speed fast", "option --terminal-speed wants characters per second, a "
                                          "whole number from 0 to 999999999, not 'fast'"},
        {"--terminal-speed 100", "option --terminal-speed applies only with --paced"},
        {"--until ''", "option --until needs a text that is not empty"},
        {"--until", "option --until needs a value"},
        {"--paced --terminal-speed 1000000000",
         "option --terminal-speed wants characters per second, a whole number from 0 to "
         "999999999, not '1000000000'"},
        {"--timeout 1000000000", "option --timeout wants seconds above 0 and up to "
                                 "999999999.999, with at most three decimals, not '1000000000'"},
        {"--real-speed", "option --real-speed applies only with --paced"},
        {"--after ''", "option --after needs a text that is not empty"},
        {"--type image.txt --after '?'", "option --after needs a --type after it"},
        {"-- --help", "unexpected argument '--help'"},
        {"--turbo", "unknown option '--turbo'"},
        {"image.txt", "unexpected argument 'image.txt'"},
    };
    for (const BadCase& c : cases) {
        const Outcome r = run(c.arguments, "true | ");
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_EQ(r.error, std::string("tesk: ") + c.message + " (try 'tesk --headless --help')\n")
            << c.arguments;
        EXPECT_EQ(r.output, "") << c.arguments << ": nothing ran";
    }
}

TEST_F(Headless, TheReadmeExampleRuns) {
    // The first sh block of the README's section on scripts, as it stands.
    const std::string readme = readFile(std::string(TESK_SOURCE_DIR) + "/README.md");
    const std::size_t section = readme.find("\n## Running Apple 1 programs from scripts\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t start = readme.find("```sh\n", section);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("\n```\n", start);
    ASSERT_NE(end, std::string::npos);
    write("example.sh", readme.substr(start + 6, end + 1 - (start + 6)));
    const CommandResult result = runCommand("TESK=" + tesk + " sh example.sh >out.txt", dir.path());
    EXPECT_EQ(result.status, 0) << result.standardError << readFile(dir.file("out.txt"));
    EXPECT_EQ(readFile(dir.file("out.txt")), "digits: ok\n");
}

TEST_F(Headless, HelpNamesEveryOption) {
    const Outcome r = run("--help --load missing.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "");
    for (const char* option :
         {"--load FILE", "--load FILE@ADDR", "--type FILE", "--screen", "--until TEXT",
          "--max-instructions N", "--max-cycles N", "--timeout SECONDS", "--idle N", "--paced",
          "--terminal-speed N", "--after TEXT", "--real-speed", "-h, --help"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;

    // Tesk's own help points to the mode.
    const CommandResult tesksHelp = runCommand(tesk + " --help >help.txt", dir.path());
    EXPECT_EQ(tesksHelp.status, 0);
    EXPECT_NE(readFile(dir.file("help.txt")).find("tesk --headless --help"), std::string::npos);
}

} // namespace
} // namespace tesk::test
