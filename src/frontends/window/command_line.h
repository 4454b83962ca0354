// Tesk's own command line, the window's: tesk [--load FILE[@ADDR]]... [[--after TEXT] --type
// FILE]... [--real-speed] [--snapshot FILE] [--no-rewind] [--cassette] [--tape FILE] [--record
// FILE] [--notes] [--low-power] [--help] [--version], the debugger's options
// (frontends/common/debug_options.h) and the debug adapter's (frontends/common/dap_options.h). "-h"
// is "--help"; "--" ends the options (every argument after it is unexpected, as Tesk takes no
// operands). Built from the pieces of frontends/common/command_files.h, which the headless runner's
// command line shares. With no arguments nothing here changes what Tesk does.
#pragma once

#include "frontends/common/command_files.h"

#include <optional>
#include <string>

namespace tesk {

struct CommandLine : CommandFiles {
    bool noRewind = false;  // --no-rewind
    bool realSpeed = false; // --real-speed: pace the data-sheet cycles at realCyclesPerSecond
    bool notes = false;     // --notes: the control keys' states and successes in the caption
    bool lowPower = false;  // --low-power: the main loop sleeps until it has work (low_power.h)
    bool help = false;      // --help or -h: print usageText and end
    bool version = false;   // --version: print versionText and end
};

// argv[1..argc-1] into line; the error line's text on a bad command line. --help and --version
// end the parse where they stand, before any file is read.
std::optional<std::string> parseCommandLine(int argc, const char* const* argv, CommandLine& line);

const char* usageText();
// "tesk VERSION", without a line end.
const char* versionText();

} // namespace tesk
