// The files that every front end's command line names, and the pieces the parsers share. The
// window's command line (frontends/window/command_line.h) and the headless runner's are built
// from them. parseLoadArgument splits FILE[@ADDR] and checks that the file opens as
// a regular file and that a binary image fits between ADDR and 0xFFFF; readTypeInText reads a file
// for typing in, "-" being standard input; runLoads loads the images at start-up, after memory is
// cleared and before the emulation thread starts. A parser finds every error (unknown option,
// missing argument, an ADDR that is not hex, a file that cannot be read, text over typeInLimit, a
// snapshot that is not good) before anything else happens, and reads the --type files then
// (finishCommandLine), so a file that changes later cannot fail half-way. Each error comes back
// as the text of one line.
//
// FILE@ADDR: the last '@' splits when one to four hex digits, and nothing else, follow it; so
// "dump@300" is the binary file "dump" at 0x300, and "me@home.txt" is a text image of that name.
// With no arguments nothing here changes what Tesk does.
#pragma once

#include "frontends/common/dap_options.h"
#include "frontends/common/debug_options.h"
#include "frontends/common/option_words.h"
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

// What every front end's command line may take beside its own options: the images, type-ins and
// snapshot, the debugger's and the tape's options, and the debug adapter's endpoint.
struct CommandFiles {
    std::vector<LoadRequest> loads;
    std::vector<TypeInText> typeIns;
    std::optional<Snapshot> snapshot; // --snapshot FILE, read and checked whole
    DebugOptions debug;               // --debug, --symbols, --trace, --break, --break-at-start
    TapeOptions tape;                 // --cassette, --tape FILE, --record FILE (tape_options.h)
    std::optional<dap::Endpoint> dap; // --dap, --dap-port: an editor debugs
};

// The arguments of --load, --type, --after and --snapshot as a parser meets them; the files
// are read only once the whole command line is known to be right.
struct InputArguments {
    std::vector<std::string_view> loadArguments;
    std::vector<std::string> typePaths;
    std::vector<std::string> afters; // the --after text of each --type
    std::optional<std::string> after;
    std::optional<std::string> snapshotPath;
};

bool isInputOption(std::string_view name);
// One of those options' values; the error line's text on a bad one.
std::optional<std::string> takeInputValue(std::string_view name, std::string_view value,
                                          InputArguments& input);

// The end of every command line's parse: an --after with no --type, --dap with the debugger's
// options, then the snapshot, the images and type-in files read, the debugger set up, and the
// tape last (it plugs the card in and may create the recording's file).
std::optional<std::string> finishCommandLine(const InputArguments& input, CommandFiles& files);

} // namespace tesk
