// What the debugger's front ends share: its command-line options and the setting up they ask
// for. The window, the headless runner and main (which starts the console) use it; none of them
// has to know another.
//
//   --debug              the debugger console on standard input and output (window only)
//   --symbols FILE       a label or debug file of ld65 (repeatable)
//   --trace FILE         one line per instruction into FILE
//   --break ADDR|NAME    a breakpoint (repeatable); NAME+hh works too, and FILE:LINE of a
//                        source file in the debug files (code_location.h)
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
    // --debug, and --break and --break-at-start too: only the console continues a stopped
    // machine.
    bool consoleWanted() const { return console || breakAtStart || !breaks.empty(); }
    // The console then waits for the first stop and tells of it before it reads a line.
    bool stopExpected() const { return breakAtStart || !breaks.empty(); }
};

// "--debug" and "--break-at-start" (no value); withConsole false leaves --debug out (headless).
bool takeDebugFlag(std::string_view argument, DebugOptions& options, bool withConsole = true);
// "--symbols", "--trace" and "--break", which take a value.
bool isDebugValueOption(std::string_view name);
void takeDebugValue(std::string_view name, std::string_view value, DebugOptions& options);

// The --help lines of the options every front end with a debugger takes.
inline constexpr const char* debugOptionsHelp =
    "  --symbols FILE    load an ld65 label file (-Ln) or debug file (--dbgfile)\n"
    "  --trace FILE      write a line per instruction run to FILE\n"
    "  --break PLACE     stop at PLACE: hex, a name from the symbols (NAME+hh), a C\n"
    "                    function, or FILE:LINE of a .c or .s file in the debug files\n"
    "  --break-at-start  stop before the first instruction\n";

// Loads, opens and sets what options ask for; the error line's text on failure.
std::optional<std::string> prepareDebugging(const DebugOptions& options);

} // namespace tesk
