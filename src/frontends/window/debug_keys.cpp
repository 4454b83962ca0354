#include "frontends/window/debug_keys.h"

#include "debug/core.h"
#include "debug/trace.h"
#include "frontends/window/caption.h"

#include <cstdio>
#include <cstdlib>

namespace tesk {
namespace {

bool debugKeys = false; // F12 and Pause stop the machine
std::string shownStop;  // the caption part as last set

} // namespace

void startDebugging(const DebugOptions& options) {
    attachDebugger();
    if (options.breakAtStart) stopAtEntry();
    std::atexit(stopTrace); // what the trace still buffers goes out at the end
}

void setDebugKeys(bool on) {
    debugKeys = on;
}

bool handleDebugKey(const SDL_keysym& key) {
    // Only with the console: nothing else could set a stopped machine going again.
    if (!debugKeys || (key.sym != SDLK_F12 && key.sym != SDLK_PAUSE)) return false;
    requestDebugPause();
    return true;
}

void debugWindowStep() {
    if (!debuggerAttached()) return;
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
}

} // namespace tesk
