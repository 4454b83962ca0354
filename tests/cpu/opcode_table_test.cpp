// Every opcode value: the bytes it consumes and the cycles it charges, with the page-crossing
// and branch variants. The expectations are typed in as data in a shape of their own (a grid of
// instructions by addressing mode, then the other instructions, the branches and the
// undocumented values); none of it comes from the processor's own table.
#include "cpu_fixture.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace tesk::test {
namespace {

enum class Kind {
    linear,    // PC moves past the instruction's bytes
    pageCross, // linear, one cycle more when the index addition crosses a page
    branch,    // 1 not taken, 2 taken within the page, 3 taken to another page
    flow,      // moves PC elsewhere (jumps, calls, returns, break): cycles only here
};

struct Expected {
    int length;
    int cycles;
    Kind kind;
};

struct Cell {
    int opcode = -1; // -1: no such form
    int cycles = 0;
    bool plusP = false;
};

constexpr bool p = true;

// Columns: A, imm, zp, zp,X, zp,Y, abs, abs,X, abs,Y, (zp,X), (zp),Y.
constexpr std::array<int, 10> columnLength = {1, 2, 2, 2, 2, 3, 3, 3, 2, 2};

struct GridRow {
    const char* name;
    std::array<Cell, 10> cells;
};

// clang-format off
const GridRow grid[] = {
    {"ORA", {{{}, {0x09, 1}, {0x05, 2}, {0x15, 2}, {}, {0x0D, 3}, {0x1D, 3, p}, {0x19, 3, p}, {0x01, 4}, {0x11, 4, p}}}},
    {"AND", {{{}, {0x29, 1}, {0x25, 2}, {0x35, 2}, {}, {0x2D, 3}, {0x3D, 3, p}, {0x39, 3, p}, {0x21, 4}, {0x31, 4, p}}}},
    {"EOR", {{{}, {0x49, 1}, {0x45, 2}, {0x55, 2}, {}, {0x4D, 3}, {0x5D, 3, p}, {0x59, 3, p}, {0x41, 4}, {0x51, 4, p}}}},
    {"ADC", {{{}, {0x69, 1}, {0x65, 2}, {0x75, 2}, {}, {0x6D, 3}, {0x7D, 3, p}, {0x79, 3, p}, {0x61, 4}, {0x71, 4, p}}}},
    {"STA", {{{}, {},        {0x85, 2}, {0x95, 2}, {}, {0x8D, 3}, {0x9D, 4},    {0x99, 4},    {0x81, 4}, {0x91, 5}}}},
    {"LDA", {{{}, {0xA9, 1}, {0xA5, 2}, {0xB5, 2}, {}, {0xAD, 3}, {0xBD, 3, p}, {0xB9, 3, p}, {0xA1, 4}, {0xB1, 4, p}}}},
    {"CMP", {{{}, {0xC9, 1}, {0xC5, 2}, {0xD5, 2}, {}, {0xCD, 3}, {0xDD, 3, p}, {0xD9, 3, p}, {0xC1, 4}, {0xD1, 4, p}}}},
    {"SBC", {{{}, {0xE9, 1}, {0xE5, 2}, {0xF5, 2}, {}, {0xED, 3}, {0xFD, 3, p}, {0xF9, 3, p}, {0xE1, 4}, {0xF1, 4, p}}}},
    {"LDX", {{{}, {0xA2, 1}, {0xA6, 2}, {},        {0xB6, 2}, {0xAE, 3}, {}, {0xBE, 3, p}, {}, {}}}},
    {"LDY", {{{}, {0xA0, 1}, {0xA4, 2}, {0xB4, 2}, {},        {0xAC, 3}, {0xBC, 3, p}, {}, {}, {}}}},
    {"STX", {{{}, {},        {0x86, 2}, {},        {0x96, 2}, {0x8E, 3}, {}, {}, {}, {}}}},
    {"STY", {{{}, {},        {0x84, 2}, {0x94, 2}, {},        {0x8C, 3}, {}, {}, {}, {}}}},
    {"CPX", {{{}, {0xE0, 1}, {0xE4, 2}, {},        {},        {0xEC, 3}, {}, {}, {}, {}}}},
    {"CPY", {{{}, {0xC0, 1}, {0xC4, 2}, {},        {},        {0xCC, 3}, {}, {}, {}, {}}}},
    {"BIT", {{{}, {},        {0x24, 2}, {},        {},        {0x2C, 3}, {}, {}, {}, {}}}},
    {"ASL", {{{0x0A, 1}, {}, {0x06, 4}, {0x16, 4}, {},        {0x0E, 5}, {0x1E, 6}, {}, {}, {}}}},
    {"LSR", {{{0x4A, 1}, {}, {0x46, 4}, {0x56, 4}, {},        {0x4E, 5}, {0x5E, 6}, {}, {}, {}}}},
    {"ROL", {{{0x2A, 1}, {}, {0x26, 4}, {0x36, 4}, {},        {0x2E, 5}, {0x3E, 6}, {}, {}, {}}}},
    {"ROR", {{{0x6A, 1}, {}, {0x66, 4}, {0x76, 4}, {},        {0x6E, 5}, {0x7E, 6}, {}, {}, {}}}},
    {"INC", {{{}, {},        {0xE6, 3}, {0xF6, 3}, {},        {0xEE, 4}, {0xFE, 5}, {}, {}, {}}}},
    {"DEC", {{{}, {},        {0xC6, 3}, {0xD6, 3}, {},        {0xCE, 4}, {0xDE, 5}, {}, {}, {}}}},
};
// clang-format on

struct Listed {
    int opcode;
    int length;
    int cycles;
    Kind kind;
};

// The other documented instructions.
const Listed others[] = {
    {0x00, 2, 6, Kind::flow},   {0x20, 3, 5, Kind::flow},   {0x40, 1, 6, Kind::flow},
    {0x60, 1, 5, Kind::flow},   {0x4C, 3, 2, Kind::flow},   {0x6C, 3, 4, Kind::flow},
    {0x08, 1, 2, Kind::linear}, {0x28, 1, 3, Kind::linear}, {0x48, 1, 2, Kind::linear},
    {0x68, 1, 3, Kind::linear}, {0xAA, 1, 1, Kind::linear}, {0x8A, 1, 1, Kind::linear},
    {0xA8, 1, 1, Kind::linear}, {0x98, 1, 1, Kind::linear}, {0xBA, 1, 1, Kind::linear},
    {0x9A, 1, 1, Kind::linear}, {0xE8, 1, 1, Kind::linear}, {0xC8, 1, 1, Kind::linear},
    {0xCA, 1, 1, Kind::linear}, {0x88, 1, 1, Kind::linear}, {0x18, 1, 1, Kind::linear},
    {0x38, 1, 1, Kind::linear}, {0x58, 1, 1, Kind::linear}, {0x78, 1, 1, Kind::linear},
    {0xB8, 1, 1, Kind::linear}, {0xD8, 1, 1, Kind::linear}, {0xF8, 1, 1, Kind::linear},
    {0xEA, 1, 1, Kind::linear},
};

// Branch opcode, the flag it tests, and the flag's value that takes it.
struct BranchRow {
    Byte opcode;
    Byte flag;
    bool whenSet;
};
const BranchRow branches[] = {
    {0x10, N, false}, {0x30, N, true}, {0x50, V, false}, {0x70, V, true},
    {0x90, C, false}, {0xB0, C, true}, {0xD0, Z, false}, {0xF0, Z, true},
};

const std::vector<int> oneByteNoOps = {
    0x03, 0x07, 0x0F, 0x13, 0x17, 0x1A, 0x1B, 0x1F, 0x23, 0x27, 0x2F, 0x33, 0x37, 0x3A,
    0x3B, 0x3F, 0x43, 0x47, 0x4B, 0x4F, 0x53, 0x57, 0x5A, 0x5B, 0x5F, 0x63, 0x67, 0x6B,
    0x6F, 0x73, 0x77, 0x7A, 0x7B, 0x7F, 0x83, 0x87, 0x8B, 0x8F, 0x93, 0x97, 0x9B, 0x9C,
    0x9E, 0x9F, 0xA3, 0xA7, 0xAB, 0xAF, 0xB3, 0xB7, 0xBB, 0xBF, 0xC3, 0xC7, 0xCB, 0xCF,
    0xD3, 0xD7, 0xDA, 0xDB, 0xDF, 0xE3, 0xE7, 0xEF, 0xF3, 0xF7, 0xFA, 0xFB, 0xFF};
const std::vector<int> twoByteNoOps = {0x04, 0x14, 0x34, 0x44, 0x54, 0x64, 0x74,
                                       0x80, 0x82, 0x89, 0xC2, 0xD4, 0xE2, 0xF4};
const std::vector<int> threeByteNoOps = {0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC};
const std::vector<int> halts = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52,
                                0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};

