// The window's side of the debugger (debug/core.h): what --debug and the other debugger options
// add to the window, and nothing without them.
//
// startDebugging, called once before the emulation thread starts, attaches the debug core and
// arranges the stop before the first instruction for --break-at-start; with a console (--debug,
// --break, --break-at-start) it starts the record that going back needs (replay/reverse.h),
// and the caption then tells of the recorded future cut by new input. handleDebugKey takes F12
// and Pause, which stop the running machine, once setDebugKeys has turned them on (main does,
// when it starts the console: without one they are keys like any other function key, as --trace
// or --symbols alone leave them, since nothing else could set a stopped machine going again).
// debugWindowStep, called by the main loop, keeps the caption's stopped part up to date
// (" - stopped at hhhh" while the machine stands still, " - stopped at hhhh (replay)" while it
// stands back in time).
#pragma once

#include "frontends/common/debug_options.h"

#include "types.h"

#include <SDL.h>

#include <string>

namespace tesk {

void startDebugging(const DebugOptions& options);
void setDebugKeys(bool on);

// True when key was the debugger's.
bool handleDebugKey(const SDL_keysym& key);

// Main thread only.
void debugWindowStep();

// The caption's stopped part for a machine stopped at pc, back in time or not.
std::string stoppedCaption(Address pc, bool backInTime);

} // namespace tesk
