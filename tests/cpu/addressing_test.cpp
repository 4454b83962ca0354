// The addressing modes: where each one finds its operand, with the zero-page and page wraps,
// and what it charges, seen through loads and stores.
#include "cpu_fixture.h"

#include <vector>

namespace tesk::test {
namespace {

using AddressingTest = CpuTest;

// One byte set in memory before the instruction runs. The tables use it for the page 0 pointers of
// the indirect modes, low byte first.
struct Poke {
    Address at;
    Byte value;
};

struct LoadCase {
    const char* what;
    // Opcode first, then its operand bytes. The length matters too, since the test expects PC to
    // advance by exactly that much.
    std::vector<Byte> instruction;
    Byte x, y;
    std::vector<Poke> pointers;
    Address operand; // where the marker is placed; the load must find it there
    // Indexed loads pay one more cycle when the index carries into the high byte: 0x12F0 + 0x0F =
    // 0x12FF costs 3, 0x12F0 + 0x20 = 0x1310 costs 4.
    int cycles;
};

TEST_F(AddressingTest, LoadsFindTheirOperand) {
    const LoadCase cases[] = {
        {"zp", {0xA5, 0x10}, 0, 0, {}, 0x0010, 2},
        {"zp,X wraps in page 0", {0xB5, 0xF0}, 0x20, 0, {}, 0x0010, 2},
        {"zp,Y wraps in page 0", {0xB6, 0xF0}, 0, 0x20, {}, 0x0010, 2},
        {"abs", {0xAD, 0x34, 0x12}, 0, 0, {}, 0x1234, 3},
        {"abs,X within the page", {0xBD, 0xF0, 0x12}, 0x0F, 0, {}, 0x12FF, 3},
        {"abs,X across a page", {0xBD, 0xF0, 0x12}, 0x20, 0, {}, 0x1310, 4},
        {"abs,X across the top", {0xBD, 0xF0, 0xFF}, 0x20, 0, {}, 0x0010, 4},
        {"abs,Y across a page", {0xB9, 0x80, 0x20}, 0, 0x80, {}, 0x2100, 4},
        {"abs,Y within the page", {0xB9, 0x80, 0x20}, 0, 0x7F, {}, 0x20FF, 3},
        {"(zp,X) pointer at FF and 00",
         {0xA1, 0xF0},
         0x0F,
         0,
         {{0x00FF, 0x34}, {0x0000, 0x12}},
         0x1234,
         4},
        {"(zp,X) pointer wraps to 00",
         {0xA1, 0xF0},
         0x10,
         0,
         {{0x0000, 0x78}, {0x0001, 0x56}},
         0x5678,
         4},
        {"(zp),Y pointer at FF and 00",
         {0xB1, 0xFF},
         0,
         0x01,
         {{0x00FF, 0x33}, {0x0000, 0x44}},
         0x4434,
         4},
        {"(zp),Y across a page",
         {0xB1, 0x40},
         0,
         0x20,
         {{0x0040, 0xF0}, {0x0041, 0x44}},
         0x4510,
         5},
        {"(zp),Y across the top",
         {0xB1, 0x40},
         0,
         0x20,
         {{0x0040, 0xF0}, {0x0041, 0xFF}},
         0x0010,
         5},
        {"LDX abs,Y", {0xBE, 0xFF, 0x30}, 0, 0x01, {}, 0x3100, 4},
        {"LDY abs,X", {0xBC, 0x00, 0x30}, 0x05, 0, {}, 0x3005, 3},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each row, so that markers, decoys and pointers of the row before are
        // zeroed and PC is back at 0x0300.
        SetUp();
        X = c.x;
        Y = c.y;
        for (const Poke& p : c.pointers)
            pokeMemory(p.at, p.value);
        // A marker at the right place, decoys where a missing wrap would look.
        pokeMemory(static_cast<Address>(c.operand + 0x0100), 0xEE);
        // Catches a carry that never reaches the high byte: 0x12F0 + 0x20 would then read 0x1210
        // instead of 0x1310. The cast wraps, so operand 0x0010 has this decoy at 0xFF10.
        pokeMemory(static_cast<Address>(c.operand - 0x0100), 0xEE);
        pokeMemory(c.operand, 0xA5);
        place(PC, c.instruction);
        const std::int32_t before = cycleCount;
        cpuStep();
        // 0xB6 and 0xBE load X and 0xBC loads Y; the other opcodes in the table load A.
        const Byte loaded = c.instruction[0] == 0xB6 || c.instruction[0] == 0xBE ? X
                            : c.instruction[0] == 0xBC                           ? Y
                                                                                 : A;
        EXPECT_EQ(loaded, 0xA5);
        EXPECT_EQ(cycleCount - before, c.cycles);
        EXPECT_EQ(PC, 0x0300 + c.instruction.size());
    }
}

struct StoreCase {
    const char* what;
    // b2 is 0 for the two-byte opcodes; it is still placed in memory, behind the instruction.
    Byte opcode, b1, b2, x, y;
    std::vector<Poke> pointers;
    Address target;
    // Unlike loads, a store costs the same with or without a page crossing: STA abs,X charges 4
    // for both 0x1205 and 0x1310.
    int cycles;
};

TEST_F(AddressingTest, StoresChargeFlatAndWriteOnce) {
    const StoreCase cases[] = {
        {"STA abs,X within the page", 0x9D, 0x00, 0x12, 0x05, 0, {}, 0x1205, 4},
        {"STA abs,X across a page", 0x9D, 0xF0, 0x12, 0x20, 0, {}, 0x1310, 4},
        {"STA abs,Y across a page", 0x99, 0xF0, 0x12, 0, 0x20, {}, 0x1310, 4},
        {"STA (zp),Y within the page",
         0x91,
         0x40,
         0,
         0,
         0x01,
         {{0x40, 0x00}, {0x41, 0x15}},
         0x1501,
         5},
        {"STA (zp),Y across a page",
         0x91,
         0xFF,
         0,
         0,
         0x20,
         {{0xFF, 0xF0}, {0x00, 0x15}},
         0x1610,
         5},
        {"STA (zp,X)", 0x81, 0x40, 0, 0x02, 0, {{0x42, 0x22}, {0x43, 0x11}}, 0x1122, 4},
        {"STX zp,Y wraps", 0x96, 0xF0, 0, 0x77, 0x20, {}, 0x0010, 2},
        {"STY zp,X wraps", 0x94, 0xF0, 0, 0x20, 0x77, {}, 0x0010, 2},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Every row stores 0x77, with STX and STY taking it from their own x or y column. It must
        // not be 0, or the write would not show against the cleared memory.
        A = 0x77;
        X = c.x;
        Y = c.y;
        for (const Poke& p : c.pointers)
            pokeMemory(p.at, p.value);
        place(PC, {c.opcode, c.b1, c.b2});
        // Taken after the pointers and the instruction are in place, so that only what the step
        // itself changes counts as a difference.
        const std::vector<Byte> before = copyMemoryRange(0x0000, 0xFFFF);
        cpuStep();
        EXPECT_EQ(cycleCount, c.cycles);
        // Compares all 64 KiB, so a changed byte at an unwrapped address such as 0x0110 fails the
        // row as surely as a missing store.
        EXPECT_EQ(changedSince(before), std::vector<unsigned>{c.target});
        EXPECT_EQ(peek(c.target), 0x77);
    }
}

} // namespace
} // namespace tesk::test
