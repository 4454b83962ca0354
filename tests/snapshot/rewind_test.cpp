// The rewind ring on the real processor: slices run here on the test's thread (the hook runs as
// it runs on the emulation thread), F4 pressed through the window's input step on SDL's dummy
// driver, and once with the real emulation thread running at full speed.
#include "operator_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/memory.h"
#include "machine_programs.h"
#include "frontends/window/caption.h"
#include "frontends/window/event_step.h"
#include "snapshot/rewind.h"

#include <SDL.h>

#include <map>

namespace tesk {
namespace {

constexpr std::uint64_t second = realCyclesPerSecond;

// A 24-bit counter in 0x10-0x12, counted up for ever from 0x0300.
void placeCounter() {
    // clang-format off
    test::place(0x0300, {
        0xE6, 0x10,       // INC $10
        0xD0, 0xFC,       // BNE $0300
        0xE6, 0x11,       // INC $11
        0xD0, 0xF8,       // BNE $0300
        0xE6, 0x12,       // INC $12
        0x4C, 0x00, 0x03, // JMP $0300
    });
    // clang-format on
    PC = 0x0300;
}

std::uint32_t counter() {
    return peekMemory(0x10) | peekMemory(0x11) << 8 | peekMemory(0x12) << 16;
}

class Rewind : public test::OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        placeCounter();
        setEmulationSpeed(1000, 50);
    }
    void TearDown() override {
        stopEmulation();
        stopRewind();
        OperatorTest::TearDown();
    }

    // Runs slices until trueCycles reaches cycles, noting the counter at every slice's end.
    void runUntil(std::uint64_t cycles) {
        while (trueCycles < cycles) {
            runSlice();
            seen[trueCycles] = counter();
        }
    }

    void pressF4(int times) {
        for (int i = 0; i < times; ++i)
            test::push(test::keyEvent(SDLK_F4, 0));
        ASSERT_EQ(pollInput(), 1);
    }

    std::map<std::uint64_t, std::uint32_t> seen; // trueCycles -> counter, as first run
};

TEST_F(Rewind, ThreePressesGoBackThreeSecondsAndTheMachineRunsOnAsBefore) {
    startRewind();
    runUntil(10 * second + second / 3);
    const std::uint64_t before = trueCycles;
    const RewindFigures figures = rewindFigures();
    EXPECT_EQ(figures.entries, 10u);
    EXPECT_LE(figures.bytes, rewindByteLimit);

    pressF4(3);
    EXPECT_LE(trueCycles, before - 5 * second / 2);
    EXPECT_GE(trueCycles, before - 7 * second / 2);
    ASSERT_TRUE(seen.count(trueCycles)) << "not a point the machine went through";
    EXPECT_EQ(counter(), seen[trueCycles]);
    EXPECT_GT(counter(), 100'000u) << "the counter counts";
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Back to second 7."), std::string::npos)
        << composeCaption(SDL_GetTicks());

    // On from there: every slice ends where one ended the first time, in the same state.
    const std::uint64_t back = trueCycles;
    while (trueCycles < back + 2 * second) {
        runSlice();
        ASSERT_TRUE(seen.count(trueCycles)) << "a slice ended at " << trueCycles;
        ASSERT_EQ(counter(), seen[trueCycles]) << "at cycle " << trueCycles;
    }
    EXPECT_EQ(rewindFigures().newestCycles / second, trueCycles / second);
}

TEST_F(Rewind, PressesBeyondTheOldestSecondStopThereAndAnEmptyRingChangesNothing) {
    startRewind();
    pressF4(1);
    EXPECT_EQ(PC, 0x0300);
    EXPECT_EQ(trueCycles, 0u);
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Nothing to rewind to"), std::string::npos);

    runUntil(2 * second + second / 10);
    pressF4(5);
    EXPECT_GE(trueCycles, second);
    EXPECT_LT(trueCycles, second + second / 10);
    EXPECT_EQ(counter(), seen[trueCycles]);
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Nothing to rewind to"), std::string::npos);
}

TEST_F(Rewind, TheRingKeepsTwoMinutes) {
    startRewind();
    runUntil(130 * second);
    const RewindFigures figures = rewindFigures();
    EXPECT_EQ(figures.entries, rewindSeconds);
    EXPECT_GE(figures.oldestCycles, trueCycles - 121 * second);
    EXPECT_LE(figures.bytes, rewindByteLimit);

    // The ring's thread compresses what waits once a batch has come; the compressed seconds
    // bring the machine back as exactly as the copies do.
    ASSERT_TRUE(test::waitUntil([] { return rewindFigures().uncompressed < 8; }));
    EXPECT_LT(rewindFigures().bytes, 120u * 8000u) << "compressed: a few KiB each";
    pressF4(20);
    EXPECT_LT(trueCycles, 111 * second);
    ASSERT_TRUE(seen.count(trueCycles));
    EXPECT_EQ(counter(), seen[trueCycles]);
    EXPECT_EQ(PC >= 0x0300 && PC < 0x030D, true) << PC;
}

TEST_F(Rewind, WithRewindOffF4ChangesNothing) {
    runUntil(3 * second);
    const std::uint64_t before = trueCycles;
    pressF4(1);
    EXPECT_EQ(trueCycles, before);
    EXPECT_NE(composeCaption(SDL_GetTicks()).find("Rewind is off"), std::string::npos);
}

TEST_F(Rewind, WithTheEmulationThreadRunning) {
    setFullSpeed(true);
    startEmulation();
    startRewind();
    ASSERT_TRUE(test::waitUntil([] { return rewindFigures().entries >= 4; }));
    const auto step = rewindOneSecond();
    ASSERT_TRUE(step);
    EXPECT_GE(step->from - step->to, second / 2);
    EXPECT_LE(step->from - step->to, 2 * second);
    // It runs on: the next second's entry comes.
    ASSERT_TRUE(test::waitUntil([&] { return rewindFigures().newestCycles > step->to + second; }));
    pauseEmulation();
    EXPECT_EQ(PC >= 0x0300 && PC < 0x030D, true) << PC;
    const std::uint32_t count = counter();
    resumeEmulation();
    EXPECT_TRUE(test::waitUntil([&] {
        pauseEmulation();
        const bool on = counter() != count;
        resumeEmulation();
        return on;
    }));
}

} // namespace
} // namespace tesk
