// tesk-run, run as a program on small images written here.
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

const std::string runner = std::string(TESK_BINARY_DIR) + "/tools/runner/tesk-run";

struct RunResult {
    int status;
    std::string output;
    std::string error;
};

RunResult runTool(const TempDir& dir, const std::string& arguments) {
    const CommandResult result =
        runCommand("'" + runner + "' " + arguments + " >out.txt", dir.path());
    return {result.status, readFile(dir.file("out.txt")), result.standardError};
}

// A second stop for runs that should end by looping on themselves: should the loop go unseen,
// the cap ends the run within a second, with status 4.
const std::string backstop = " --max-instructions 100000000";

// Everything before " seconds=", the part of the line that does not depend on the host.
std::string registersAndCounts(const std::string& line) {
    return line.substr(0, line.find(" seconds="));
}

// Sums 1..10 in A, counting X down, then stores it and loops on itself:
//   0300 LDA #0; LDX #10; loop: STX $10; CLC; ADC $10; DEX; BNE loop; STA $0400; JMP *
const std::vector<std::uint8_t> sumProgram = {0xA9, 0x00, 0xA2, 0x0A, 0x86, 0x10, 0x18, 0x65, 0x10,
                                              0xCA, 0xD0, 0xF8, 0x8D, 0x00, 0x04, 0x4C, 0x0F, 0x03};

TEST(Runner, RunsToASelfLoopAndReportsTheRegisters) {
    TempDir dir;
    writeFile(dir.file("sum.bin"), sumProgram);
    const RunResult run = runTool(dir, "sum.bin --load 0x300 --pc 300" + backstop);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    // 2 loads + 10 loops of 5 + STA + JMP = 54 instructions. Data-sheet cycles: 2 + 2, 10
    // loops of 3 + 2 + 3 + 2 + 3 less 1 for the last BNE, not taken, then 4 + 3: 140. DEX left
    // Z set; I is set by the reset.
    EXPECT_EQ(registersAndCounts(run.output),
              "PC=030F A=37 X=00 Y=00 S=FF P=26 instructions=54 cycles=140");
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line";
    EXPECT_NE(run.output.find(" minst/s="), std::string::npos);
    EXPECT_EQ(run.output.back(), '\n');
}

TEST(Runner, StartsFromTheResetVectorOfAFullImage) {
    TempDir dir;
    std::vector<std::uint8_t> image(0x10000, 0);
    image[0xFFFC] = 0x00;
    image[0xFFFD] = 0x80;
    // 8000 LDA $D010; JMP *. The image's byte at D010 goes into the array, not into KBD, so
    // the program reads the PIA's untouched KBD.
    const std::vector<std::uint8_t> code = {0xAD, 0x10, 0xD0, 0x4C, 0x03, 0x80};
    std::copy(code.begin(), code.end(), image.begin() + 0x8000);
    image[0xD010] = 0x5A;
    writeFile(dir.file("full.bin"), image);
    const RunResult run = runTool(dir, "full.bin" + backstop);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(registersAndCounts(run.output),
              "PC=8003 A=00 X=00 Y=00 S=FF P=26 instructions=2 cycles=7");
}

TEST(Runner, StopsAtTheCap) {
    TempDir dir;
    // 0000 INX; JMP 0000: never a self-loop.
    writeFile(dir.file("count.bin"), std::vector<std::uint8_t>{0xE8, 0x4C, 0x00, 0x00});
    const RunResult run = runTool(dir, "count.bin --pc 0 --max-instructions 1001");
    EXPECT_EQ(run.status, 4) << run.error;
    // 501 INX of 2 cycles and 500 JMP of 3.
    EXPECT_EQ(registersAndCounts(run.output),
              "PC=0001 A=00 X=F5 Y=00 S=FF P=A4 instructions=1001 cycles=2502");
}

TEST(Runner, HaltingOpcodeCountsAsASelfLoop) {
    TempDir dir;
    writeFile(dir.file("halt.bin"), std::vector<std::uint8_t>{0xEA, 0x02});
    const RunResult run = runTool(dir, "halt.bin --load 1000 --pc 0X1000" + backstop);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(registersAndCounts(run.output),
              "PC=1001 A=00 X=00 Y=00 S=FF P=24 instructions=2 cycles=4");
}

