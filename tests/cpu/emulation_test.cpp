// The emulation thread: the pacing rule, the slice budget, the order of the checks before each
// instruction, and starting, stopping and resetting a real thread running the real processor.
#include "machine_programs.h"
#include "screen_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/pia.h"

namespace tesk::test {
namespace {

using Pacing = StartUpTest;

struct PacingCase {
    const char* name;
    std::uint32_t lastSliceTick;
    std::uint32_t now;
    std::uint32_t wait;
};

TEST_F(Pacing, WaitMakesUpTheSlice) {
    const PacingCase cases[] = {
        // Quick slices: the waits alternate between 20 and 29 ms.
        {"first step of the example", 1000, 1030, 20},
        {"after a 1 ms slice", 1030, 1051, 29},
        {"and after the next", 1051, 1081, 20},
        {"exactly a slice later", 1000, 1050, 0},
        {"one over", 1000, 1051, 5},
        {"far behind", 1000, 1100, 5},
        {"no time at all", 1000, 1000, 50},
        {"wrapped tick counter", 0xFFFFFFF0u, 14, 20},
        {"wrapped, one over", 0xFFFFFFF0u, 35, 5},
        {"first step after a start, early", 0, 30, 20},
        {"first step after a start, later", 0, 5000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pacingWait(c.now, c.lastSliceTick, 50), c.wait);
    }
}

// Read when the program is loaded, before any test or fixture can change them.
const int cyclesPerSliceAtStartUp = getCyclesPerSlice();
const int sliceMsAtStartUp = getSliceMs();

TEST_F(Pacing, StartsWithoutABudgetAndSpeedGivesIt) {
    EXPECT_EQ(cyclesPerSliceAtStartUp, 0);
    EXPECT_EQ(sliceMsAtStartUp, 0);
    EXPECT_EQ(getCyclesPerSlice(), cyclesPerSliceAtStartUp) << "the fixture starts from start-up";
    EXPECT_EQ(getSliceMs(), sliceMsAtStartUp);
    setEmulationSpeed(1000, 50);
    EXPECT_EQ(getCyclesPerSlice(), 50000);
    EXPECT_EQ(getSliceMs(), 50);
}

class SliceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        restoreStartUpState();
        clearMemory();
        place(0x0200, std::vector<Byte>(64, PHA)); // 2 cycles each
        PC = 0x0200;
        S = 0xFF;
        P = 0x20; // I clear
        irqPending = 0;
        nmiPending = 0;
    }

    // NOPs at 0x0200, in an IRQ handler at 0x0300 and an NMI handler at 0x0400; slices of a
    // single instruction.
    static void placeHandlers() {
        setVector(0xFFFE, 0x0300);
        setVector(0xFFFA, 0x0400);
        for (Address at : {Address{0x0200}, Address{0x0300}, Address{0x0400}})
            place(at, {NOP, NOP});
        setEmulationSpeed(1, 1);
    }
};

TEST_F(SliceTest, SliceEndsAfterTheInstructionThatReachesTheBudget) {
    struct Case {
        int budget;
        Address pc;
        std::int32_t cycles;
    };
    const Case cases[] = {
        {8, 0x0204, 8}, // exactly four instructions
        {7, 0x0204, 8}, // the fourth passes the budget and still completes
        {1, 0x0201, 2}, // one instruction at least
        {0, 0x0200, 0}, // nothing at all
        {-5, 0x0200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget);
        PC = 0x0200;
        cycleCount = 12345;
        setEmulationSpeed(c.budget, 1);
        runSlice();
        EXPECT_EQ(PC, c.pc);
        EXPECT_EQ(cycleCount, c.cycles);
    }
    // The excess is dropped: the next slice starts from 0 again.
    setEmulationSpeed(7, 1);
    PC = 0x0200;
    runSlice();
    runSlice();
    EXPECT_EQ(PC, 0x0208);
    EXPECT_EQ(cycleCount, 8);
}

TEST_F(SliceTest, InterruptsComeBeforeTheInstructionIrqFirst) {
    placeHandlers();
    irqPending = 1;
    nmiPending = 1;
    runSlice();
    // The NMI handler's first instruction ran; its entry pushed the IRQ handler's address.
    EXPECT_EQ(PC, 0x0401);
    EXPECT_EQ(peekMemory(0x01FF), 0x02);
    EXPECT_EQ(peekMemory(0x01FE), 0x00);
    EXPECT_EQ(peekMemory(0x01FC), 0x03);
    EXPECT_EQ(peekMemory(0x01FB), 0x00);
    EXPECT_EQ(nmiPending, 0);
    // I is now set: the request that is still pending is not served again.
    runSlice();
    EXPECT_EQ(PC, 0x0402);
    EXPECT_EQ(S, 0xF9);
}

