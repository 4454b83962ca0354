#include "frontends/window/debug_keys.h"

#include "frontends/common/console_commands.h"
#include "debug/core.h"
#include "debug/trace.h"
#include "frontends/window/caption.h"

#include <cstdio>
#include <cstdlib>

namespace tesk {
namespace {

bool consoleStarted = false;
std::string shownStop; // the caption part as last set

} // namespace

void startDebugging(const DebugOptions& options) {
    attachDebugger();
    if (options.breakAtStart) stopAtEntry();
    std::atexit(stopTrace); // what the trace still buffers goes out at the end
}

void startDebugConsole(const DebugOptions& options) {
    if (options.console || options.breakAtStart || !options.breaks.empty()) {
        // Given a place to stop, the console waits for that stop before it reads a line, as a
        // debugger's run command does; Ctrl+C and F12 still stop the machine earlier.
        startConsole(options.breakAtStart || !options.breaks.empty());
        consoleStarted = true;
    }
}

bool handleDebugKey(const SDL_keysym& key) {
    // Only with the console: nothing else could set a stopped machine going again.
    if (!consoleStarted || (key.sym != SDLK_F12 && key.sym != SDLK_PAUSE)) return false;
    requestDebugPause();
    return true;
}

int debugWindowStep() {
    if (!debuggerAttached()) return 1;
    std::string part;
    if (machineStopped()) {
        char text[24];
        std::snprintf(text, sizeof text, "stopped at %04X", stoppedPc());
        part = text;
    }
    if (part != shownStop) {
        setCaptionPart(CaptionPart::stopped, part);
        shownStop = part;
    }
    return consoleStarted && consoleQuitRequested() ? 0 : 1;
}

} // namespace tesk
