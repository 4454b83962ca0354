// trueCycles against the NMOS 6502 data sheet's cycle table, opcode by opcode: every documented
// instruction in every addressing mode, with the page-crossing variants of the indexed reads
// (and the indexed writes, which take no extra cycle), the three cases of each branch, and the
// interrupt entries. The figures are typed in below as the data sheet lists them, instruction by
// instruction; nothing comes from the processor's own tables.
#include "cpu_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

enum class Mode { imp, imm, zp, zpx, zpy, abs, absx, absy, indx, indy, jmpAbs, jmpInd };

struct Form {
    Mode mode;
    int opcode;
    int cycles;
    bool plusPage = false; // '*' in the data sheet: one more when the index crosses a page
};

struct Instruction {
    const char* name;
    std::vector<Form> forms;
};

using enum Mode;
constexpr bool star = true;

// clang-format off
const Instruction dataSheet[] = {
    {"ADC", {{imm, 0x69, 2}, {zp, 0x65, 3}, {zpx, 0x75, 4}, {abs, 0x6D, 4}, {absx, 0x7D, 4, star}, {absy, 0x79, 4, star}, {indx, 0x61, 6}, {indy, 0x71, 5, star}}},
    {"AND", {{imm, 0x29, 2}, {zp, 0x25, 3}, {zpx, 0x35, 4}, {abs, 0x2D, 4}, {absx, 0x3D, 4, star}, {absy, 0x39, 4, star}, {indx, 0x21, 6}, {indy, 0x31, 5, star}}},
    {"ASL", {{imp, 0x0A, 2}, {zp, 0x06, 5}, {zpx, 0x16, 6}, {abs, 0x0E, 6}, {absx, 0x1E, 7}}},
    {"BIT", {{zp, 0x24, 3}, {abs, 0x2C, 4}}},
    {"BRK", {{imp, 0x00, 7}}},
    {"CLC", {{imp, 0x18, 2}}},
    {"CLD", {{imp, 0xD8, 2}}},
    {"CLI", {{imp, 0x58, 2}}},
    {"CLV", {{imp, 0xB8, 2}}},
    {"CMP", {{imm, 0xC9, 2}, {zp, 0xC5, 3}, {zpx, 0xD5, 4}, {abs, 0xCD, 4}, {absx, 0xDD, 4, star}, {absy, 0xD9, 4, star}, {indx, 0xC1, 6}, {indy, 0xD1, 5, star}}},
    {"CPX", {{imm, 0xE0, 2}, {zp, 0xE4, 3}, {abs, 0xEC, 4}}},
    {"CPY", {{imm, 0xC0, 2}, {zp, 0xC4, 3}, {abs, 0xCC, 4}}},
    {"DEC", {{zp, 0xC6, 5}, {zpx, 0xD6, 6}, {abs, 0xCE, 6}, {absx, 0xDE, 7}}},
    {"DEX", {{imp, 0xCA, 2}}},
    {"DEY", {{imp, 0x88, 2}}},
    {"EOR", {{imm, 0x49, 2}, {zp, 0x45, 3}, {zpx, 0x55, 4}, {abs, 0x4D, 4}, {absx, 0x5D, 4, star}, {absy, 0x59, 4, star}, {indx, 0x41, 6}, {indy, 0x51, 5, star}}},
    {"INC", {{zp, 0xE6, 5}, {zpx, 0xF6, 6}, {abs, 0xEE, 6}, {absx, 0xFE, 7}}},
    {"INX", {{imp, 0xE8, 2}}},
    {"INY", {{imp, 0xC8, 2}}},
    {"JMP", {{jmpAbs, 0x4C, 3}, {jmpInd, 0x6C, 5}}},
    {"JSR", {{jmpAbs, 0x20, 6}}},
    {"LDA", {{imm, 0xA9, 2}, {zp, 0xA5, 3}, {zpx, 0xB5, 4}, {abs, 0xAD, 4}, {absx, 0xBD, 4, star}, {absy, 0xB9, 4, star}, {indx, 0xA1, 6}, {indy, 0xB1, 5, star}}},
    {"LDX", {{imm, 0xA2, 2}, {zp, 0xA6, 3}, {zpy, 0xB6, 4}, {abs, 0xAE, 4}, {absy, 0xBE, 4, star}}},
    {"LDY", {{imm, 0xA0, 2}, {zp, 0xA4, 3}, {zpx, 0xB4, 4}, {abs, 0xAC, 4}, {absx, 0xBC, 4, star}}},
    {"LSR", {{imp, 0x4A, 2}, {zp, 0x46, 5}, {zpx, 0x56, 6}, {abs, 0x4E, 6}, {absx, 0x5E, 7}}},
    {"NOP", {{imp, 0xEA, 2}}},
    {"ORA", {{imm, 0x09, 2}, {zp, 0x05, 3}, {zpx, 0x15, 4}, {abs, 0x0D, 4}, {absx, 0x1D, 4, star}, {absy, 0x19, 4, star}, {indx, 0x01, 6}, {indy, 0x11, 5, star}}},
    {"PHA", {{imp, 0x48, 3}}},
    {"PHP", {{imp, 0x08, 3}}},
    {"PLA", {{imp, 0x68, 4}}},
    {"PLP", {{imp, 0x28, 4}}},
    {"ROL", {{imp, 0x2A, 2}, {zp, 0x26, 5}, {zpx, 0x36, 6}, {abs, 0x2E, 6}, {absx, 0x3E, 7}}},
    {"ROR", {{imp, 0x6A, 2}, {zp, 0x66, 5}, {zpx, 0x76, 6}, {abs, 0x6E, 6}, {absx, 0x7E, 7}}},
    {"RTI", {{imp, 0x40, 6}}},
    {"RTS", {{imp, 0x60, 6}}},
    {"SBC", {{imm, 0xE9, 2}, {zp, 0xE5, 3}, {zpx, 0xF5, 4}, {abs, 0xED, 4}, {absx, 0xFD, 4, star}, {absy, 0xF9, 4, star}, {indx, 0xE1, 6}, {indy, 0xF1, 5, star}}},
    {"SEC", {{imp, 0x38, 2}}},
    {"SED", {{imp, 0xF8, 2}}},
    {"SEI", {{imp, 0x78, 2}}},
    {"STA", {{zp, 0x85, 3}, {zpx, 0x95, 4}, {abs, 0x8D, 4}, {absx, 0x9D, 5}, {absy, 0x99, 5}, {indx, 0x81, 6}, {indy, 0x91, 6}}},
    {"STX", {{zp, 0x86, 3}, {zpy, 0x96, 4}, {abs, 0x8E, 4}}},
    {"STY", {{zp, 0x84, 3}, {zpx, 0x94, 4}, {abs, 0x8C, 4}}},
    {"TAX", {{imp, 0xAA, 2}}},
    {"TAY", {{imp, 0xA8, 2}}},
    {"TSX", {{imp, 0xBA, 2}}},
    {"TXA", {{imp, 0x8A, 2}}},
    {"TXS", {{imp, 0x9A, 2}}},
    {"TYA", {{imp, 0x98, 2}}},
};
// clang-format on

