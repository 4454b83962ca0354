// The debugger's options on tesk --headless, run as a script runs it: a break ends the run with
// status 9 and the registers on standard error, the trace has a line for every instruction run
// and its first lines read as written out here by hand, and bad symbol and trace files end the
// run with status 2 before it starts. A trace whose writes fail stops alone. With the cassette
// card plugged in, its ROM's names come too.
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tesk::test {
namespace {

const std::string tesk = "'" + std::string(TESK_BINARY_DIR) + "/tesk'";

struct Outcome {
    int status;
    std::string output;
    std::string error;
};

// Prints HELLO through the monitor's ECHO and returns to GETLINE:
//   0300 LDX #0; 0302 LDA 0310,X; BEQ 030D; JSR ECHO; INX; BNE 0302; 030D JMP GETLINE
const std::vector<std::uint8_t> hello = {0xA2, 0x00, 0xBD, 0x10, 0x03, 0xF0, 0x06, 0x20,
                                         0xEF, 0xFF, 0xE8, 0xD0, 0xF5, 0x4C, 0x1F, 0xFF,
                                         0xC8, 0xC5, 0xCC, 0xCC, 0xCF, 0x00};

class HeadlessDebug : public testing::Test {
  protected:
    void SetUp() override {
        copyRoms(dir.path());
        for (const char* labels : {"monitor.lbl", "aci.lbl"})
            std::filesystem::copy_file(std::string(TESK_SOURCE_DIR) + "/rom/" + labels,
                                       dir.file(std::string("rom/") + labels));
        writeFile(dir.file("hello.bin"), hello);
        writeFile(dir.file("hello.lbl"), "al 000300 .hello\nal 000302 .next\nal 000310 .text\n");
        writeFile(dir.file("run.txt"), "300R\n");
    }
    Outcome run(const std::string& arguments, const std::string& before = "") {
        const CommandResult result =
            runCommand(before + tesk + " --headless " + arguments + " >out.txt", dir.path());
        return {result.status, readFile(dir.file("out.txt")), result.standardError};
    }
    std::vector<std::string> lines(const std::string& name) {
        std::istringstream in(readFile(dir.file(name)));
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }
    TempDir dir{false};
};

TEST_F(HeadlessDebug, BreakByNameStopsWithStatusNine) {
    const Outcome r = run("--load hello.bin@300 --type run.txt --symbols hello.lbl --break next+5 "
                          "--max-instructions 100000");
    EXPECT_EQ(r.status, 9) << r.error;
    // The fifth byte past next is the JSR ECHO: the run stops before it, with only the monitor's
    // echo of the typed line printed.
    EXPECT_EQ(r.output, "\\\n300R\n\n0300: A2");
    std::istringstream error(r.error);
    std::string first, registers, instruction;
    std::getline(error, first);
    std::getline(error, registers);
    std::getline(error, instruction);
    EXPECT_EQ(first, "tesk: breakpoint 1 at next+05 ($0307)");
    EXPECT_EQ(registers.substr(0, 33), "PC=0307 A=C8 X=00 Y=04 S=FF P=A5 ") << registers;
    EXPECT_NE(registers.find(" cycles="), std::string::npos);
    EXPECT_EQ(instruction, "0307  20 EF FF  JSR ECHO");
}

TEST_F(HeadlessDebug, BreakInTheMonitorAndBreakAtStart) {
    Outcome r = run("--break ECHO --max-instructions 100000");
    EXPECT_EQ(r.status, 9) << r.error;
    EXPECT_EQ(r.error.substr(0, r.error.find('\n')), "tesk: breakpoint 1 at ECHO ($FFEF)");
    r = run("--break-at-start");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.error, "tesk: stopped at the start, at RESET ($FF00)\n"
                       "PC=FF00 A=00 X=00 Y=00 S=FF P=24 nv-bdIzc cycles=0\n"
                       "RESET:\n"
                       "FF00  D8        CLD\n");
    EXPECT_EQ(r.output, "");
}

TEST_F(HeadlessDebug, TraceHasALinePerInstructionAndReadsAsExpected) {
    const Outcome r = run("--load hello.bin@300 --type run.txt --symbols hello.lbl --trace t.txt "
                          "--max-instructions 4321");
    EXPECT_EQ(r.status, 4) << r.error;
    const auto trace = lines("t.txt");
    EXPECT_EQ(trace.size(), 4321u);
    // The monitor's start, cycle by cycle on the data sheet: CLD 2, LDA # 2, STA abs 4.
    const std::vector<std::string> expected = {
        "         0  FF00  D8        CLD                           A=00 X=00 Y=00 S=FF P=24",
        "         2  FF01  A9 9B     LDA #$9B                      A=00 X=00 Y=00 S=FF P=24",
        "         4  FF03  8D 11 D0  STA KBDCR                     A=9B X=00 Y=00 S=FF P=A4",
        "         8  FF06  8D 13 D0  STA DSPCR                     A=9B X=00 Y=00 S=FF P=A4",
    };
    ASSERT_GE(trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(trace[i], expected[i]);
    // The program itself shows with its names.
    const auto jsr = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.find("  0307  20 EF FF  JSR ECHO") != std::string::npos;
    });
    EXPECT_NE(jsr, trace.end());
}

