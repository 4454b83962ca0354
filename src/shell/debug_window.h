// The window's side of the debugger (debug/core.h): what --debug and the other debugger options
// add to the window, and nothing without them.
//
// startDebugging, called once before the emulation thread starts, attaches the debug core,
// arranges the stop before the first instruction for --break-at-start, and starts the console
// (debug/console.h) for --debug; --break and --break-at-start start it too, since only the
// console continues a stopped machine. handleDebugKey takes F12 and Pause, which stop the
// running machine, while the debugger is attached (without it they are keys like any other
// function key). debugWindowStep, called by the main loop, keeps the caption's stopped part
// up to date (" - stopped at hhhh" while the machine stands still) and says when the console
// has asked to end the program.
#pragma once

#include "debug/session.h"

#include <SDL.h>

namespace tesk {

void startDebugging(const DebugOptions& options);

// True when key was the debugger's.
bool handleDebugKey(const SDL_keysym& key);

// 0 when the program is to end, 1 otherwise. Main thread only.
int debugWindowStep();

} // namespace tesk
