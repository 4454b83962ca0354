// The rewind ring on the real processor: slices run here on the test's thread (the hook runs as
// it runs on the emulation thread), F4 pressed through the window's input step on SDL's dummy
// driver, and with the real emulation thread running at full speed and at the terminal's pace.
//
// Entries come per emulated second and per wall-clock second, whichever first; slices run here
// pass many emulated seconds per wall-clock second, yet a slow host may add a wall-clock entry,
// so the presses' targets are read from the ring's own list rather than assumed.
#include "operator_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/window/caption.h"
#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "machine_programs.h"
#include "screen/terminal.h"
#include "snapshot/rewind.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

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

// The entry that n presses in a row reach from a machine at now: the newest at least half a
// second old, then one older per press; the oldest when the ring runs out.
std::uint64_t entryBack(const std::vector<std::uint64_t>& entries, std::uint64_t now, int n) {
    auto at = std::upper_bound(entries.begin(), entries.end(), now - second / 2);
    EXPECT_NE(at, entries.begin()) << "no entry old enough";
    for (int i = 0; i < n && at != entries.begin(); ++i)
        --at;
    return *at;
}

// Every whole emulated second from first to last has its entry, taken at that second's slice end.
void expectEmulatedSeconds(const std::vector<std::uint64_t>& entries, std::uint64_t first,
                           std::uint64_t last) {
    for (std::uint64_t s = first; s <= last; ++s)
        EXPECT_TRUE(std::any_of(
            entries.begin(), entries.end(),
            [&](std::uint64_t c) { return c >= s * second && c < s * second + second / 10; }))
            << "no entry for second " << s;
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
    const std::vector<std::uint64_t> entries = rewindEntryCycles();
    EXPECT_GE(figures.entries, 10u);
    EXPECT_EQ(figures.entries, entries.size());
    expectEmulatedSeconds(entries, 1, 10);
    EXPECT_LE(figures.bytes, rewindByteLimit);

    pressF4(3);
    const std::uint64_t target = entryBack(entries, before, 3);
    EXPECT_EQ(trueCycles, target);
    EXPECT_LE(trueCycles, before - 3 * second / 2) << "three presses are three entries back";
    ASSERT_TRUE(seen.count(trueCycles)) << "not a point the machine went through";
    EXPECT_EQ(counter(), seen[trueCycles]);
    EXPECT_GT(counter(), 100'000u) << "the counter counts";
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "Back to second %.1f",
                  static_cast<double>(target) / static_cast<double>(second));
    EXPECT_NE(composeCaption(SDL_GetTicks()).find(text.data()), std::string::npos)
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
    const std::vector<std::uint64_t> entries = rewindEntryCycles();
    expectEmulatedSeconds(entries, 1, 2);
    pressF4(5);
    EXPECT_EQ(trueCycles, entries.front());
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
    const std::vector<std::uint64_t> entries = rewindEntryCycles();
    expectEmulatedSeconds(entries, 130 - rewindSeconds + 12, 129);
    const std::uint64_t before = trueCycles;
    pressF4(20);
    EXPECT_EQ(trueCycles, entryBack(entries, before, 20));
    EXPECT_LT(trueCycles, 120 * second);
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

// A program that prints at the terminal's pace (60 characters a second) moves emulated time by a
// few hundred cycles a second: the ring takes its entries by the wall clock, and two presses go
// back to two distinct seconds, the second older than the first.
TEST_F(Rewind, AtTheTerminalsPaceEntriesComeEachWallClockSecond) {
    // clang-format off
    test::place(0x0300, {
        0xA9, 0xAA,       // LDA #'*'
        0x8D, 0x12, 0xD0, // STA DSP
        0xE6, 0x10,       // INC $10
        0x4C, 0x00, 0x03, // JMP $0300
    });
    // clang-format on
    PC = 0x0300;
    setTerminalSpeed(60);
    startEmulation();
    startRewind();
    ASSERT_TRUE(test::waitUntil([] { return rewindFigures().entries >= 3; }));
    // Paused around the presses (their own pauses nest in this one), so no entry comes between
    // the list read here and the presses.
    pauseEmulation();
    const std::uint64_t now = trueCycles;
    const std::vector<std::uint64_t> entries = rewindEntryCycles();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_LT(now, second / 10) << "emulated time barely moves, so no emulated second came";
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1], entries[i]) << "each entry further on than the last";

    pressF4(1);
    const std::uint64_t first = trueCycles;
    const std::uint32_t firstCount = counter();
    pressF4(1); // well within rewindPressRunMs of the first
    const std::uint64_t secondPress = trueCycles;
    resumeEmulation();
    const auto firstAt = std::find(entries.begin(), entries.end(), first);
    ASSERT_NE(firstAt, entries.end()) << first;
    EXPECT_GE(firstAt - entries.begin(), static_cast<std::ptrdiff_t>(entries.size()) - 2)
        << "the first press goes to one of the newest two seconds";
    ASSERT_NE(firstAt, entries.begin());
    EXPECT_EQ(secondPress, *(firstAt - 1)) << "the second press goes one second further back";
    EXPECT_LT(first, now);
    EXPECT_GT(firstCount, 0u) << "the program ran before the first press's point";
}

} // namespace
} // namespace tesk
