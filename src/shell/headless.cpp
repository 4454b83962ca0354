/*
 * Runs the machine without a window, from the command line to the exit status. runHeadless
 * installs the signal handlers, has the options parsed, starts SDL for its clock and loads the
 * monitor ROM, then either hands over to the debug adapter or calls runHeadlessMachine. That picks
 * one of two builds of runMachine, which sets the machine up and steps it until there is a reason
 * to stop. Meanwhile the PIA and tape callbacks write the transcript and note in the shared run
 * state what stopAfter looks at. The reason then gives the exit status.
 */
#include "shell/headless.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "debug/dap/server.h"
#include "debug/trace.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "screen/terminal.h"
#include "shell/typein.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace tesk {
namespace {

// The machine's own slice and its nominal length, as the emulation thread runs it.
constexpr std::int32_t sliceCycles = 50'000;
constexpr int sliceMs = 50;
// How many instructions pass between two looks at the clock and the signal flag, and between
// two flushes of a line that has not ended yet.
constexpr std::uint64_t clockInterval = 1024;
// Has to stay a multiple of clockInterval, because the loop tests it only when it looks at the
// clock: 65536 is 64 times 1024.
constexpr std::uint64_t flushInterval = 65536;

std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// Does nothing but store to a lock-free atomic, since a signal may interrupt the program at any
// point, even inside stdio or the allocator.
extern "C" void requestHeadlessStop(int) {
    stopHeadlessRun();
}

// The state of the run that the PIA watcher's plain functions share with the loop.
struct Run {
    // Points at the caller's options, so it is good only while runMachine runs; the callbacks that
    // follow it are taken off before that returns.
    const HeadlessOptions* options = nullptr;
    std::FILE* transcript = nullptr;
    bool unflushed = false;
    std::string recentOutput; // the end of the output, long enough for the longest --until text
    // 0 when no --until text is given; displayed then keeps no recent output.
    std::size_t longestUntil = 0;
    bool untilSeen = false;
    std::uint64_t trueCyclesAtStart = 0;
    std::optional<std::uint64_t> idleSince; // cycle count at the first unanswered key poll
    bool idleReached = false;
    // With --save-snapshot: the machine as the run stopped, its recording not yet closed.
    std::optional<Snapshot> stoppedMachine;
};
Run run;

// Data-sheet cycles since the run started (cpu.h's trueCycles).
std::uint64_t cyclesSoFar() {
    // A difference, because trueCycles is not set back for a run; only its value at the start is
    // noted.
    return trueCycles - run.trueCyclesAtStart;
}

void flushTranscript() {
    // unflushed is set only where a transcript exists, so fflush is never given null, which would
    // flush every open output stream.
    if (run.unflushed) std::fflush(run.transcript);
    run.unflushed = false;
}

void displayed(Byte c) {
    // A carriage return becomes a newline both in the transcript and in the text searched, which
    // is why a newline in an --until text matches it.
    const char printed = c == 0x0D ? '\n' : static_cast<char>(c);
    if (run.transcript) {
        std::fputc(printed, run.transcript);
        run.unflushed = true;
        if (printed == '\n') flushTranscript();
    }
    // Output shows that the program is busy, so the idle count starts afresh at the next key poll
    // or tape read.
    run.idleSince.reset();
    typeInDisplayed(c);
    if (run.longestUntil == 0) return;
    run.recentOutput += printed;
    // Testing after every character finds a text at the very character that completes it, so
    // comparing the end of the output is enough.
    for (const std::string& text : run.options->untilTexts)
        if (std::string_view(run.recentOutput).ends_with(text)) run.untilSeen = true;
    // Letting the string grow to twice the longest text before cutting keeps the erasures rare.
    // With a longest text of 5, the 11th character drops the oldest 6 and leaves 5, still enough
    // for any match to come.
    if (run.recentOutput.size() > 2 * run.longestUntil)
        run.recentOutput.erase(0, run.recentOutput.size() - run.longestUntil);
}

// Measures idleness in cycles between polls, not in polls. With --idle 1000, a first poll at cycle
// 5000 sets idleSince, and a poll at 6000 or later sets idleReached, provided nothing was
// displayed in between. stopAfter sees the flag once the polling instruction is done.
void keyboardPolled() {
    flushTranscript(); // the program waits for a key: show what it has printed
    if (!run.options->idleCycles) return;
    // A type-in with text still to come holds the count; one that waits only for its --after
    // text to be displayed does not, or a program that never prints it would run for ever.
    if (typeInActive() && !typeInHeldByAfter()) {
        run.idleSince.reset();
        return;
    }
    const std::uint64_t now = cyclesSoFar();
    if (!run.idleSince)
        run.idleSince = now;
    else if (now - *run.idleSince >= *run.options->idleCycles)
        run.idleReached = true;
}

// A read of the tape input: a moving tape keeps the program busy; one that has ended, or none
// playing, leaves it waiting as an empty keyboard does.
void tapeListened(bool moving) {
    if (!run.options->idleCycles) return;
    if (moving || typeInActive()) {
        run.idleSince.reset();
        return;
    }
    const std::uint64_t now = cyclesSoFar();
    // Shares idleSince with keyboardPolled, so a program that looks at the keyboard and the tape
    // in turn builds up a single count.
    if (!run.idleSince)
        run.idleSince = now;
    else if (now - *run.idleSince >= *run.options->idleCycles)
        run.idleReached = true;
}

const PiaWatcher watcher{displayed, keyboardPolled};

// Seconds, with at most three decimals, into milliseconds from 1.
std::optional<std::uint64_t> parseSeconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == text.npos ? "" : text.substr(point + 1);
    // Nine whole digits and three decimals keep the sum far inside 64 bits. A lone "." is refused
    // here and "2." just below, while ".5" passes and gives 500.
    if (whole.size() > 9 || fraction.size() > 3 || (whole.empty() && fraction.empty()))
        return std::nullopt;
    if (point != text.npos && fraction.empty()) return std::nullopt;
    std::uint64_t ms = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Before each decimal, scale drops to that digit's worth in milliseconds: for "2.5" the whole
    // part gives 2000, then scale falls to 100 and the 5 adds 500.
    std::uint64_t scale = 1000;
    ms *= scale;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        scale /= 10;
        ms += static_cast<std::uint64_t>(c - '0') * scale;
    }
    if (ms == 0) return std::nullopt;
    return ms;
}