// The eight branches with the flag each one tests and the value it is taken on.
struct Branch {
    const char* name;
    int opcode;
    Byte flag;
    bool takenWhenSet;
};
const Branch branches[] = {
    {"BPL", 0x10, N, false}, {"BMI", 0x30, N, true},  {"BVC", 0x50, V, false},
    {"BVS", 0x70, V, true},  {"BCC", 0x90, C, false}, {"BCS", 0xB0, C, true},
    {"BNE", 0xD0, Z, false}, {"BEQ", 0xF0, Z, true},
};

class CycleTable : public CpuTest {
  protected:
    // The instruction's bytes: an operand of 0x10 in zero page, whose pointer (at 0x10 and,
    // indexed by X, wherever it lands) holds 0x1280; an absolute operand of 0x1280. Indexed by
    // 0 that stays on page 0x12, indexed by 0xFF it ends on page 0x13.
    static std::vector<Byte> bytesOf(const Form& form) {
        const auto op = static_cast<Byte>(form.opcode);
        switch (form.mode) {
        case imp:
            return {op};
        case imm:
        case zp:
        case zpx:
        case zpy:
        case indx:
        case indy:
            return {op, 0x10};
        case abs:
        case absx:
        case absy:
            return {op, 0x80, 0x12};
        case jmpAbs:
            return {op, 0x00, 0x04};
        case jmpInd:
            return {op, 0x20, 0x00};
        }
        return {op};
    }

