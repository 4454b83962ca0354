// Tesk's command line: tesk [--load FILE[@ADDR]]... [[--after TEXT] --type FILE]... [--real-speed]
// [--snapshot FILE] [--no-rewind] [--cassette] [--tape FILE] [--record FILE] [--help]
// [--version], and the debugger's options (debug/session.h). "-h" is "--help"; "--" ends the
// options (every argument after it is unexpected, as Tesk takes no operands).
//
// The pieces are public so that another front end (the headless runner) can build its own
// command line from them. parseLoadArgument splits FILE[@ADDR] and checks that the file opens as
// a regular file and that a binary image fits between ADDR and 0xFFFF; readTypeInText reads a file
// for typing in, "-" being standard input; runLoads loads the images at start-up, after memory is
// cleared and before the emulation thread starts. parseCommandLine is Tesk's own parser on top of
// them: it finds every error (unknown option, missing argument, an ADDR that is not hex, a file
// that cannot be read, text over typeInLimit, a snapshot that is not good) before anything else
// happens, and reads the --type
// files then, so a file that changes later cannot fail half-way. Each error comes back as the text
// of one line.
//
// FILE@ADDR: the last '@' splits when one to four hex digits, and nothing else, follow it; so
// "dump@300" is the binary file "dump" at 0x300, and "me@home.txt" is a text image of that name.
// With no arguments nothing here changes what Tesk does.
#pragma once

#include "frontends/dap/transport.h"
#include "frontends/common/debug_options.h"
#include "frontends/common/tape_options.h"
#include "snapshot/snapshot_file.h"
#include "types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// No start: a text image (the format of the load dialogue's mode A); a start: a binary image
// loaded at that address.
struct LoadRequest {
    std::string path;
    std::optional<Address> start;
};

// FILE or FILE@ADDR into request; the error line's text on bad input.
std::optional<std::string> parseLoadArgument(std::string_view argument, LoadRequest& request);

// The whole file, or standard input for "-", into text; the error line's text when it cannot be
// read or holds more than typeInLimit bytes.
std::optional<std::string> readTypeInText(const std::string& path, std::string& text);

// Loads each image in order through writeByte, so the write protections apply.
void runLoads(const std::vector<LoadRequest>& loads);

struct TypeInText {
    std::string source; // the name given on the command line
    std::string text;
    std::string after = {}; // --after: typed once the program has displayed this (empty: at once)
};

// text between single quotes, as the error lines name files and arguments.
std::string quoted(std::string_view text);

// A decimal whole number from 1 to maxCount, as the counts of the headless runners take.
inline constexpr std::uint64_t maxCount = UINT64_MAX;
inline constexpr const char* countRange = "a whole number from 1 to 18446744073709551615";
std::optional<std::uint64_t> parseCount(std::string_view text);

// The error text for an --after text that cannot be waited for (an empty one).
std::optional<std::string> afterProblem(std::string_view text);

// Splits and checks each FILE[@ADDR] into loads, then reads each --type file into typeIns, in
// the order given; standard input ("-") can be typed only once. The first problem's text, if any.
std::optional<std::string> readInputFiles(const std::vector<std::string_view>& loadArguments,
                                          const std::vector<std::string>& typePaths,
                                          std::vector<LoadRequest>& loads,
                                          std::vector<TypeInText>& typeIns);

struct CommandLine {
    std::vector<LoadRequest> loads;
    std::vector<TypeInText> typeIns;
    std::optional<Snapshot> snapshot; // --snapshot FILE, read and checked whole
    bool noRewind = false;            // --no-rewind
    bool realSpeed = false; // --real-speed: pace the data-sheet cycles at realCyclesPerSecond
    bool help = false;      // --help or -h: print usageText and end
    bool version = false;   // --version: print versionText and end
    DebugOptions debug;     // --debug, --symbols, --trace, --break, --break-at-start
    std::optional<dap::Endpoint> dap; // --dap, --dap-port: an editor debugs (dap/server.h)
    TapeOptions tape;                 // --cassette, --tape FILE, --record FILE (tape_options.h)
};

// argv[1..argc-1] into line; the error line's text on a bad command line. --help and --version
// end the parse where they stand, before any file is read.
std::optional<std::string> parseCommandLine(int argc, const char* const* argv, CommandLine& line);

const char* usageText();
// "tesk VERSION", without a line end.
const char* versionText();

} // namespace tesk