// What the error lines say the numbers are to be.
constexpr const char* speedRange = "characters per second, a whole number from 0 to 999999999";
constexpr const char* secondsRange =
    "seconds above 0 and up to 999999999.999, with at most three decimals";

// Characters per second for the paced output: a whole number from 0 (0: no pace).
std::optional<int> parseSpeed(std::string_view text) {
    // With nine digits at most, the value fits an int and the loop needs no overflow check.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string notANumber(std::string_view option, std::string_view value, const char* wanted) {
    return "option " + std::string(option) + " wants " + wanted + ", not " + quoted(value);
}

// Judges the instruction that has just run. The order decides which reason wins when several hold:
// an --until text completed by the same instruction that reaches a cap still counts as seen, and
// idleness gives way to all the others.
std::optional<HeadlessStop> stopAfter(const Address pcBefore, Byte opcode,
                                      std::uint64_t instructions) {
    const HeadlessOptions& options = *run.options;
    if (run.untilSeen) return HeadlessStop::untilText;
    // An unchanged PC is not enough by itself: an RTS may return to its own address and yet pull
    // different bytes from the stack the next time. The opcode has to be one that would repeat.
    if (PC == pcBefore && loopsOnItself(opcode)) return HeadlessStop::selfLoop;
    if (options.maxInstructions && instructions >= *options.maxInstructions)
        return HeadlessStop::instructionCap;
    if (options.maxCycles && cyclesSoFar() >= *options.maxCycles) return HeadlessStop::cycleCap;
    if (run.idleReached) return HeadlessStop::idle;
    return std::nullopt;
}