    // The data-sheet cycles that one run of the instruction added to trueCycles.
    static std::uint64_t cyclesOf(const Form& form, Byte index) {
        X = Y = index;
        place(0x0010, {0x80, 0x12});                          // (zp),Y and (zp,X) with X = 0
        place(static_cast<Byte>(0x10 + index), {0x80, 0x12}); // (zp,X) with X = index
        place(0x0020, {0x00, 0x04});                          // JMP (0020)
        const std::uint64_t before = trueCycles;
        place(PC, bytesOf(form));
        cpuStep();
        return trueCycles - before;
    }

    static bool indexed(Mode mode) {
        return mode == zpx || mode == zpy || mode == absx || mode == absy || mode == indx ||
               mode == indy;
    }
};

TEST_F(CycleTable, EveryDocumentedOpcodeTakesItsDataSheetCycles) {
    int forms = 0;
    for (const Instruction& instruction : dataSheet) {
        for (const Form& form : instruction.forms) {
            SCOPED_TRACE(std::string(instruction.name) + " opcode " + std::to_string(form.opcode));
            SetUp();
            EXPECT_EQ(cyclesOf(form, 0), static_cast<std::uint64_t>(form.cycles));
            if (indexed(form.mode)) {
                // Only the starred reads pay for a page crossing; zero page wraps within the
                // page and the indexed writes always take their full count.
                SetUp();
                const bool crosses = form.mode == absx || form.mode == absy || form.mode == indy;
                EXPECT_EQ(cyclesOf(form, 0xFF),
                          static_cast<std::uint64_t>(form.cycles + (crosses && form.plusPage)))
                    << "indexed by FF";
            }
            ++forms;
        }
    }
    EXPECT_EQ(forms + 8, 151) << "the data sheet's 151 opcodes, the eight branches apart";
}

TEST_F(CycleTable, BranchesTakeTwoThreeOrFour) {
    for (const Branch& branch : branches) {
        SCOPED_TRACE(branch.name);
        const auto op = static_cast<Byte>(branch.opcode);
        const auto setFlags = [&](bool taken) {
            P = static_cast<Byte>(U | (taken == branch.takenWhenSet ? branch.flag : 0));
        };
        struct Case {
            const char* name;
            Address at;
            Byte offset;
            bool taken;
            std::uint64_t cycles;
            Address to;
        };
        const Case cases[] = {
            {"not taken", 0x0300, 0x10, false, 2, 0x0302},
            {"taken, same page", 0x0300, 0x10, true, 3, 0x0312},
            {"taken, forward to the next page", 0x03F0, 0x20, true, 4, 0x0412},
            {"taken, back to the page before", 0x0300, 0x80, true, 4, 0x0282},
            // The crossing is counted from the address after the branch, not from the opcode.
            {"taken within the page after the branch", 0x03FE, 0x02, true, 3, 0x0402},
            {"taken back to the branch's own page", 0x03FE, 0xFE, true, 4, 0x03FE},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetUp();
            PC = c.at;
            place(PC, {op, c.offset});
            setFlags(c.taken);
            const std::uint64_t before = trueCycles;
            cpuStep();
            EXPECT_EQ(trueCycles - before, c.cycles);
            EXPECT_EQ(PC, c.to);
        }
    }
}