// All 256 values, each from exactly one of the lists above.
std::map<int, Expected> expectations() {
    std::map<int, Expected> all;
    auto add = [&all](int opcode, Expected e) {
        EXPECT_TRUE(all.emplace(opcode, e).second) << "opcode listed twice: " << opcode;
    };
    for (const GridRow& row : grid)
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            const Cell& cell = row.cells[column];
            if (cell.opcode < 0) continue;
            add(cell.opcode,
                {columnLength[column], cell.cycles, cell.plusP ? Kind::pageCross : Kind::linear});
        }
    for (const Listed& l : others)
        add(l.opcode, {l.length, l.cycles, l.kind});
    for (const BranchRow& b : branches)
        add(b.opcode, {2, 1, Kind::branch});
    for (int op : oneByteNoOps)
        add(op, {1, 0, Kind::linear});
    for (int op : twoByteNoOps)
        add(op, {2, 0, Kind::linear});
    for (int op : threeByteNoOps)
        add(op, {3, 0, Kind::linear});
    for (int op : halts)
        add(op, {0, 0, Kind::linear});
    add(0x0B, {2, 1, Kind::linear});
    add(0x2B, {2, 1, Kind::linear});
    add(0xEB, {2, 1, Kind::linear});
    return all;
}

using OpcodeTableTest = CpuTest;