// Upper case, as typed text and the display have it.
std::string foldedToUpperCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Milliseconds as seconds with no more decimals than needed: 2500 as "2.5".
std::string secondsText(std::uint64_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    // Adding 1000 keeps the leading zeros: 1050 ms leaves 50, which becomes "1050", then "050",
    // then "05", giving "1.05". Stripping zeros cannot empty the string, because a remainder of 0
    // has already returned.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
        fraction.pop_back();
    return text + "." + fraction;
}

} // namespace

// Names the opcodes for which ending at their own address means staying there. A branch changes no
// flags, so once D0 FE has been taken to itself it is taken again. The caller must compare PC as
// well, since most jumps and branches go elsewhere.
bool loopsOnItself(Byte opcode) {
    switch (opcode) {
    case 0x4C: // JMP abs
    case 0x6C: // JMP (abs)
    case 0x10: // the branches: only a taken one can end where it started
    case 0x30:
    case 0x50:
    case 0x70:
    case 0x90:
    case 0xB0:
    case 0xD0:
    case 0xF0:
    case 0x02: // the halting values
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2:
        return true;
    default:
        return false;
    }
}

// Only leaves a request, which the loop looks at every clockInterval instructions. runMachine
// clears it at its end and not at its start, so a signal that comes during the start-up still ends
// the run.
void stopHeadlessRun() {
    terminationRequested.store(true, std::memory_order_relaxed);
}

bool headlessRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return false;
        if (argument == "--headless") return true;
    }
    return false;
}

