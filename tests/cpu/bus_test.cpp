// The processor's bus traffic, seen at the PIA registers.
//
// This program is linked from the processor's sources and the real memory map, but with the
// PIA replaced by the recording registers below (a link seam: nothing in the emulator's own
// code path is hooked). Placing instructions so that their operand bytes or their targets fall
// on 0xD010-0xD013 shows exactly which of those bytes the processor reads or writes, how often
// and in what order.
#include "cpu_fixture.h"
#include "machine/pia.h"

#include <ostream>
#include <vector>

namespace tesk {
namespace {

struct Access {
    char kind; // 'r' or 'w'
    Address address;
    Byte value;
    bool operator==(const Access&) const = default;
};

void PrintTo(const Access& a, std::ostream* os) {
    *os << a.kind << " " << std::hex << a.address << "=" << int{a.value};
}

std::vector<Access> traffic;
Byte registers[4] = {};

Byte recordRead(Address address) {
    const Byte value = registers[address - 0xD010];
    traffic.push_back({'r', address, value});
    return value;
}

void recordWrite(Address address, Byte value) {
    registers[address - 0xD010] = value;
    traffic.push_back({'w', address, value});
}

} // namespace

Byte readKbd() {
    return recordRead(0xD010);
}
Byte readKbdCr() {
    return recordRead(0xD011);
}
Byte readDsp() {
    return recordRead(0xD012);
}
Byte readDspCr() {
    return recordRead(0xD013);
}
void writeKbd(Byte value) {
    recordWrite(0xD010, value);
}
void writeKbdCr(Byte value) {
    recordWrite(0xD011, value);
}
void writeDsp(Byte value) {
    recordWrite(0xD012, value);
}
void writeDspCr(Byte value) {
    recordWrite(0xD013, value);
}

namespace test {

// This program's own return to the start-up state: only the processor, the memory map and the
// recording registers are linked here, and the fixture sets the first two itself.
void restoreStartUpState() {
    setRam8k(0);
    setWriteInRom(1);
    traffic.clear();
}

namespace {

class BusTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        traffic.clear();
        for (int i = 0; i < 4; ++i)
            registers[i] = static_cast<Byte>(0x40 + i);
    }

    // Runs the opcode from 0xD00F, so that the bytes after it are the PIA registers.
    static void stepBelowThePia(Byte opcode) {
        PC = 0xD00F;
        pokeMemory(0xD00F, opcode);
        cpuStep();
    }
};

TEST_F(BusTest, ReadModifyWriteMakesOneReadAndOneWrite) {
    struct Case {
        const char* what;
        std::vector<Byte> instruction;
        Byte x;
        Address target;
        Byte result; // from the register's start value 0x40 + n
    };
    const Case cases[] = {
        {"ASL abs", {0x0E, 0x11, 0xD0}, 0, 0xD011, 0x82},
        {"LSR abs,X", {0x5E, 0x10, 0xD0}, 0x03, 0xD013, 0x21},
        {"ROL abs", {0x2E, 0x12, 0xD0}, 0, 0xD012, 0x84},
        {"ROR abs,X", {0x7E, 0x00, 0xD0}, 0x10, 0xD010, 0x20},
        {"INC abs", {0xEE, 0x13, 0xD0}, 0, 0xD013, 0x44},
        {"DEC abs,X", {0xDE, 0x0F, 0xD0}, 0x02, 0xD011, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        X = c.x;
        run(c.instruction);
        const Byte before = static_cast<Byte>(0x40 + (c.target - 0xD010));
        EXPECT_EQ(traffic,
                  (std::vector<Access>{{'r', c.target, before}, {'w', c.target, c.result}}));
    }
}

TEST_F(BusTest, LoadsReadOnceAndStoresWriteOnce) {
    run({0xAD, 0x11, 0xD0}); // LDA KBDCR
    EXPECT_EQ(traffic, (std::vector<Access>{{'r', 0xD011, 0x41}}));
    traffic.clear();
    A = 0x8D;
    run({0x8D, 0x12, 0xD0}); // STA DSP
    EXPECT_EQ(traffic, (std::vector<Access>{{'w', 0xD012, 0x8D}}));
    traffic.clear();
    X = 0x03;
    run({0x9D, 0x10, 0xD0}); // STA DSPCR via abs,X
    EXPECT_EQ(traffic, (std::vector<Access>{{'w', 0xD013, 0x8D}}));
    traffic.clear();
    run({0x2C, 0x10, 0xD0}); // BIT KBD
    EXPECT_EQ(traffic, (std::vector<Access>{{'r', 0xD010, 0x40}}));
}

// An instruction at 0xD00F has its operand bytes in the PIA registers.
TEST_F(BusTest, SkippedBytesAreNeverRead) {
    struct Case {
        const char* what;
        Byte opcode;
        Address pcAfter;
    };
    const Case cases[] = {
        {"three-byte no-op", 0x0C, 0xD012}, {"three-byte no-op 0xFC", 0xFC, 0xD012},
        {"two-byte no-op", 0x80, 0xD011},   {"two-byte no-op 0xF4", 0xF4, 0xD011},
        {"one-byte no-op", 0x1A, 0xD010},   {"halt", 0x02, 0xD00F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        stepBelowThePia(c.opcode);
        EXPECT_EQ(PC, c.pcAfter);
        EXPECT_TRUE(traffic.empty());
    }
}

TEST_F(BusTest, BrkSkipsItsSignatureByteWithoutReadingIt) {
    pokeMemory(0xFFFE, 0x00);
    pokeMemory(0xFFFF, 0x05);
    stepBelowThePia(0x00);
    EXPECT_EQ(PC, 0x0500);
    EXPECT_TRUE(traffic.empty());
    EXPECT_EQ(peek(0x01FF), 0xD0);
    EXPECT_EQ(peek(0x01FE), 0x11);
}

TEST_F(BusTest, OperandBytesAreReadInTheirOrder) {
    struct Case {
        const char* what;
        Byte opcode;
        std::vector<Access> expected;
    };
    // Operand bytes: b1 in KBD (0x40), b2 in KBDCR (0x41).
    const Case cases[] = {
        {"absolute reads the high byte first", 0xAD, {{'r', 0xD011, 0x41}, {'r', 0xD010, 0x40}}},
        {"JMP absolute too", 0x4C, {{'r', 0xD011, 0x41}, {'r', 0xD010, 0x40}}},
        {"abs,X reads the low byte first", 0xBD, {{'r', 0xD010, 0x40}, {'r', 0xD011, 0x41}}},
        {"abs,Y for stores as well", 0x99, {{'r', 0xD010, 0x40}, {'r', 0xD011, 0x41}}},
        {"JMP indirect low first", 0x6C, {{'r', 0xD010, 0x40}, {'r', 0xD011, 0x41}}},
        {"JSR low, then high", 0x20, {{'r', 0xD010, 0x40}, {'r', 0xD011, 0x41}}},
        {"immediate reads its byte once", 0xA9, {{'r', 0xD010, 0x40}}},
        {"zero page", 0xA5, {{'r', 0xD010, 0x40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        stepBelowThePia(c.opcode);
        EXPECT_EQ(traffic, c.expected);
    }
}

} // namespace
} // namespace test
} // namespace tesk
