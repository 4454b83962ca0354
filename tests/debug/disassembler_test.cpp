// The disassembler against cc65's da65, the reference: every documented opcode in every mode,
// and a few KiB of random bytes, must give the same mnemonic, operand and length. da65 runs
// with an info file that marks the whole input as code, so that it decodes linearly as ours
// does; both sides' text is brought to one form (lower case, Lxxxx labels as $xxxx, the a:
// prefix dropped, hex values without leading zeros) before comparing.
#include "cpu/instruction_set.h"
#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "machine/memory.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <regex>
#include <sstream>

namespace tesk::test {
namespace {

class DisassemblerTest : public StartUpTest {};

struct ReferenceLine {
    std::string text; // normalised
    int length = 0;
};

// Lower case, Lxxxx as $xxxx, no a: prefix, every hex number without leading zeros, single
// spaces.
std::string normalise(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text = std::regex_replace(text, std::regex("\\bl([0-9a-f]{4})\\b"), "$$$1");
    text = std::regex_replace(text, std::regex("a:"), "");
    text = std::regex_replace(text, std::regex("\\$0+([0-9a-f])"), "$$$1");
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// da65's view of bytes placed at start, by address.
std::map<unsigned, ReferenceLine> runDa65(const std::vector<std::uint8_t>& bytes, unsigned start) {
    const TempDir dir(false);
    writeFile(dir.file("t.bin"), bytes);
    char info[256];
    std::snprintf(info, sizeof info,
                  "GLOBAL { INPUTNAME \"t.bin\"; OUTPUTNAME \"t.s\"; STARTADDR $%04X; CPU "
                  "\"6502\"; COMMENTS 4; };\nRANGE { START $%04X; END $%04X; TYPE Code; };\n",
                  start, start, static_cast<unsigned>(start + bytes.size() - 1));
    writeFile(dir.file("t.info"), info);
    const CommandResult result =
        runCommand(std::string("'") + TESK_DA65 + "' -i t.info", dir.path());
    EXPECT_EQ(result.status, 0) << result.standardError;
    std::map<unsigned, ReferenceLine> lines;
    std::istringstream output(readFile(dir.file("t.s")));
    std::string line;
    // "        lda     #$01                            ; 1000 A9 01                    .."
    const std::regex withComment(
        "^(?:L[0-9A-F]{4}:)?\\s+([^;]*?)\\s*; ([0-9A-F]{4})((?: [0-9A-F]{2})+)\\s");
    while (std::getline(output, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, withComment)) continue;
        ReferenceLine reference;
        reference.text = normalise(match[1]);
        reference.length = static_cast<int>(match[3].length() / 3);
        lines[static_cast<unsigned>(std::stoul(match[2], nullptr, 16))] = reference;
    }
    return lines;
}

// The three undocumented values that run as documented instructions; da65 shows them as data.
bool runsAsDocumented(Byte opcode) {
    return opcode == 0x0B || opcode == 0x2B || opcode == 0xEB;
}

TEST_F(DisassemblerTest, EveryDocumentedOpcodeReadsAsDa65WritesIt) {
    if (std::string(TESK_DA65).empty()) GTEST_SKIP() << "da65 is not installed";
    // Each opcode in a cell of three bytes, its operand bytes 0x34 0x12 (a relative branch goes
    // forward) and no-operation fill, so that da65 comes back in step at every cell.
    std::vector<std::uint8_t> bytes;
    std::vector<Byte> opcodes;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const Cell cell = instructionCell(static_cast<Byte>(opcode));
        if (isFixedAction(cell.operation) || runsAsDocumented(static_cast<Byte>(opcode))) continue;
        opcodes.push_back(static_cast<Byte>(opcode));
        const int length = opcodeInfo(static_cast<Byte>(opcode)).length;
        bytes.push_back(static_cast<std::uint8_t>(opcode));
        bytes.push_back(length >= 2 ? 0x34 : 0xEA);
        bytes.push_back(length == 3 ? 0x12 : 0xEA);
    }
    ASSERT_EQ(opcodes.size(), 151u);
    constexpr unsigned start = 0x3000;
    const auto reference = runDa65(bytes, start);
    for (std::size_t i = 0; i < opcodes.size(); ++i) {
        const auto address = static_cast<Address>(start + 3 * i);
        const DisassembledLine ours =
            disassembleBytes(address, {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]}, false);
        const auto theirs = reference.find(address);
        ASSERT_NE(theirs, reference.end()) << "da65 wrote no line at " << address;
        EXPECT_EQ(normalise(ours.text), theirs->second.text)
            << "opcode " << std::hex << int{opcodes[i]};
        EXPECT_EQ(ours.length, theirs->second.length) << "opcode " << std::hex << int{opcodes[i]};
        EXPECT_TRUE(opcodeInfo(opcodes[i]).documented);
    }
}