// Returns the problem to print, or nullopt when there is none. --help also returns nullopt, at
// once and with the rest unread and unchecked, so a caller has to look at options.help before it
// uses anything else. Checks that involve several options wait until the loop is over, and files
// are read after those, so a bad option is reported before any image or type-in is opened.
std::optional<std::string> parseHeadlessCommandLine(int argc, const char* const* argv,
                                                    HeadlessOptions& options) {
    options = {};
    std::vector<std::string_view> loadArguments;
    std::vector<std::string> typePaths;
    std::optional<std::string> snapshotPath;
    std::vector<std::string> afters; // the --after text of each --type
    // Held for the next --type; a second --after before that one replaces the first.
    std::optional<std::string> after;
    bool speedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            // A final "--" is accepted, but nothing may follow it, as there are no positional
            // arguments.
            if (i + 1 < argc) return "unexpected argument " + quoted(argv[i + 1]);
            break;
        }
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return std::nullopt;
        }
        if (argument == "--headless") continue;
        std::optional<std::string> dapProblem;
        if (dap::takeDapOption(argc, argv, i, options.dap, dapProblem)) {
            if (dapProblem) return dapProblem;
            continue;
        }
        std::optional<std::string> tapeProblem;
        if (takeTapeOption(argc, argv, i, options.tape, tapeProblem)) {
            if (tapeProblem) return tapeProblem;
            continue;
        }
        if (argument == "--screen") {
            options.screen = true;
            continue;
        }
        if (argument == "--paced") {
            options.paced = true;
            continue;
        }
        if (argument == "--real-speed") {
            options.realSpeed = true;
            continue;
        }
        if (argument == "--ram-8k") {
            options.ram8k = true;
            continue;
        }
        if (takeDebugFlag(argument, options.debug, false)) continue;
        // "--name=value" or "--name value"
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        // Splits at the first equals sign only, so "--until=A=B" has the value "A=B". With no
        // equals sign, npos makes the name the whole argument.
        const std::string_view name = argument.substr(0, equals);
        static constexpr std::string_view valued[] = {
            "--load",       "--type",     "--until",        "--max-instructions",
            "--max-cycles", "--idle",     "--timeout",      "--terminal-speed",
            "--after",      "--snapshot", "--save-snapshot"};
        if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued) &&
            !isDebugValueOption(name)) {
            // A lone "-" is not called an option and gets the message below instead.
            if (argument.size() > 1 && argument[0] == '-')
                return "unknown option " + quoted(argument);
            return "unexpected argument " + quoted(argument);
        }
        std::string_view value;
        // A separate value is taken whatever it looks like, even with a leading dash; "--type -"
        // depends on this.
        if (equals != argument.npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return "option " + std::string(name) + " needs a value";

        if (isDebugValueOption(name)) {
            takeDebugValue(name, value, options.debug);
        } else if (name == "--snapshot") {
            snapshotPath = value;
        } else if (name == "--save-snapshot") {
            if (value.empty()) return std::string("option --save-snapshot needs a file");
            options.saveSnapshotPath = value;
        } else if (name == "--load") {
            loadArguments.push_back(value);
        } else if (name == "--type") {
            typePaths.emplace_back(value);
            // Pushed for every --type, with an empty text when no --after came before it, so that
            // afters and typePaths keep the same length and order.
            afters.push_back(after.value_or(""));
            after.reset();
        } else if (name == "--after") {
            if (auto problem = afterProblem(value)) return problem;
            after = value;
        } else if (name == "--until") {
            if (value.empty()) return std::string("option --until needs a text that is not empty");
            // Folded because displayed compares exactly: a text left in lower case would not match
            // upper-case output.
            options.untilTexts.push_back(foldedToUpperCase(value));
        } else if (name == "--timeout") {
            options.timeoutMs = parseSeconds(value);
            if (!options.timeoutMs) return notANumber(name, value, secondsRange);
        } else if (name == "--terminal-speed") {
            const auto speed = parseSpeed(value);
            if (!speed) return notANumber(name, value, speedRange);
            options.terminalSpeed = *speed;
            speedGiven = true;
        } else {
            // Only --max-instructions, --max-cycles and --idle get this far. A name added to
            // valued without a branch of its own would end up here and be stored as idleCycles.
            const auto count = parseCount(value);
            if (!count) return notANumber(name, value, countRange);
            (name == "--max-instructions" ? options.maxInstructions
             : name == "--max-cycles"     ? options.maxCycles
                                          : options.idleCycles) = count;
        }
    }
    if (after) return std::string("option --after needs a --type after it");
    // Tested after the loop because --paced may stand after the option that needs it.
    if (speedGiven && !options.paced)
        return std::string("option --terminal-speed applies only with --paced");
    if (options.realSpeed && !options.paced)
        return std::string("option --real-speed applies only with --paced");
    if (options.dap &&
        (!options.untilTexts.empty() || options.maxInstructions || options.maxCycles ||
         options.idleCycles || options.screen || options.paced || options.ram8k || snapshotPath ||
         !options.saveSnapshotPath.empty()))
        return std::string("with --dap only --load, --type and --timeout apply");
    if (options.dap && options.debug.any()) return std::string(dap::optionsClash);

    // The files last, once the options are known to be right.
    if (snapshotPath) {
        if (auto problem = readSnapshotFile(*snapshotPath, options.snapshot.emplace()))
            return problem->message;
    }
    if (auto problem = readInputFiles(loadArguments, typePaths, options.loads, options.typeIns))
        return problem;
    // Relies on readInputFiles giving the type-ins in the order of typePaths, one for each; more
    // of them would read past the end of afters.
    for (std::size_t k = 0; k < options.typeIns.size(); ++k)
        options.typeIns[k].after = afters[k];
    if (options.debug.any()) {
        // Needs the snapshot to have been read already, since a cassette in it counts as much as a
        // tape option does.
        options.debug.cassetteCard =
            options.tape.wanted() || (options.snapshot && options.snapshot->cassette);
        if (auto problem = prepareDebugging(options.debug)) return problem;
    }
    // Last: it plugs the card in and may create the recording's file.
    if (auto problem = setUpTape(options.tape)) return problem;
    if (options.snapshot) applyTapeOptions(options.tape, *options.snapshot);
    return std::nullopt;
}