TEST(Runner, BadInputGivesOneErrorLine) {
    TempDir dir;
    writeFile(dir.file("small.bin"), std::vector<std::uint8_t>{0xEA, 0xEA});
    writeFile(dir.file("full.bin"), std::vector<std::uint8_t>(0x10000, 0xEA));
    const struct {
        const char* arguments;
        const char* mentions;
    } cases[] = {
        {"", "no image"},
        {"missing.bin", "missing.bin"},
        {".", "directory"},
        {"full.bin --load 1", "does not fit"},
        {"small.bin --load FFFF", "does not fit"},
        {"small.bin --load 10000", "bad address"},
        {"small.bin --load 12G4", "bad address"},
        {"small.bin --pc 0x", "bad address"},
        {"small.bin --pc -1", "bad address"},
        {"small.bin --pc", "needs a value"},
        {"small.bin --max-instructions 0", "bad instruction count"},
        {"small.bin --max-instructions 12x", "bad instruction count"},
        {"small.bin --max-instructions 99999999999999999999", "bad instruction count"},
        {"small.bin --speed 3", "unknown option"},
        {"small.bin other.bin", "more than one image"},
        {"-- small.bin --pc", "more than one image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = runTool(dir, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.error.find(c.mentions), std::string::npos) << run.error;
        EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << "one line: " << run.error;
    }
}

TEST(Runner, ImageThatEndsAtTheTopFits) {
    TempDir dir;
    // FFFC: reset vector 0200, IRQ/BRK vector 0000. Memory elsewhere is zero, so the BRK at
    // 0200 goes to 0000, whose BRK goes to 0000 again. A BRK is no loop on itself (it pushes
    // every time), so the cap ends it.
    writeFile(dir.file("top.bin"), std::vector<std::uint8_t>{0x00, 0x02, 0x00, 0x00});
    const RunResult run = runTool(dir, "top.bin --load FFFC --max-instructions 3");
    EXPECT_EQ(run.status, 4) << run.error;
    EXPECT_EQ(registersAndCounts(run.output),
              "PC=0000 A=00 X=00 Y=00 S=F6 P=34 instructions=3 cycles=21");
}

// An RTS that returns to its own address goes on: only a JMP or a taken branch to itself, or a
// halting opcode, is a loop on itself.
TEST(Runner, AReturnToItsOwnAddressIsNoLoop) {
    TempDir dir;
    // The two pushed return addresses make the RTS at 0310 return first to 0310 itself, then
    // to 0313:
    //   0300 LDA #$03; PHA; LDA #$12; PHA    ; return address 0313 - 1
    //   0306 LDA #$03; PHA; LDA #$0F; PHA    ; return address 0310 - 1
    //   030C NOP; NOP; NOP; NOP               ; padding to 0310
    //   0310 RTS; 0311 BRK; 0312 BRK; 0313 JMP 0313
    const std::vector<std::uint8_t> program = {0xA9, 0x03, 0x48, 0xA9, 0x12, 0x48, 0xA9, 0x03,
                                               0x48, 0xA9, 0x0F, 0x48, 0xEA, 0xEA, 0xEA, 0xEA,
                                               0x60, 0x00, 0x00, 0x4C, 0x13, 0x03};
    writeFile(dir.file("rts.bin"), program);
    const RunResult run = runTool(dir, "rts.bin --load 300 --pc 300 --max-instructions 100");
    EXPECT_EQ(run.status, 0) << run.error;
    // 8 + 4 NOPs + 2 RTS + JMP = 15 instructions.
    EXPECT_EQ(registersAndCounts(run.output).substr(0, 8), "PC=0313 ");
    EXPECT_NE(run.output.find(" instructions=15 "), std::string::npos) << run.output;
}

TEST(Runner, HelpAndVersion) {
    TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        const RunResult run = runTool(dir, std::string(option) + " missing.bin");
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.error, "") << option;
        EXPECT_EQ(run.output.rfind("Usage: tesk-run IMAGE", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("--max-instructions N"), std::string::npos);
    }
    const RunResult version = runTool(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tesk-run " TESK_VERSION "\n");
}

} // namespace
} // namespace tesk::test
