// The headless runner's command line: tesk --headless and its options (frontends/headless/run.h
// says what each does). Built from the pieces of frontends/common/command_files.h, which the
// window's command line shares: every error (an unknown option, a bad number, a file that cannot
// be read) is found before anything starts, and comes back as the text of one line.
#pragma once

#include "frontends/common/command_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// The headless runner's own options beside those every front end takes (CommandFiles: the
// images, type-ins and snapshot, the debugger's, the tape's and the debug adapter's options).
struct HeadlessOptions : CommandFiles {
    std::vector<std::string> untilTexts;
    std::optional<std::uint64_t> maxInstructions;
    std::optional<std::uint64_t> maxCycles;
    std::optional<std::uint64_t> timeoutMs;
    std::optional<std::uint64_t> idleCycles;
    bool screen = false;
    bool paced = false;
    bool realSpeed = false;       // with paced only
    int terminalSpeed = 60;       // with paced only
    bool ram8k = false;           // --ram-8k: writes to 0x2000-0xFEFF are ignored
    std::string saveSnapshotPath; // --save-snapshot; empty: none
    bool help = false;
};

// True when the arguments ask for the headless mode: one of them, before any --, is --headless.
bool headlessRequested(int argc, const char* const* argv);

// argv[1..argc-1] (--headless among them) into options; the error line's text on a bad command
// line. --help ends the parse where it stands, before any file is read.
std::optional<std::string> parseHeadlessCommandLine(int argc, const char* const* argv,
                                                    HeadlessOptions& options);

const char* headlessUsageText();

} // namespace tesk
