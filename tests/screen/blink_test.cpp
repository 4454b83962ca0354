// The cursor blink thread, for real: its drawing is read back from the surface under the
// screen lock.
#include "screen_fixture.h"

#include "screen/blink.h"

#include <atomic>
#include <thread>

namespace tesk::test {
namespace {

class BlinkTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        openScreen(2);
        setBlinkCursor(1);
        resetTerminal();
        putTerminalChar('A'); // cursor at row 0, column 1
    }
    void TearDown() override { stopCursorBlink(); }

    // The first drawing goes over the empty cell's glyph 0; later ones over a cleared cell.
    bool cursorShown(int glyph = 64) { return cellHasGlyph(0, 1, glyph, rom); }
    bool cursorCleared() { return cellShows(0, 1, -1, rom); }

    const std::vector<std::uint8_t> rom = fixtureCharacterRom();
};

TEST_F(BlinkTest, RedrawLeavesTheCursorToTheBlinkThread) {
    redrawScreen();
    EXPECT_TRUE(cellShows(0, 1, 0, rom)) << "an empty cell, glyph 0, and no cursor";
}

TEST_F(BlinkTest, CursorIsDrawnAtOnceAndClearedHalfASecondLater) {
    redrawScreen();
    const Uint32 started = SDL_GetTicks();
    startCursorBlink();
    ASSERT_TRUE(waitFor([&] { return cursorShown(); }));
    const Uint32 drawn = SDL_GetTicks();
    ASSERT_TRUE(waitFor([&] { return cursorCleared(); }));
    const Uint32 cleared = SDL_GetTicks();
    // A thread that waited before its first drawing could not show the cursor in under 500 ms.
    EXPECT_LT(drawn - started, 500u);
    EXPECT_GE(cleared - drawn, 490u);
    ASSERT_TRUE(waitFor([&] { return cursorShown(); }));
}

TEST_F(BlinkTest, SuspensionFreezesThePhaseAndResumeGoesOn) {
    startCursorBlink();
    ASSERT_TRUE(waitFor([&] { return cursorShown(); }));
    suspendCursorBlink();
    SDL_Delay(750); // an unsuspended thread would have cleared the cell by now
    EXPECT_TRUE(cursorShown());
    resumeCursorBlink();
    EXPECT_TRUE(waitFor([&] { return cursorCleared(); })) << "the phase due next is the clear";
    setBlockCursor(1);
    EXPECT_TRUE(waitFor([&] { return cursorShown(1); })) << "the block cursor at the next draw";
}

TEST_F(BlinkTest, SuspensionBeforeTheStartHoldsTheNewThread) {
    suspendCursorBlink();
    suspendCursorBlink(); // not counted: one resume ends both
    startCursorBlink();
    SDL_Delay(300);
    EXPECT_TRUE(cellShows(0, 1, -1, rom) || cellShows(0, 1, 0, rom)) << "nothing drawn";
    resumeCursorBlink();
    EXPECT_TRUE(waitFor([&] { return cursorShown(); }));
}

TEST_F(BlinkTest, SecondStartMakesNoSecondThreadAndStopEndsIt) {
    stopCursorBlink(); // none runs: nothing happens
    startCursorBlink();
    startCursorBlink();
    ASSERT_TRUE(waitFor([&] { return cursorShown(); }));
    stopCursorBlink();
    lockScreen();
    SDL_FillRect(surface, nullptr, 0);
    unlockScreen();
    SDL_Delay(1100); // a second, leaked thread would draw again within this time
    EXPECT_TRUE(cursorCleared());
    startCursorBlink(); // a fresh thread after a stop, beginning with the draw phase
    EXPECT_TRUE(waitFor([&] { return cursorShown(); }));
}

TEST_F(BlinkTest, StopWhileOutputFlowsDoesNotDeadlock) {
    std::atomic<bool> printing{true};
    std::thread printer([&] {
        while (printing.load())
            putTerminalChar('B');
    });
    for (int round = 0; round < 5; ++round) {
        startCursorBlink();
        SDL_Delay(20);
        stopCursorBlink();
    }
    // And as at the hard reset: the buffer is reset while the blink thread draws.
    startCursorBlink();
    printing = false;
    printer.join();
    resetTerminal();
    stopCursorBlink();
    EXPECT_EQ(terminalCell(0, 0), 0);
}

TEST_F(BlinkTest, ExitWorkEndsThreadAndLock) {
    startCursorBlink();
    ASSERT_TRUE(waitFor([&] { return cursorShown(); }));
    destroyScreenLock();
    // Drawing after the exit work finds no lock and no thread, and does not crash.
    suspendCursorBlink();
    resumeCursorBlink();
    stopCursorBlink();
    SDL_FillRect(surface, nullptr, 0);
    SDL_Delay(1100); // a thread left running would draw the cursor again within this time
    EXPECT_TRUE(cursorCleared());
}

// Before a video mode is open there is no surface; the thread draws nothing then and goes on to
// draw in the surface that comes later.
using BlinkWithoutScreenTest = ScreenTest;
TEST_F(BlinkWithoutScreenTest, WaitsForASurface) {
    ASSERT_EQ(SDL_GetVideoSurface(), nullptr);
    setBlinkCursor(1);
    resetTerminal();
    startCursorBlink();
    SDL_Delay(50); // the thread's first pass, without a surface
    lockScreen();
    openScreen(2);
    unlockScreen();
    const auto rom = fixtureCharacterRom();
    EXPECT_TRUE(waitFor([&] { return cellHasGlyph(0, 0, 64, rom); }));
    stopCursorBlink();
}

// Read when the program is loaded, before any test or fixture can change it.
const int blinkCursorAtStartUp = getBlinkCursor();

using BlinkSetting = StartUpTest;
TEST_F(BlinkSetting, StartsOnAndIsStoredWithoutChecks) {
    EXPECT_EQ(blinkCursorAtStartUp, 1);
    EXPECT_EQ(getBlinkCursor(), blinkCursorAtStartUp)
        << "the fixture starts from the start-up value";
    for (int value : {0, -3, 1}) {
        setBlinkCursor(value);
        EXPECT_EQ(getBlinkCursor(), value);
    }
}

} // namespace
} // namespace tesk::test