TEST_F(DisassemblerTest, RandomBytesReadAsDa65ReadsThem) {
    if (std::string(TESK_DA65).empty()) GTEST_SKIP() << "da65 is not installed";
    std::mt19937 random(0x6502);
    std::vector<std::uint8_t> bytes(4096);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    constexpr unsigned start = 0x4000;
    const auto reference = runDa65(bytes, start);
    ASSERT_GT(reference.size(), 1000u);
    int compared = 0;
    for (const auto& [address, theirs] : reference) {
        std::array<Byte, 3> window{};
        for (unsigned i = 0; i < 3; ++i)
            window[i] = address - start + i < bytes.size() ? bytes[address - start + i] : 0;
        const DisassembledLine ours =
            disassembleBytes(static_cast<Address>(address), window, false);
        const bool cutOff = address - start + ours.length > bytes.size();
        if (theirs.text.starts_with(".byte")) {
            // Data to da65: an undocumented value, or an instruction the file's end cuts off.
            EXPECT_TRUE(!opcodeInfo(window[0]).documented || runsAsDocumented(window[0]) || cutOff)
                << "at " << std::hex << address << ": da65 " << theirs.text << ", ours "
                << ours.text;
            if (!opcodeInfo(window[0]).documented) {
                EXPECT_EQ(normalise(ours.text), theirs.text);
            }
            continue;
        }
        EXPECT_EQ(normalise(ours.text), theirs.text) << "at " << std::hex << address;
        EXPECT_EQ(ours.length, theirs.length) << "at " << std::hex << address;
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

// The line form, symbols in operands and label lines, with a table of cases.
TEST_F(DisassemblerTest, LinesShowBytesOperandsAndNames) {
    ASSERT_FALSE(loadSymbolText("al 00FFEF .ECHO\nal 000280 .start\nal 000030 .ptr\n", "t.lbl"));
    struct Case {
        Address address;
        std::array<Byte, 3> bytes;
        const char* line;
    };
    const Case cases[] = {
        {0x0280, {0xA9, 0x8D, 0}, "0280  A9 8D     LDA #$8D"},
        {0x0282, {0x20, 0xEF, 0xFF}, "0282  20 EF FF  JSR ECHO"},
        {0x0285, {0xD0, 0xF9, 0}, "0285  D0 F9     BNE start"},
        {0x0287, {0xD0, 0x02, 0}, "0287  D0 02     BNE $028B"},
        {0x0289, {0xB1, 0x30, 0}, "0289  B1 30     LDA (ptr),Y"},
        {0x028B, {0x0A, 0, 0}, "028B  0A        ASL A"},
        {0x028C, {0x02, 0, 0}, "028C  02        .byte $02"},
        {0x028D, {0x00, 0x10, 0}, "028D  00        BRK"},
        {0x028E, {0xAD, 0x10, 0x00}, "028E  AD 10 00  LDA $0010"},
        {0x0291, {0x6C, 0x80, 0x02}, "0291  6C 80 02  JMP (start)"},
        {0x0294, {0x0B, 0x7F, 0}, "0294  0B 7F     AND #$7F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLine(disassembleBytes(c.address, c.bytes)), c.line);
    EXPECT_EQ(formatLabel(disassembleBytes(0x0280, {0xEA, 0, 0})), "start:");
    EXPECT_EQ(formatLabel(disassembleBytes(0x0281, {0xEA, 0, 0})), "");
    EXPECT_EQ(disassembleBytes(0x0282, {0x20, 0xEF, 0xFF}).target, 0xFFEF);
    EXPECT_FALSE(disassembleBytes(0x0280, {0xA9, 0x8D, 0}).target);
}

// Scrolling upwards lands on the address asked for, on whole instructions.
TEST_F(DisassemblerTest, InstructionsBeforeAnAddressEndRightThere) {
    const std::vector<Byte> code = {0xA2, 0x00, 0xBD, 0x00, 0x03, 0x20,
                                    0xEF, 0xFF, 0xE8, 0xD0, 0xF7, 0x60};
    for (std::size_t i = 0; i < code.size(); ++i)
        pokeMemory(static_cast<Address>(0x0300 + i), code[i]);
    const auto lines = disassembleBefore(0x030B, 4, false);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].address, 0x0302);
    EXPECT_EQ(lines[3].address, 0x0309);
    EXPECT_EQ(lines[3].text, "BNE $0302");
    const auto forward = disassembleFrom(0x0300, 3, false);
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward[2].address, 0x0305);
    EXPECT_EQ(forward[2].text, "JSR $FFEF");
}

} // namespace
} // namespace tesk::test
