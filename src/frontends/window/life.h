// The whole life of the program: start-up, the main loop until the window is closed or Ctrl+Q
// is pressed, and the registration of the exit work that shuts everything down afterwards.
#pragma once

#include "frontends/window/command_line.h"

#include <functional>

namespace tesk {

// The exit status of a start-up that failed (no SDL, no video mode, a missing ROM image): its
// one line has been printed, and the settings file is still written back when it was read.
inline constexpr int startUpFailed = 1;

// What main starts beside the window, at their places in its start-up. None of them is needed:
// without them the window is the whole program.
struct WindowCompanions {
    // Before the emulation thread starts, so that its very first slice is checked (the debug
    // adapter attaches the debug core here).
    std::function<void()> beforeEmulation;
    // Once the thread runs and the exit work is registered: the debugger console or the adapter.
    std::function<void()> whileRunning;
    // F12 and Pause stop the running machine; for a console, which can set it going again.
    bool debugKeys = false;
};

// Returns 0 once the window is closed, Ctrl+Q pressed or a quit requested (quit.h),
// startUpFailed when the start failed; the exit work runs when the process ends.
// The command line's images are loaded once memory is cleared, before the emulation thread
// starts, and its texts are queued for typing in; an empty one changes nothing.
int runWindow(const CommandLine& line = {}, const WindowCompanions& companions = {});

} // namespace tesk