TEST_F(OpcodeTableTest, EveryValueIsListedOnce) {
    EXPECT_EQ(expectations().size(), 256u);
}

// Operand bytes 0x80 0x04: zero page 0x80, absolute 0x0480, and a zero-page pointer at 0x80
// to 0x0480. With index 0 nothing crosses a page; with index 0x90 every indexed absolute and
// (zp),Y operand lands in page 5.
void setUpOperands(Byte index) {
    PC = 0x0300;
    X = Y = index;
    S = 0xFD; // room for the returns to pull a known address
    pokeMemory(0x0301, 0x80);
    pokeMemory(0x0302, 0x04);
    pokeMemory(0x0080, 0x80);
    pokeMemory(0x0081, 0x04);
    cycleCount = 0;
}

TEST_F(OpcodeTableTest, LengthAndChargeOfEveryOpcode) {
    for (const auto& [opcode, e] : expectations()) {
        if (e.kind == Kind::branch) continue;
        SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << opcode);
        SetUp();
        pokeMemory(0x0300, static_cast<Byte>(opcode));
        setUpOperands(0);
        P = U; // branch flags don't matter here; D clear
        cpuStep();
        EXPECT_EQ(cycleCount, e.cycles);
        if (e.kind != Kind::flow) {
            EXPECT_EQ(PC, 0x0300 + e.length);
        }

        if (e.kind == Kind::pageCross || e.kind == Kind::linear) {
            // With an index that moves indexed operands into another page, only the +p
            // forms charge more.
            SetUp();
            pokeMemory(0x0300, static_cast<Byte>(opcode));
            setUpOperands(0x90);
            cpuStep();
            EXPECT_EQ(cycleCount, e.cycles + (e.kind == Kind::pageCross ? 1 : 0))
                << "with a page crossing";
            EXPECT_EQ(PC, 0x0300 + e.length);
        }
    }
}

// Three variants per branch: not taken, taken within the page, taken into another page
// (forward and backward).
TEST_F(OpcodeTableTest, BranchVariants) {
    struct Variant {
        const char* name;
        bool taken;
        Address at;
        Byte offset;
        Address landing;
        int cycles;
    };
    const Variant variants[] = {
        {"not taken", false, 0x0300, 0x10, 0x0302, 1},
        {"same page", true, 0x0300, 0x10, 0x0312, 2},
        {"same page back", true, 0x0340, 0xF0, 0x0332, 2},
        {"other page", true, 0x03F0, 0x20, 0x0412, 3},
        {"other page back", true, 0x0300, 0xF0, 0x02F2, 3},
        {"ends on next page", true, 0x02FD, 0x01, 0x0300, 3},
        {"ends on own page", true, 0x02FC, 0x01, 0x02FF, 2},
        {"to itself", true, 0x0300, 0xFE, 0x0300, 2},
        {"furthest back", true, 0x0380, 0x80, 0x0302, 2},
        {"furthest forward", true, 0x0300, 0x7F, 0x0381, 2},
    };
    for (const BranchRow& b : branches)
        for (const Variant& v : variants) {
            SCOPED_TRACE(::testing::Message()
                         << "opcode 0x" << std::hex << int{b.opcode} << " " << v.name);
            SetUp();
            const bool set = b.whenSet == v.taken;
            P = static_cast<Byte>(U | (set ? b.flag : 0));
            PC = v.at;
            place(v.at, {b.opcode, v.offset});
            cpuStep();
            EXPECT_EQ(PC, v.landing);
            EXPECT_EQ(cycleCount, v.cycles);
            EXPECT_EQ(P, static_cast<Byte>(U | (set ? b.flag : 0))) << "flags unchanged";
        }
}

} // namespace
} // namespace tesk::test