const char* headlessUsageText() {
    // Static, so the text is put together once and the pointer returned stays valid after the
    // call.
    static const std::string text =
        std::string(
            "Usage: tesk --headless [options]\n"
            "Runs the Apple 1 with no window: keys from files, the display on standard output.\n"
            "\n"
            "  --load FILE       load the text memory image FILE before the machine starts\n"
            "  --load FILE@ADDR  load the binary image FILE at the hex address ADDR (0-FFFF)\n"
            "  --type FILE       type FILE into the machine, each key once the program took the\n"
            "                    last; - reads standard input\n"
            "  --after TEXT      the next --type waits until the program has displayed TEXT\n"
            "                    since the type-in before it ended\n"
            "  --screen          print the final 40 x 24 screen instead of the output as it comes\n"
            "  --until TEXT      stop once the output contains TEXT\n"
            "  --max-instructions N  stop after N instructions\n"
            "  --max-cycles N    stop after N 6502 cycles (the data sheet's counts)\n"
            "  --timeout SECONDS stop after SECONDS of wall-clock time (e.g. 2.5)\n"
            "  --idle N          stop once everything is typed and the program has waited N\n"
            "                    cycles for a key\n"
            "  --paced           run at the machine's own 1 MHz and terminal pace\n"
            "  --real-speed      with --paced: the 6502's cycles at the real 1.023 MHz instead\n"
            "  --terminal-speed N  with --paced: output characters per second (default 60)\n"
            "  --ram-8k          the 8 KiB limit: writes to 2000-FEFF are ignored (Ctrl+E)\n"
            "  --snapshot FILE   start from the snapshot FILE instead of a reset\n"
            "  --save-snapshot FILE  write a snapshot to FILE when the run stops\n") +
        tapeOptionsHelp +
        "  --symbols FILE    load an ld65 label file (-Ln) or debug file (--dbgfile)\n"
        "  --trace FILE      write a line per instruction run to FILE\n"
        "  --break ADDR      stop at ADDR (hex, or a name from the symbols, NAME+hh)\n"
        "  --break-at-start  stop before the first instruction\n"
        "  --dap             an editor drives the run over standard input and output (the\n"
        "                    Debug Adapter Protocol); --load, --type and --timeout apply\n"
        "  --dap-port [HOST:]PORT  the same over TCP, on 127.0.0.1 unless HOST is given\n"
        "  -h, --help        print this help and exit\n"
        "\n"
        "TEXT of --until and --after is folded to upper case, as typed text is, and a newline\n"
        "character in it matches a carriage return. --load, --type, --after, --until,\n"
        "--symbols and --break may be given more than once; -- ends the options. Exit status:\n"
        "0 --until text seen, 3 the program loops on itself, 4 instruction cap, 5 cycle cap,\n"
        "6 timeout, 7 idle, 8 interrupted by a signal, each but 0 with a line on standard\n"
        "error saying so, 9 a break, with the registers; 1 the machine could not start,\n"
        "2 bad command line or input, 10 the snapshot could not be written.\n";
    return text.c_str();
}

