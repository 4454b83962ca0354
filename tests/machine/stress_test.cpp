// All three threads at once, as in a busy session: the emulation thread echoes keys and prints
// without pause, the blink thread blinks, and the main thread types, redraws, opens prompt-like
// drawings, changes the video mode, resets and hard-resets. It must end without a deadlock, and
// the sanitizer builds run it too.
#include "machine_programs.h"
#include "screen_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/pia.h"
#include "screen/blink.h"

namespace tesk::test {
namespace {

using StressTest = ScreenTest;

bool anyCell(std::uint8_t code) {
    for (int row = 0; row < terminalRows; ++row)
        for (int column = 0; column < terminalColumns; ++column)
            if (terminalCell(row, column) == code) return true;
    return false;
}

void hardReset() {
    stopEmulation();
    cpuReset();
    resetTerminal();
    resetPia();
    clearMemory();
    placeEcho(0x0200, true);
    startEmulation();
}

TEST_F(StressTest, ThreeThreadsShareTheScreen) {
    openScreen(2);
    setBlinkCursor(1);
    resetTerminal();
    clearMemory();
    placeEcho(0x0200, true);
    setVector(0xFFFC, 0x0200);
    setEmulationSpeed(1000, 50);
    cpuReset();
    startEmulation();
    startCursorBlink();
    ASSERT_TRUE(waitUntil([] { return anyCell('.'); }));

    for (int round = 0; round < 300; ++round) {
        if (keyboardReady()) pressKey(static_cast<Byte>('A' + round % 26));
        redrawScreen();
        if (round % 7 == 0) setBlockCursor(!getBlockCursor());
        if (round % 11 == 0) setScanline(!getScanline());
        if (round % 13 == 0) { // the reset key
            resetPia();
            requestCpuReset();
        }
        if (round % 17 == 0) { // a prompt opening and closing over the running machine
            suspendCursorBlink();
            lockScreen();
            drawGlyphBlack(0, 176 * getPixelSize(), 'P');
            redrawScreen(); // as a memory image written to DSP would, inside the prompt
            unlockScreen();
            resumeCursorBlink();
            redrawScreen();
        }
        if (round % 41 == 0) { // the blink key twice
            stopCursorBlink();
            startCursorBlink();
        }
        if (round % 53 == 0) { // a new video mode, replaced under the screen lock
            lockScreen();
            SDL_SetVideoMode(280 * getPixelSize(), 192 * getPixelSize(), 8, SDL_SWSURFACE);
            unlockScreen();
            redrawScreen();
        }
        if (round == 150) hardReset();
        SDL_Delay(1);
    }
    // The machine still answers: a typed key is echoed.
    ASSERT_TRUE(waitUntil([] { return keyboardReady() != 0; }));
    pressKey('Z');
    EXPECT_TRUE(waitUntil([] {
        if (keyboardReady()) pressKey('Z'); // a reset may have dropped it; type again
        return anyCell('Z');
    }));
    stopEmulation();
    stopCursorBlink();
}

} // namespace
} // namespace tesk::test