// The undocumented values, as the NMOS data sheet's timing rules give them for the length this
// machine gives each one: a no-op over an immediate byte takes 2, over a zero-page operand 3,
// over a zero-page,X operand 4, over an absolute operand (indexed or not: the operand is never
// read, so no page is crossed) 4. A one-byte value takes the 2 of an implied instruction, and so
// does a halt each time it runs again. 0x0B, 0x2B and 0xEB are immediate instructions.
struct Undocumented {
    const char* row;
    std::vector<int> opcodes;
    int length; // how far PC moves; 0 for a halt, which stays on its opcode
    int cycles;
};

// clang-format off
const Undocumented undocumentedRows[] = {
    {"no-op over an immediate byte", {0x80, 0x82, 0x89, 0xC2, 0xE2}, 2, 2},
    {"no-op over a zero-page operand", {0x04, 0x44, 0x64}, 2, 3},
    {"no-op over a zero-page,X operand", {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}, 2, 4},
    {"no-op over an absolute operand", {0x0C}, 3, 4},
    {"no-op over an absolute,X operand", {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}, 3, 4},
    {"implied no-op", {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA}, 1, 2},
    {"one-byte no-op", {0x03, 0x07, 0x0F, 0x13, 0x17, 0x1B, 0x1F, 0x23, 0x27, 0x2F, 0x33, 0x37,
                        0x3B, 0x3F, 0x43, 0x47, 0x4B, 0x4F, 0x53, 0x57, 0x5B, 0x5F, 0x63, 0x67,
                        0x6B, 0x6F, 0x73, 0x77, 0x7B, 0x7F, 0x83, 0x87, 0x8B, 0x8F, 0x93, 0x97,
                        0x9B, 0x9C, 0x9E, 0x9F, 0xA3, 0xA7, 0xAB, 0xAF, 0xB3, 0xB7, 0xBB, 0xBF,
                        0xC3, 0xC7, 0xCB, 0xCF, 0xD3, 0xD7, 0xDB, 0xDF, 0xE3, 0xE7, 0xEF, 0xF3,
                        0xF7, 0xFB, 0xFF}, 1, 2},
    {"halt", {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}, 0, 2},
    {"AND immediate", {0x0B, 0x2B}, 2, 2},
    {"SBC immediate", {0xEB}, 2, 2},
};
// clang-format on

TEST_F(CycleTable, EveryUndocumentedValueTakesTheDataSheetCyclesOfItsLength) {
    std::vector<bool> seen(256, false);
    int values = 0;
    for (const Undocumented& row : undocumentedRows) {
        for (const int opcode : row.opcodes) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", opcode);
            SCOPED_TRACE(std::string(row.row) + " opcode " + hex);
            EXPECT_FALSE(seen[static_cast<std::size_t>(opcode)]) << "listed twice";
            seen[static_cast<std::size_t>(opcode)] = true;
            ++values;
            SetUp();
            const Address at = PC;
            place(PC, {static_cast<Byte>(opcode), 0x10, 0x12});
            const std::uint64_t before = trueCycles;
            cpuStep();
            EXPECT_EQ(trueCycles - before, static_cast<std::uint64_t>(row.cycles));
            EXPECT_EQ(PC, static_cast<Address>(at + row.length));
            // The halt runs again on the next step and counts again.
            if (row.length == 0) {
                cpuStep();
                EXPECT_EQ(trueCycles - before, static_cast<std::uint64_t>(2 * row.cycles));
            }
        }
    }
    EXPECT_EQ(values, 105) << "every undocumented value has its row";
}

TEST_F(CycleTable, InterruptEntriesTakeSeven) {
    std::uint64_t before = trueCycles;
    cpuIrq();
    EXPECT_EQ(trueCycles - before, 7u);
    before = trueCycles;
    cpuNmi();
    EXPECT_EQ(trueCycles - before, 7u);
    before = trueCycles;
    cpuReset();
    EXPECT_EQ(trueCycles - before, 0u) << "a reset is no instruction";
}

} // namespace
} // namespace tesk::test