namespace {

// The whole run; debugged picks the loop once: through the debug core, or the plain one.
template <bool debugged>
HeadlessResult runMachine(const HeadlessOptions& options, std::FILE* transcript) {
    // Drops everything an earlier run left. Nothing clears it at the end, so stoppedMachine can
    // still be read after the return, until the next run.
    run = {};
    run.options = &options;
    run.transcript = transcript;
    for (const std::string& text : options.untilTexts)
        run.longestUntil = std::max(run.longestUntil, text.size());

    // At speed 0 outputDelay returns 0 and characters cost no wait. At 60 the interval is 1000 /
    // 60, which is 16 ms in integer division.
    setTerminalSpeed(options.paced ? options.terminalSpeed : 0);
    setPiaWatcher(&watcher); // loaded bytes for DSP are output as in the window
    setTapeListener(tapeListened);
    resetTerminal();
    clearMemory();
    resetPia();
    // Comes after the clearing, which would wipe what it restores, and before the loads, so that
    // loaded files go on top of the snapshot's memory.
    if (options.snapshot) restoreMachine(*options.snapshot);
    runLoads(options.loads);
    if (options.ram8k) setRam8k(1); // after the loads, which the limit does not hold back
    // A restored machine goes on from where its snapshot was taken; a reset would lose that place.
    if (!options.snapshot) cpuReset();
    cancelTypeIn();
    for (const TypeInText& typeIn : options.typeIns)
        queueTypeIn(typeIn.text, typeIn.source.c_str(), typeIn.after);
    // Noted after all the set-up, so whatever the reset, the restore or the loads did to
    // trueCycles counts neither towards --max-cycles nor in the result.
    run.trueCyclesAtStart = trueCycles;

    // The timeout runs from here, so time spent reading and loading the files is not charged to
    // it.
    const auto started = std::chrono::steady_clock::now();
    HeadlessResult result;
    std::uint32_t lastSliceTick = 0; // as the emulation thread starts
    RealSpeedAnchor anchor;
    std::optional<HeadlessStop> stop;
    while (!stop) {
        // While a tape plays, slices follow each other without a wait. Otherwise the wait comes
        // before the slice, and 50'000 cycles in each 50 ms make the 1 MHz pace when --real-speed
        // is not given.
        if (options.paced && tapeState() != TapeState::playing) {
            const std::uint32_t now = SDL_GetTicks();
            SDL_Delay(options.realSpeed ? realSpeedWait(anchor, now, trueCycles)
                                        : pacingWait(now, lastSliceTick, sliceMs));
            lastSliceTick = now;
        }
        cycleCount = 0;
        while (!stop && cycleCount < sliceCycles) {
            typeInStep();
            const Address before = PC;
            // Fetched before the step, which moves PC and may even overwrite the instruction it
            // runs.
            const Byte opcode = peekMemory(PC);
            if (!debugged) {
                cpuStep();
            } else if (!debugExecute()) {
                // The break skips the count and stopAfter, so a turn in which debugExecute returns
                // false adds nothing to result.instructions.
                stop = HeadlessStop::breakpoint;
                break;
            }
            ++result.instructions;
            stop = stopAfter(before, opcode, result.instructions);
            // A reason found by stopAfter goes before a timeout or a signal. Those two are looked
            // at only on every 1024th instruction, which spares the loop a clock call per step and
            // can delay them by up to 1023 instructions.
            if (stop || result.instructions % clockInterval != 0) continue;
            if (options.timeoutMs && std::chrono::steady_clock::now() - started >=
                                         std::chrono::milliseconds(*options.timeoutMs))
                stop = HeadlessStop::timeout;
            else if (terminationRequested.load(std::memory_order_relaxed))
                stop = HeadlessStop::terminated;
            else if (result.instructions % flushInterval == 0)
                flushTranscript();
        }
        cycleCount = 0;
    }
    // A stop can fall in the middle of a line, whose characters may still be waiting in the stdio
    // buffer.
    flushTranscript();
    // Before the recording is closed, so that the snapshot says one was under way.
    if (!options.saveSnapshotPath.empty()) run.stoppedMachine = captureMachine();
    stopRecording();
    // Both callbacks read run.options, which belongs to the caller, so neither may stay in place
    // after the return.
    setTapeListener(nullptr);
    setPiaWatcher(nullptr);
    cancelTypeIn();
    terminationRequested.store(false, std::memory_order_relaxed); // this run has taken it
    // The outer loop ends only when stop holds a value, so it can be read without a test.
    result.stop = *stop;
    result.cycles = cyclesSoFar();
    result.pc = PC;
    return result;
}

} // namespace

// Compiling the loop twice keeps the debugger's branch out of the plain run. In the debugged one,
// the debugger is attached and the entry stop arranged before the first instruction, and the trace
// is ended only after the last.
HeadlessResult runHeadlessMachine(const HeadlessOptions& options, std::FILE* transcript) {
    if (!options.debug.any()) return runMachine<false>(options, transcript);
    // A halting opcode is the self-loop stop here; the debugger's catch would hide it.
    setCatchHalt(false);
    attachDebugger();
    if (options.debug.breakAtStart) stopAtEntry();
    HeadlessResult result = runMachine<true>(options, transcript);
    stopTrace();
    return result;
}

