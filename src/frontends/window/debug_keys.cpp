#include "frontends/window/debug_keys.h"

#include "debug/core.h"
#include "debug/trace.h"
#include "frontends/common/new_input.h"
#include "frontends/window/caption.h"
#include "messages.h"
#include "replay/reverse.h"

#include <cstdio>
#include <cstdlib>

namespace tesk {
namespace {

bool debugKeys = false; // F12 and Pause stop the machine
std::string shownStop;  // the caption part as last set

void showCutFuture(const std::string& line) {
    showCaptionMessage(line, reportMs);
}

} // namespace

void startDebugging(const DebugOptions& options) {
    attachDebugger();
    if (options.breakAtStart) stopAtEntry();
    if (options.consoleWanted()) {
        startReverseRecording();
        setCutFutureNotice(showCutFuture);
    }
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

std::string stoppedCaption(Address pc, bool backInTime) {
    char text[40];
    std::snprintf(text, sizeof text, "stopped at %04X%s", static_cast<unsigned>(pc),
                  backInTime ? " (replay)" : "");
    return text;
}

void debugWindowStep() {
    if (!debuggerAttached()) return;
    std::string part;
    if (machineStopped()) part = stoppedCaption(stoppedPc(), isBackInTime());
    if (part != shownStop) {
        setCaptionPart(CaptionPart::stopped, part);
        shownStop = part;
    }
}

} // namespace tesk