TEST_F(SliceTest, MaskedIrqWaitsAndNmiDoesNot) {
    placeHandlers();
    P = 0x24; // I set
    irqPending = 1;
    runSlice();
    EXPECT_EQ(PC, 0x0201) << "no IRQ entry while I is set";
    EXPECT_EQ(S, 0xFF);
    nmiPending = 1;
    runSlice();
    EXPECT_EQ(PC, 0x0401) << "the NMI is served whatever I says";
}

TEST_F(SliceTest, ResetRequestWithoutAThreadResetsAtOnce) {
    setVector(0xFFFC, 0x1234);
    requestCpuReset();
    EXPECT_EQ(PC, 0x1234);
    EXPECT_EQ(S, 0xFF);
}

// The rest run the real thread. The main thread watches memory, which is shared without a
// lock by design, and touches the processor only while no thread runs.
class ThreadTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        setTerminalSpeed(-1);
        resetTerminal();
        resetPia();
        setEmulationSpeed(1000, 50);
    }
    void TearDown() override { stopEmulation(); }
};

// INC $10; JMP back: a counter that moves while the processor runs.
void placeCounter(Address at) {
    place(at, {0xE6, 0x10, 0x4C, static_cast<Byte>(at & 0xFF), static_cast<Byte>(at >> 8)});
}

TEST_F(ThreadTest, RunsUntilStoppedAndStartsOnlyOnce) {
    placeCounter(0x0200);
    stopEmulation(); // none runs: nothing happens
    startEmulation();
    startEmulation();
    ASSERT_TRUE(waitUntil([] { return peekMemory(0x10) != 0; }));
    stopEmulation();
    const Byte stoppedAt = peekMemory(0x10);
    SDL_Delay(150); // a second, leaked thread would go on counting
    EXPECT_EQ(peekMemory(0x10), stoppedAt);
    // A new thread after a stop goes on from where the processor was.
    startEmulation();
    EXPECT_TRUE(waitUntil([&] { return peekMemory(0x10) != stoppedAt; }));
}

TEST_F(ThreadTest, HaltingOpcodeKeepsRunningAndAResetStillLands) {
    place(0x0200, {HALT});
    setVector(0xFFFC, 0x0300);
    place(0x0300, {0xA9, 0x55, 0x85, 0x10, HALT}); // LDA #$55; STA $10; halt
    startEmulation();
    requestCpuReset();
    EXPECT_TRUE(waitUntil([] { return peekMemory(0x10) == 0x55; }));
    stopEmulation(); // stops although the slice never reaches its budget
    EXPECT_EQ(PC, 0x0304);
}

TEST_F(ThreadTest, StopCutsThePacingWaitShort) {
    placeCounter(0x0200);
    // One slice a minute: right after the start the thread waits out almost all of it before
    // running anything.
    setEmulationSpeed(1, 60000);
    startEmulation();
    SDL_Delay(100); // time to enter the wait; a stop that came first would end it just as fast
    const Uint32 before = SDL_GetTicks();
    stopEmulation();
    EXPECT_LT(SDL_GetTicks() - before, 10000u) << "the stop waited for the slice to come round";
    EXPECT_EQ(peekMemory(0x10), 0);
}

TEST_F(ThreadTest, PauseHoldsTheProcessorStillUntilTheLastResume) {
    placeCounter(0x0200);
    startEmulation();
    ASSERT_TRUE(waitUntil([] { return peekMemory(0x10) != 0; }));
    pauseEmulation();
    pauseEmulation(); // nested, as a snapshot taken while the debugger holds the machine
    const Byte pausedAt = peekMemory(0x10);
    const std::uint64_t cyclesAt = trueCycles;
    EXPECT_TRUE(PC == 0x0200 || PC == 0x0202) << "stopped between two instructions";
    resumeEmulation();
    SDL_Delay(100);
    EXPECT_EQ(peekMemory(0x10), pausedAt) << "one resume of two let it run";
    EXPECT_EQ(trueCycles, cyclesAt);
    resumeEmulation();
    EXPECT_TRUE(waitUntil([&] { return peekMemory(0x10) != pausedAt; }));
    pauseEmulation(); // a stop while paused still ends the thread
    stopEmulation();
}

TEST_F(ThreadTest, PauseCutsThePacingWaitShort) {
    placeCounter(0x0200);
    setEmulationSpeed(1, 60000);
    startEmulation();
    SDL_Delay(100);
    const Uint32 before = SDL_GetTicks();
    pauseEmulation();
    EXPECT_LT(SDL_GetTicks() - before, 10000u) << "the pause waited for the slice to come round";
    resumeEmulation();
}

