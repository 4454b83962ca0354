// Calls, returns, break, the stack's wrap within page 1, reset and the two interrupt entries.
#include "cpu_fixture.h"

#include <vector>

namespace tesk::test {
namespace {

using ControlTest = CpuTest;

void setVector(Address vector, Address target) {
    pokeMemory(vector, static_cast<Byte>(target & 0xFF));
    pokeMemory(static_cast<Address>(vector + 1), static_cast<Byte>(target >> 8));
}

TEST_F(ControlTest, JsrPushesItsLastByteAndRtsReturnsPastIt) {
    EXPECT_EQ(run({0x20, 0x34, 0x12}), 5);
    EXPECT_EQ(PC, 0x1234);
    EXPECT_EQ(S, 0xFD);
    EXPECT_EQ(peek(0x01FF), 0x03);
    EXPECT_EQ(peek(0x01FE), 0x02);
    EXPECT_EQ(run({0x60}), 5);
    EXPECT_EQ(PC, 0x0303);
    EXPECT_EQ(S, 0xFF);
}

TEST_F(ControlTest, BrkPushesStatusWithBAndRtiRestoresIt) {
    setVector(0xFFFE, 0x0500);
    P = U | C;
    EXPECT_EQ(run({0x00, 0xEE}), 6);
    EXPECT_EQ(PC, 0x0500);
    EXPECT_EQ(S, 0xFC);
    EXPECT_EQ(peek(0x01FF), 0x03);
    EXPECT_EQ(peek(0x01FE), 0x02);
    EXPECT_EQ(peek(0x01FD), U | B | C);
    EXPECT_EQ(P, U | B | I | C);
    P = U; // the handler changes the flags; RTI brings back the pushed ones
    EXPECT_EQ(run({0x40}), 6);
    EXPECT_EQ(PC, 0x0302);
    EXPECT_EQ(S, 0xFF);
    EXPECT_EQ(P, U | B | C);
}

TEST_F(ControlTest, JumpsAbsoluteAndIndirectWithThePageWrap) {
    EXPECT_EQ(run({0x4C, 0x00, 0x20}), 2);
    EXPECT_EQ(PC, 0x2000);

    // The pointer 0x12FF takes its high byte from 0x1200, not 0x1300.
    place(0x12FF, {0x34});
    place(0x1200, {0x12});
    place(0x1300, {0x99});
    EXPECT_EQ(run({0x6C, 0xFF, 0x12}), 4);
    EXPECT_EQ(PC, 0x1234);

    place(0x4000, {0x78, 0x56});
    PC = 0x0300;
    run({0x6C, 0x00, 0x40});
    EXPECT_EQ(PC, 0x5678);
}

TEST_F(ControlTest, StackWrapsWithinPageOne) {
    S = 0x00;
    A = 0x42;
    run({0x48}); // PHA
    EXPECT_EQ(peek(0x0100), 0x42);
    EXPECT_EQ(S, 0xFF);
    A = 0;
    run({0x68}); // PLA
    EXPECT_EQ(A, 0x42);
    EXPECT_EQ(S, 0x00);

    // A call with S = 0x00 puts the high byte at 0x0100 and the low byte at 0x01FF.
    PC = 0x0300;
    run({0x20, 0x00, 0x04});
    EXPECT_EQ(peek(0x0100), 0x03);
    EXPECT_EQ(peek(0x01FF), 0x02);
    EXPECT_EQ(peek(0x0200), 0x00);
    EXPECT_EQ(S, 0xFE);
    run({0x60}); // RTS pulls them back across the wrap
    EXPECT_EQ(PC, 0x0303);
    EXPECT_EQ(S, 0x00);
}

TEST_F(ControlTest, ResetChangesOnlySIAndPcAndWritesNothing) {
    for (unsigned a = 0; a < 0x10000; a += 7)
        pokeMemory(static_cast<Address>(a), static_cast<Byte>(a));
    setVector(0xFFFC, 0xFF00);
    const std::vector<Byte> before = copyMemoryRange(0x0000, 0xFFFF);
    A = 0x11;
    X = 0x22;
    Y = 0x33;
    S = 0x44;
    P = D | C | N;
    PC = 0x1234;
    cycleCount = 77;
    irqPending = 1;
    nmiPending = 1;
    cpuReset();
    EXPECT_EQ(PC, 0xFF00);
    EXPECT_EQ(S, 0xFF);
    EXPECT_EQ(P, D | C | N | I);
    EXPECT_EQ(A, 0x11);
    EXPECT_EQ(X, 0x22);
    EXPECT_EQ(Y, 0x33);
    EXPECT_EQ(cycleCount, 77);
    EXPECT_EQ(irqPending, 1);
    EXPECT_EQ(nmiPending, 1);
    EXPECT_TRUE(changedSince(before).empty());
}

TEST_F(ControlTest, IrqEntryPushesPcAndStatusWithBClear) {
    setVector(0xFFFE, 0x0600);
    setVector(0xFFFA, 0x0700);
    PC = 0x1234;
    S = 0xFF;
    P = 0x30;
    irqPending = 1;
    cycleCount = 5;
    cpuIrq();
    EXPECT_EQ(peek(0x01FF), 0x12);
    EXPECT_EQ(peek(0x01FE), 0x34);
    EXPECT_EQ(peek(0x01FD), 0x20);
    EXPECT_EQ(S, 0xFC);
    EXPECT_EQ(P, 0x34);
    EXPECT_EQ(PC, 0x0600);
    EXPECT_EQ(cycleCount, 15);
    EXPECT_EQ(irqPending, 1);

    // RTI from the handler goes back with the pushed status, B clear.
    place(0x0600, {0x40});
    cpuStep();
    EXPECT_EQ(PC, 0x1234);
    EXPECT_EQ(P, 0x20);
    EXPECT_EQ(S, 0xFF);
}

TEST_F(ControlTest, NmiEntryIgnoresIAndClearsItsRequest) {
    setVector(0xFFFE, 0x0600);
    setVector(0xFFFA, 0x0700);
    PC = 0x0456;
    S = 0x01;
    P = U | I | B | Z;
    nmiPending = 1;
    irqPending = 1;
    cpuNmi();
    EXPECT_EQ(PC, 0x0700);
    EXPECT_EQ(nmiPending, 0);
    EXPECT_EQ(irqPending, 1);
    EXPECT_EQ(peek(0x0101), 0x04);
    EXPECT_EQ(peek(0x0100), 0x56);
    EXPECT_EQ(peek(0x01FF), U | I | Z); // the stack wrapped; B is clear in the copy only
    EXPECT_EQ(S, 0xFE);
    EXPECT_EQ(P, U | I | B | Z);
    EXPECT_EQ(cycleCount, 10);
}

TEST_F(ControlTest, HaltStaysOnItselfWithoutCharging) {
    PC = 0x0400;
    place(0x0400, {0x02, 0xEA});
    for (int i = 0; i < 100; ++i)
        cpuStep();
    EXPECT_EQ(PC, 0x0400);
    EXPECT_EQ(cycleCount, 0);
    EXPECT_EQ(S, 0xFF);
    EXPECT_EQ(P, U);

    // Only an interrupt entry or a reset moves it away.
    setVector(0xFFFA, 0x0500);
    nmiPending = 1;
    cpuNmi();
    EXPECT_EQ(PC, 0x0500);
}

TEST_F(ControlTest, UndocumentedNoOpsTouchNoRegister) {
    for (Byte opcode : {Byte{0x1A}, Byte{0x80}, Byte{0xFC}, Byte{0x9E}}) {
        SCOPED_TRACE(::testing::Message() << "opcode " << int{opcode});
        SetUp();
        A = 0x12;
        X = 0x34;
        Y = 0x56;
        S = 0x78;
        P = 0xFF;
        place(PC, {opcode, 0x00, 0x10});
        const std::vector<Byte> before = copyMemoryRange(0x0000, 0xFFFF);
        cpuStep();
        EXPECT_EQ(A, 0x12);
        EXPECT_EQ(X, 0x34);
        EXPECT_EQ(Y, 0x56);
        EXPECT_EQ(S, 0x78);
        EXPECT_EQ(P, 0xFF);
        EXPECT_TRUE(changedSince(before).empty());
    }
}

} // namespace
} // namespace tesk::test
