// The texts that tell of a stop, for every front end of the debugger: the console prints them,
// the headless runner writes them to standard error, the debug adapter sends them as stop
// descriptions.
#pragma once

#include "debug/core.h"

#include <string>

namespace tesk {

// "breakpoint 1 at start", "watchpoint 2: write $41 to $0401 by the instruction at $0312",
// "halted: opcode 02 at 0341", "stopped at start+02", and the like.
std::string stopDescription(const StopEvent& stop);

// The registers line and, below it, the instruction at PC with its label line if it has one.
std::string registersAndInstruction();

} // namespace tesk