struct RealSpeedCase {
    const char* name;
    std::uint32_t now;
    std::uint64_t cycles;
    std::uint32_t wait;
};

TEST(RealSpeed, WaitKeepsTheCyclesToTheWallClockWithoutDrift) {
    RealSpeedAnchor anchor;
    EXPECT_EQ(realSpeedWait(anchor, 1000, 5000), 0u) << "the first call sets the anchor";
    const RealSpeedCase cases[] = {
        {"a slice's worth early", 1010, 5000 + 51150, 40}, // 51 150 cycles are 50 ms
        {"on time", 1050, 5000 + 51150, 0},
        {"a thousand slices on, still to the cycle", 1000 + 50000, 5000 + 51'150'000, 0},
        {"just inside the slack", 1000 + 150, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realSpeedWait(anchor, c.now, c.cycles), c.wait);
        EXPECT_EQ(anchor.tick, 1000u) << "the anchor stays while the machine keeps up";
    }
    // Far behind: the anchor moves to now instead of the machine racing to catch up.
    EXPECT_EQ(realSpeedWait(anchor, 5000, 6000), 0u);
    EXPECT_EQ(anchor.tick, 5000u);
    EXPECT_EQ(realSpeedWait(anchor, 5000, 6000 + 1023), 1u);
}

// After standing still, real speed counts from the moment it runs again: time spent paused (as
// at a stop in the debugger) is not made up for by a burst. The machine never runs ahead of the
// wall clock by more than the slices in hand, so 100 000 cycles after the resume take at least
// about 80 ms at real speed however slow the host is; a burst would run them at once.
TEST_F(ThreadTest, RealSpeedDoesNotCatchUpAfterAPause) {
    // 0200: INC $10 / BNE +2 / INC $11 / JMP $0200: a 16-bit count, 11 cycles a loop.
    place(0x0200, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x4C, 0x00, 0x02});
    setPacing(tesk::Pacing::realSpeed);
    setEmulationSpeed(1000, 5); // short slices: little runs ahead of the clock in one
    startEmulation();
    ASSERT_TRUE(waitUntil([] { return peekMemory(0x11) != 0; }));
    pauseEmulation();
    pokeMemory(0x10, 0);
    pokeMemory(0x11, 0);
    SDL_Delay(150); // under realSpeedSlackMs, which would move the anchor by itself
    const Uint32 resumed = SDL_GetTicks();
    resumeEmulation();
    constexpr Byte loopsOf100kCycles = 36; // 36 * 256 loops of 11 cycles
    ASSERT_TRUE(waitUntil([] { return peekMemory(0x11) >= loopsOf100kCycles; }));
    EXPECT_GE(SDL_GetTicks() - resumed, 50u) << "the time paused was made up for at once";
    stopEmulation();
    setPacing(tesk::Pacing::slices);
}

TEST_F(ThreadTest, ZeroBudgetRunsNothing) {
    placeCounter(0x0200);
    setEmulationSpeed(0, 50);
    startEmulation();
    SDL_Delay(200);
    stopEmulation();
    EXPECT_EQ(peekMemory(0x10), 0);
    EXPECT_EQ(PC, 0x0200);
}

TEST_F(ThreadTest, StopDuringPacedOutputWaitsForTheCharacterAndRestarts) {
    // As the hard reset does while a program prints at the default pace.
    setTerminalSpeed(60);
    placeEcho(0x0200, true);
    setVector(0xFFFC, 0x0200);
    startEmulation();
    ASSERT_TRUE(waitUntil([] { return terminalCell(0, 3) == '.'; }));
    stopEmulation();
    cpuReset();
    resetTerminal();
    resetPia();
    startEmulation();
    EXPECT_TRUE(waitUntil([] { return terminalCell(0, 1) == '.'; }));
    stopEmulation();
    EXPECT_EQ(keyboardReady(), 1) << "the new thread ran the program from the reset vector";
}

TEST_F(ThreadTest, TypedKeysAreEchoed) {
    placeEcho(0x0200, false);
    startEmulation();
    ASSERT_TRUE(waitUntil([] { return keyboardReady() != 0; }));
    pressKey('Z');
    ASSERT_TRUE(waitUntil([] { return terminalCell(0, 0) == 'Z'; }));
    pressKey('1');
    EXPECT_TRUE(waitUntil([] { return terminalCell(0, 1) == '1'; }));
    // DSP changes only once the character has been shown and paced, a moment after the cell.
    EXPECT_TRUE(waitUntil([] { return readDsp() == '1'; }));
}

} // namespace
} // namespace tesk::test
