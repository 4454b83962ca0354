// What the debugger's front ends share: its command-line options and the setting up they ask
// for, and the text that tells of a stop. The window, the headless runner and the console use
// it; none of them has to know another.
//
//   --debug              the debugger console on standard input and output (window only)
//   --symbols FILE       a label or debug file of ld65 (repeatable)
//   --trace FILE         one line per instruction into FILE
//   --break ADDR|NAME    a breakpoint (repeatable); NAME+hh works too
//   --break-at-start     stop before the first instruction
//
// prepareDebugging loads the monitor's own labels (monitor.lbl, found as the ROM images are,
// rom_files.h; quietly nothing when there is none), the cassette ROM's (aci.lbl, the same way)
// when the card will be plugged in at start, then each symbol file in order, opens the
// trace and sets the breakpoints, which may name what the files define. It is called while the
// command line is read, so that a file that cannot be read or created, or a name that no file
// defines, ends the program with one line and status 2 before anything starts. Without any of
// these options nothing here is called, and nothing changes.
#pragma once

#include "debug/core.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

struct DebugOptions {
    bool console = false; // --debug
    std::vector<std::string> symbolFiles;
    std::optional<std::string> tracePath;
    std::vector<std::string> breaks;
    bool breakAtStart = false;
    // Not an option: the command line will plug the cassette card in, so its ROM's labels
    // (aci.lbl) are loaded beside the monitor's.
    bool cassetteCard = false;
    bool any() const {
        return console || !symbolFiles.empty() || tracePath || !breaks.empty() || breakAtStart;
    }
};

// "--debug" and "--break-at-start" (no value); withConsole false leaves --debug out (headless).
bool takeDebugFlag(std::string_view argument, DebugOptions& options, bool withConsole = true);
// "--symbols", "--trace" and "--break", which take a value.
bool isDebugValueOption(std::string_view name);
void takeDebugValue(std::string_view name, std::string_view value, DebugOptions& options);

// Loads, opens and sets what options ask for; the error line's text on failure.
std::optional<std::string> prepareDebugging(const DebugOptions& options);

// "breakpoint 1 at start", "watchpoint 2: write $41 to $0401 by the instruction at $0312",
// "halted: opcode 02 at 0341", "stopped at start+02", and the like.
std::string stopDescription(const StopEvent& stop);

// The registers line and, below it, the instruction at PC with its label line if it has one.
std::string registersAndInstruction();

} // namespace tesk