std::string headlessStopLine(const HeadlessOptions& options, const HeadlessResult& result) {
    char text[160];
    // The value_or defaults below are not expected in the text: the cycle cap, timeout and idle
    // reasons arise only when their option is set.
    switch (result.stop) {
    case HeadlessStop::untilText:
        return {};
    case HeadlessStop::selfLoop:
        std::snprintf(text, sizeof text, "the program loops on itself at %04X",
                      static_cast<unsigned>(result.pc));
        break;
    case HeadlessStop::instructionCap:
        std::snprintf(text, sizeof text, "%llu instructions run (--max-instructions)",
                      static_cast<unsigned long long>(result.instructions));
        break;
    case HeadlessStop::cycleCap:
        // Gives both numbers because the count can pass the cap, which is tested after whole
        // instructions: with a cap of 100, a 4-cycle instruction begun at 99 ends at 103.
        std::snprintf(text, sizeof text, "%llu cycles run (--max-cycles %llu)",
                      static_cast<unsigned long long>(result.cycles),
                      static_cast<unsigned long long>(options.maxCycles.value_or(0)));
        break;
    case HeadlessStop::timeout:
        std::snprintf(text, sizeof text, "%s seconds passed (--timeout)",
                      secondsText(options.timeoutMs.value_or(0)).c_str());
        break;
    case HeadlessStop::idle:
        std::snprintf(text, sizeof text, "no key taken for %llu cycles",
                      static_cast<unsigned long long>(options.idleCycles.value_or(0)));
        break;
    case HeadlessStop::breakpoint: // described with the registers
        return {};
    case HeadlessStop::terminated:
        std::snprintf(text, sizeof text, "ended by a signal");
        break;
    }
    return std::string("tesk: stopped: ") + text;
}

int runHeadless(int argc, const char* const* argv) {
    // Before the command line, whose --record creates its file: a signal from then on ends the
    // run through its usual end, which closes the recording.
    struct sigaction action {};
    action.sa_handler = requestHeadlessStop;
    sigemptyset(&action.sa_mask);
    // Lets an interrupted read, such as typed text from standard input, carry on instead of
    // failing; the request is noticed once the machine runs.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    HeadlessOptions options;
    if (const auto problem = parseHeadlessCommandLine(argc, argv, options)) {
        std::fprintf(stderr, "tesk: %s (try 'tesk --headless --help')\n", problem->c_str());
        return headlessBadInput;
    }
    if (options.help) {
        std::fputs(headlessUsageText(), stdout);
        return 0;
    }
    // Only the clock: no window, and none of SDL's signal handlers.
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "Could not initialize SDL\n");
        return headlessCannotStart;
    }
    std::atexit(SDL_Quit);
    if (!loadMonitorRom()) {
        std::fprintf(stderr, "Could not load monitor\n");
        return headlessCannotStart;
    }
    if (options.dap)
        return dap::runHeadlessDap(
            {*options.dap, options.loads, options.typeIns, options.timeoutMs});

    // With --screen there is no transcript, but displayed still runs, so --until and --idle work
    // as they do otherwise.
    const HeadlessResult result = runHeadlessMachine(options, options.screen ? nullptr : stdout);
    if (result.stop == HeadlessStop::breakpoint)
        if (const auto stop = lastStop())
            std::fprintf(stderr, "tesk: %s\n%s", stopDescription(*stop).c_str(),
                         registersAndInstruction().c_str());
    if (options.screen) {
        const std::string screen = terminalText();
        if (!screen.empty()) std::printf("%s\n", screen.c_str());
    }
    // Empties standard output before the line on standard error, so that the two keep their order
    // when both go to the same place.
    std::fflush(stdout);
    const std::string why = headlessStopLine(options, result);
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    if (!options.saveSnapshotPath.empty()) {
        // The state comes from runMachine, which captured it before stopRecording; one captured at
        // this point would no longer show a recording under way.
        const auto bytes = encodeSnapshot(run.stoppedMachine.value_or(captureMachine()),
                                          SnapshotCompression::normal);
        if (auto problem = writeSnapshotFile(options.saveSnapshotPath, bytes)) {
            std::fprintf(stderr, "%s\n", problem->message.c_str());
            return headlessSnapshotNotWritten;
        }
    }
    // The values of HeadlessStop are the exit statuses themselves, so a change to them has to be
    // matched in the list at the end of the usage text.
    return static_cast<int>(result.stop);
}

} // namespace tesk