TEST_F(HeadlessDebug, TheCassetteRomsNamesComeWithTheCard) {
    // The ROM asked for a read waits on a tape that never comes, in HALFCYCLE.
    writeFile(dir.file("read.txt"), "C100R\n300.301R\n");
    const std::string first = "tesk: breakpoint 1 at READBLOCK+02 ($C166)\n";
    for (const char* card : {"--cassette", "--record out.wav"}) {
        SCOPED_TRACE(card);
        const Outcome r = run(std::string(card) +
                              " --type read.txt --break READBLOCK+2 --max-instructions 100000");
        EXPECT_EQ(r.status, 9) << r.error;
        EXPECT_TRUE(r.error.starts_with(first)) << r.error;
        EXPECT_NE(r.error.find("\nC166  20 E5 C1  JSR HALFCYCLE\n"), std::string::npos) << r.error;
    }
    // A snapshot of the machine with the card brings the card, and so the names.
    ASSERT_EQ(run("--cassette --max-cycles 100 --save-snapshot card.snap").status, 5);
    Outcome r = run("--snapshot card.snap --type read.txt --break READBLOCK+2 "
                    "--max-instructions 100000");
    EXPECT_EQ(r.status, 9) << r.error;
    EXPECT_TRUE(r.error.starts_with(first)) << r.error;
    // Without the card C100 is memory, and the names are not there to mislead.
    r = run("--break READBLOCK");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.error,
              "tesk: option --break: unknown name 'READBLOCK' (try 'tesk --headless --help')\n");

    // The window's command line the same: with the card it gets past the names to the display.
    const std::string window = "env -u SDL_VIDEODRIVER DISPLAY= " + tesk;
    CommandResult w = runCommand(window + " --cassette --break READBLOCK", dir.path());
    EXPECT_EQ(w.status, 1) << w.standardError;
    EXPECT_TRUE(w.standardError.starts_with("Could not initialize SDL")) << w.standardError;
    w = runCommand(window + " --break READBLOCK", dir.path());
    EXPECT_EQ(w.status, 2) << w.standardError;
    EXPECT_EQ(w.standardError,
              "tesk: option --break: unknown name 'READBLOCK' (try 'tesk --help')\n");
}

TEST_F(HeadlessDebug, TraceCountsTheInstructionsBeforeABreak) {
    Outcome r = run("--trace all.txt --max-instructions 2000");
    ASSERT_EQ(r.status, 4);
    r = run("--trace some.txt --break GETLINE --max-instructions 2000");
    ASSERT_EQ(r.status, 9);
    const auto all = lines("all.txt"), some = lines("some.txt");
    ASSERT_EQ(all.size(), 2000u);
    ASSERT_LT(some.size(), all.size());
    // The break comes before GETLINE's first instruction, which the trace therefore never shows.
    EXPECT_NE(all[some.size()].find("  FF1F  "), std::string::npos) << all[some.size()];
    for (std::size_t i = 0; i < some.size(); ++i)
        ASSERT_EQ(some[i], all[i]);
}

TEST_F(HeadlessDebug, FailingTraceWritesStopTheTraceOnly) {
    // A file size limit makes the writes fail once the trace passes it.
    const Outcome r =
        run("--trace t.txt --max-instructions 300000", "ulimit -f 64; trap '' XFSZ; ");
    EXPECT_EQ(r.status, 4) << "the machine went on to the instruction cap";
    EXPECT_EQ(r.error, "tesk: the trace to 't.txt' stopped: File too large\n"
                       "tesk: stopped: 300000 instructions run (--max-instructions)\n");
}

TEST_F(HeadlessDebug, BadFilesAndNamesEndTheRunBeforeItStarts) {
    writeFile(dir.file("bad.lbl"), "al 000300 .fine\nal 0003G0 .oops\n");
    std::filesystem::create_directory(dir.file("folder"));
    const std::pair<std::string, std::string> cases[] = {
        {"--symbols bad.lbl",
         "tesk: symbol file bad.lbl:2: the value is not hex (try 'tesk --headless --help')\n"},
        {"--symbols none.lbl",
         "tesk: symbol file none.lbl: cannot be read (try 'tesk --headless --help')\n"},
        {"--trace folder",
         "tesk: the trace file 'folder' cannot be created (try 'tesk --headless --help')\n"},
        {"--break nowhere",
         "tesk: option --break: unknown name 'nowhere' (try 'tesk --headless --help')\n"},
        {"--break", "tesk: option --break needs a value (try 'tesk --headless --help')\n"},
        {"--break 12345", "tesk: option --break: address '12345' is out of range (0000-FFFF) "
                          "(try 'tesk --headless --help')\n"},
    };
    for (const auto& [arguments, error] : cases) {
        const Outcome r = run("--max-instructions 10 " + arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.error, error);
        EXPECT_EQ(r.output, "");
    }
    // The window's command line reads them the same way, before anything starts.
    const CommandResult window = runCommand(tesk + " --symbols bad.lbl", dir.path());
    EXPECT_EQ(window.status, 2);
    EXPECT_EQ(window.standardError,
              "tesk: symbol file bad.lbl:2: the value is not hex (try 'tesk --help')\n");
    EXPECT_FALSE(fileExists(dir.file("tesk.cfg")));
}

} // namespace
} // namespace tesk::test
