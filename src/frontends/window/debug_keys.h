// The window's side of the debugger (debug/core.h): what --debug and the other debugger options
// add to the window, and nothing without them.
//
// startDebugging, called once before the emulation thread starts, attaches the debug core and
// arranges the stop before the first instruction for --break-at-start; startDebugConsole, once the
// thread runs, starts the console (debug/console.h) for --debug; --break and --break-at-start start
// it too, since only the console continues a stopped machine, and with either of them the console
// waits for the machine's first stop before it reads a line. handleDebugKey takes F12 and Pause,
// which stop the running machine, while the console runs (without it they are keys like any other
// function key, as --trace or --symbols alone leave them). debugWindowStep, called by the main
// loop, keeps the caption's stopped part up to date (" - stopped at hhhh" while the machine stands
// still) and says when the console has asked to end the program.
#pragma once

#include "frontends/common/debug_options.h"

#include <SDL.h>

namespace tesk {

void startDebugging(const DebugOptions& options);
// Then, once the emulation thread runs (its commands pause and inspect that thread), the console
// that --debug, --break and --break-at-start ask for.
void startDebugConsole(const DebugOptions& options);

// True when key was the debugger's.
bool handleDebugKey(const SDL_keysym& key);

// 0 when the program is to end, 1 otherwise. Main thread only.
int debugWindowStep();

} // namespace tesk
