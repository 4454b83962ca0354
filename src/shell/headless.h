// The headless machine: tesk --headless runs the whole Apple 1 with no window, for scripts and
// CI jobs. The keyboard is fed from files, the display goes to standard output, and the run ends
// on a condition given on the command line, each with an exit status of its own.
//
//   tesk --headless [--load FILE[@ADDR]]... [--type FILE]... [--screen] [--until TEXT]...
//        [--max-instructions N] [--max-cycles N] [--timeout SECONDS] [--idle N]
//        [--paced [--terminal-speed N]] [--cassette] [--tape FILE] [--record FILE] [--help]
//
// It is the real machine: the memory map with its protections at their start-up values, the
// PIA, the monitor ROM found as the window finds it, the processor. --load and --type follow the
// rules of Tesk's own command line (command_line.h): the loads run after memory is cleared and
// before the processor is reset; the --type files go through the type-in queue (typein.h), whose
// next key is pressed between two instructions once the program has taken the previous one.
//
// Output: every character the program writes to DSP goes to standard output as it is written,
// a carriage return as '\n', flushed at each line end and whenever the program waits for a key.
// With --screen the output is instead the final 40 x 24 screen as text (terminalText), so a
// script gets the screen alone.
//
// Stop conditions, checked after every instruction in this order; the exit status says which:
//   0  the output contains one of the --until texts (matched against the output as printed)
//   3  the program loops on itself: an instruction left PC where it was
//   4  --max-instructions N instructions have run
//   5  --max-cycles N cycles have run
//   6  --timeout SECONDS of wall-clock time have passed
//   7  --idle N: the type-in is used up, and the program has printed nothing and taken no key
//      for N cycles while reading KBDCR and finding no key
//   8  a termination signal (SIGINT, SIGTERM)
// and, apart from them: 1 the machine could not start (no monitor ROM), 2 a bad command line
// or bad input (one line on standard error). Without a stop condition that ever holds, the run
// goes on until a signal ends it.
//
// Speed: as fast as the processor goes, with the terminal's pace off. --paced runs the machine's
// own slices of 50 000 cycles paced to 50 ms and paces the output at --terminal-speed characters
// per second (60 unless given, the window's default), so timing-dependent programs behave as in
// the window. The speed is an option, not read from tesk.cfg, so that a script's result does not
// depend on a file that the window rewrites at every exit.
//
// Tapes: --cassette, --tape and --record plug the cassette card in (tape_options.h). The tape is
// read at the machine's full speed like everything else (and a --paced run drops its waits while
// the tape plays); a program still reading the tape input after the tape has ended, or with no
// tape playing, counts as idle for --idle. A recording is closed at the end of the run, whatever
// ended it.
//
// What it leaves alone: the window and its command line; no SDL window is opened, no settings
// file is read or written, no thread is started (the processor runs on the calling thread).
#pragma once

#include "shell/command_line.h"
#include "shell/tape_options.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// Why a headless run ended; the value is the exit status.
enum class HeadlessStop : int {
    untilText = 0,
    selfLoop = 3,
    instructionCap = 4,
    cycleCap = 5,
    timeout = 6,
    idle = 7,
    terminated = 8,
};

inline constexpr int headlessCannotStart = 1;
inline constexpr int headlessBadInput = 2;

struct HeadlessOptions {
    std::vector<LoadRequest> loads;
    std::vector<TypeInText> typeIns;
    std::vector<std::string> untilTexts;
    std::optional<std::uint64_t> maxInstructions;
    std::optional<std::uint64_t> maxCycles;
    std::optional<std::uint64_t> timeoutMs;
    std::optional<std::uint64_t> idleCycles;
    bool screen = false;
    bool paced = false;
    int terminalSpeed = 60; // with paced only
    TapeOptions tape;
    bool help = false;
};

// True when the arguments ask for the headless mode: one of them is --headless.
bool headlessRequested(int argc, const char* const* argv);

// argv[1..argc-1] (--headless among them) into options; the error line's text on a bad command
// line. --help ends the parse where it stands, before any file is read.
std::optional<std::string> parseHeadlessCommandLine(int argc, const char* const* argv,
                                                    HeadlessOptions& options);

const char* headlessUsageText();

struct HeadlessResult {
    HeadlessStop stop = HeadlessStop::selfLoop;
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
};

// Runs the machine with the monitor ROM page as it is now: resets the terminal, clears memory,
// resets the PIA, runs the loads, resets the processor, queues the type-ins and steps until a
// stop condition holds. The transcript goes to transcript (null: nowhere).
HeadlessResult runHeadlessMachine(const HeadlessOptions& options, std::FILE* transcript);

// The whole mode, for main: parse, start up, run, print; returns the exit status.
int runHeadless(int argc, const char* const* argv);

} // namespace tesk
