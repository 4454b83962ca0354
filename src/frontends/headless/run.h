// The headless machine: tesk --headless runs the whole Apple 1 with no window, for scripts and
// CI jobs. The keyboard is fed from files, the display goes to standard output, and the run ends
// on a condition given on the command line, each with an exit status of its own.
//
//   tesk --headless [--load FILE[@ADDR]]... [[--after TEXT] --type FILE]... [--screen]
//        [--until TEXT]... [--max-instructions N] [--max-cycles N] [--timeout SECONDS]
//        [--idle N] [--paced [--real-speed] [--terminal-speed N]] [--ram-8k] [--snapshot FILE]
//        [--save-snapshot FILE] [--symbols FILE]... [--trace FILE] [--break ADDR]...
//        [--break-at-start] [--cassette] [--tape FILE] [--record FILE] [-h|--help] [--]
//   tesk --headless --dap | --dap-port [HOST:]PORT [--load ...]... [--type ...]... [--timeout S]
//
// It is the real machine: the memory map with its protections at their start-up values (--ram-8k
// turns on the 8 KiB limit, as Ctrl+E does in the window), the PIA, the monitor ROM found as the
// window finds it, the processor. --load and --type follow the rules of Tesk's own command line
// (command_line.h): the loads run after memory is cleared and before the processor is reset; the
// --type files go through the type-in queue (typein.h), whose next key is pressed between two
// instructions once the program has taken the previous one. An
// --after TEXT holds the --type after it until the program has displayed TEXT since the type-in
// before ended. The texts of --until and --after are folded to upper case, as typed text is.
//
// Output: every character the program writes to DSP goes to standard output as it is written,
// a carriage return as '\n', flushed at each line end and whenever the program waits for a key.
// With --screen the output is instead the final 40 x 24 screen as text (terminalText), so a
// script gets the screen alone.
//
// Stop conditions, checked after every instruction in this order; the exit status says which,
// and for each but the first runHeadless prints one line on standard error saying why:
//   0  the output contains one of the --until texts (matched against the output as printed)
//   3  the program loops on itself: a JMP to itself, a taken branch to itself or a halting
//      opcode left PC where it was (loopsOnItself); an RTS or RTI that returns to its own
//      address goes on
//   4  --max-instructions N instructions have run
//   5  --max-cycles N cycles have run
//   6  --timeout SECONDS of wall-clock time have passed
//   7  --idle N: the type-in is used up (or waits only for its --after text), and the program
//      has printed nothing and taken no key for N cycles while reading KBDCR and finding no key
//   8  a termination signal (SIGINT, SIGTERM), or stopHeadlessRun
//   9  a --break address (or --break-at-start): the registers and the instruction go to
//      standard error
// Cycles here are the data sheet's (cpu.h's trueCycles), not the charges that pace slices.
// and, apart from them: 1 the machine could not start (no monitor ROM), 2 a bad command line
// or bad input (one line on standard error). Without a stop condition that ever holds, the run
// goes on until a signal ends it.
//
// Speed: as fast as the processor goes, with the terminal's pace off. --paced runs the machine's
// own slices of 50 000 cycles paced to 50 ms and paces the output at --terminal-speed characters
// per second (60 unless given, the window's default), so timing-dependent programs behave as in
// the window; with --real-speed the slices are paced instead so that the data-sheet cycles run
// at the real machine's 1.023 MHz (realSpeedWait, emulation.h). The speed is an option, not read
// from tesk.cfg, so that a script's result does not depend on a file that the window rewrites at
// every exit.
//
// Snapshots (snapshot.h): --snapshot FILE starts the machine from FILE, read and checked whole
// with the command line, in place of the processor's reset; the --load images then go on top.
// --save-snapshot FILE writes the machine as it is when the run stops, whatever the reason; when
// that fails, the run ends with status 10 and "Could not write FILE" on standard error.
//
// The debugger's options (debug/session.h) run the processor through the debug core, chosen
// once for the run; without them the loop is the plain one. --trace writes a line per
// instruction run.
//
// Tapes: --cassette, --tape and --record plug the cassette card in (tape_options.h). The tape is
// read at the machine's full speed like everything else (and a --paced run drops its waits while
// the tape plays); a program still reading the tape input after the tape has ended, or with no
// tape playing, counts as idle for --idle, whatever --type still has to type (the program takes
// no keys while it reads the tape), and the stop line says so. A recording is closed at the end of
// the run, whatever ended it.
//
// What it leaves alone: the window and its command line; no SDL window is opened, no settings
// file is read or written, no thread is started (the processor runs on the calling thread).
#pragma once

#include "frontends/headless/options.h"
#include "types.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

inline constexpr int headlessCannotStart = 1;
inline constexpr int headlessBadInput = 2;
inline constexpr int headlessSnapshotNotWritten = 10;

// Why a headless run ended; the value is the exit status.
enum class HeadlessStop : int {
    untilText = 0,
    selfLoop = 3,
    instructionCap = 4,
    cycleCap = 5,
    timeout = 6,
    idle = 7,
    terminated = 8,
    breakpoint = 9,
};

struct HeadlessResult {
    HeadlessStop stop = HeadlessStop::selfLoop;
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0; // data-sheet cycles
    Address pc = 0;           // PC when the run stopped
    bool idleOnTape = false;  // idle: the program was reading a tape that did not move
    bool textLeft = false;    // idle on the tape: --type had text still to type
};

// True for the opcodes that count as a loop on itself when they leave PC where it was: JMP
// absolute and indirect, the eight branches and the halting values. tesk-run uses it too.
bool loopsOnItself(Byte opcode);

// Ends the running headless run at its next look at the clock, as a termination signal does;
// safe in a signal handler. The run that stops takes the request.
void stopHeadlessRun();

// The line runHeadless prints on standard error for a stop: "tesk: stopped: " and why; empty
// for the --until text.
std::string headlessStopLine(const HeadlessOptions& options, const HeadlessResult& result);

// Runs the machine with the monitor ROM page as it is now: resets the terminal, clears memory,
// resets the PIA, runs the loads, resets the processor, queues the type-ins and steps until a
// stop condition holds. The transcript goes to transcript (null: nowhere).
HeadlessResult runHeadlessMachine(const HeadlessOptions& options, std::FILE* transcript);

// The whole run, for main once the command line is read and the machine can start
// (startWithoutWindow): run, print, write the snapshot; returns the exit status.
int runHeadless(const HeadlessOptions& options);

} // namespace tesk
