// Tesk's start-up, main loop and exit work.
//
// The order below is the contract between the modules: settings before the window (they choose
// its size), the character ROM before the monitor, the terminal (which creates the screen lock)
// before anything draws, and the two threads last. Shutdown is the C library's exit-handler
// list, run last-registered-first: stop the emulation thread, stop the blink thread, destroy the
// screen lock (with the blink lock), write the settings, shut SDL down. A start-up that fails
// prints its line and returns startUpFailed; a run that ends at the close button or Ctrl+Q
// returns 0.

#include "frontends/window/life.h"
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/common/key_queue.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/quit.h"
#include "frontends/common/typein.h"
#include "frontends/window/caption.h"
#include "frontends/window/debug_keys.h"
#include "frontends/window/drop.h"
#include "frontends/window/event_step.h"
#include "frontends/window/icon.h"
#include "frontends/window/low_power.h"
#include "frontends/window/settings.h"
#include "frontends/window/window_messages.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "prompts/prompt.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tesk {
namespace {

void setIcon() {
    // SDL only reads the pixels; the surface does not outlive this function.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceFrom(const_cast<std::uint8_t*>(iconPixels.data()), iconWidth,
                                 iconHeight, 24, 3 * iconWidth, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!icon) return;
    SDL_WM_SetIcon(icon, nullptr);
    SDL_FreeSurface(icon);
}

// Left to itself, SDL 1.2 tries its text-mode drivers when there is no X display and draws the
// machine into the terminal with characters. Unless the user has chosen a driver, ask for X11
// alone, so that no display means a plain failure. Returns whether it chose.
bool chooseVideoDriver() {
    if (std::getenv("SDL_VIDEODRIVER")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// The display watch that --after needs, set only when a type-in has an after text.
void noPollWatch() {}
const PiaWatcher afterTextWatcher{typeInDisplayed, noPollWatch};

// A termination signal closes an open prompt (which runs an event loop of its own), so that the
// main loop sees the request and ends as Ctrl+Q does.
int quitWhilePromptIsOpen() {
    return quitRequested() ? 1 : 0;
}

} // namespace

namespace {

// SDL and the settings, the window with its caption, icon and keyboard, and the two ROM
// images; false once a step failed, its line printed.
bool openWindow() {
    const bool x11Chosen = chooseVideoDriver();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "Could not initialize SDL\n");
        if (x11Chosen)
            std::fprintf(stderr, "No X display: 'tesk --headless' runs the machine without a "
                                 "window (see tesk --headless --help)\n");
        return false;
    }
    std::atexit(SDL_Quit);

    loadSettings();
    std::atexit(saveSettings);

    if (!openVideoMode(getPixelSize(), getFullscreen() ? SDL_FULLSCREEN : SDL_SWSURFACE))
        return false;
    SDL_WM_SetCaption(windowCaption, nullptr);
    startWindowMessages();
    setPromptAbandon(quitWhilePromptIsOpen);
    startDrops();
    setIcon();
    SDL_EnableKeyRepeat(500, 30);
    SDL_EnableUNICODE(1);
    SDL_ShowCursor(getFullscreen() ? 0 : 1);

    if (!loadCharacterRom()) {
        std::fprintf(stderr, "Could not load character map\n");
        return false;
    }
    if (!loadMonitorRom()) {
        std::fprintf(stderr, "Could not load monitor\n");
        return false;
    }
    return true;
}

// The machine as the command line asks, then the emulation and blink threads and the exit work
// that stops them.
void startRunning(const CommandLine& line, const WindowCompanions& companions) {
    startMachine({line.snapshot ? &*line.snapshot : nullptr, &line.loads, &line.typeIns});
    const bool watchOutput = std::any_of(line.typeIns.begin(), line.typeIns.end(),
                                         [](const TypeInText& t) { return !t.after.empty(); });
    if (watchOutput) setPiaWatcher(&afterTextWatcher);
    setTypeInHold(promptIsOpen); // typed text and queued keys wait while a prompt is open
    setKeyQueueHold(promptIsOpen);
    setEmulationSpeed(nominalCyclesPerMs, nominalSliceMs);
    if (line.realSpeed) setPacing(Pacing::realSpeed);
    if (line.debug.any()) startDebugging(line.debug);
    if (companions.beforeEmulation) companions.beforeEmulation();
    setDebugKeys(companions.debugKeys);
    startEmulation();
    if (!line.noRewind) startRewind();
    if (getBlinkCursor()) startCursorBlink();
    std::atexit(stopCursorBlink);
    std::atexit(stopEmulation);
    std::atexit(stopRecording); // first of the exit work: the recording is closed whole
}

} // namespace

int runWindow(const CommandLine& line, const WindowCompanions& companions) {
    catchTerminationSignals(); // a signal ends the program as Ctrl+Q does
    if (!openWindow()) return startUpFailed;
    showNotesInWindow(line.notes);
    if (line.lowPower) startLowPower();
    startRunning(line, companions);
    if (companions.whileRunning) companions.whileRunning();
    if (lowPowerOn())
        while (!quitRequested() && pollInput())
            waitForWork();
    else
        while (!quitRequested() && pollInput()) {}
    return 0;
}

} // namespace tesk
