#include "frontends/headless/run.h"
#include "debug/stop_text.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/quit.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "debug/trace.h"
#include "frontends/common/typein.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "screen/terminal.h"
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

// How many instructions pass between two looks at the clock and the signal flag, and between
// two flushes of a line that has not ended yet.
constexpr std::uint64_t clockInterval = 1024;
constexpr std::uint64_t flushInterval = 65536;

// The state of the run that the PIA watcher's plain functions share with the loop.
struct Run {
    const HeadlessOptions* options = nullptr;
    std::FILE* transcript = nullptr;
    bool unflushed = false;
    std::string recentOutput; // the end of the output, long enough for the longest --until text
    std::size_t longestUntil = 0;
    bool untilSeen = false;
    std::uint64_t trueCyclesAtStart = 0;
    std::optional<std::uint64_t> idleSince; // cycle count at the first unanswered key poll
    bool idleReached = false;
    bool idleOnTape = false; // reached while the program read a tape that does not move
    // With --save-snapshot: the machine as the run stopped, its recording not yet closed.
    std::optional<Snapshot> stoppedMachine;
};
Run run;

// Data-sheet cycles since the run started (cpu.h's trueCycles).
std::uint64_t cyclesSoFar() {
    return trueCycles - run.trueCyclesAtStart;
}

void flushTranscript() {
    if (run.unflushed) std::fflush(run.transcript);
    run.unflushed = false;
}

void displayed(Byte c) {
    const char printed = c == 0x0D ? '\n' : static_cast<char>(c);
    if (run.transcript) {
        std::fputc(printed, run.transcript);
        run.unflushed = true;
        if (printed == '\n') flushTranscript();
    }
    run.idleSince.reset();
    typeInDisplayed(c);
    if (run.longestUntil == 0) return;
    run.recentOutput += printed;
    for (const std::string& text : run.options->untilTexts)
        if (std::string_view(run.recentOutput).ends_with(text)) run.untilSeen = true;
    if (run.recentOutput.size() > 2 * run.longestUntil)
        run.recentOutput.erase(0, run.recentOutput.size() - run.longestUntil);
}

// A read that found the program waiting (busy false) starts or continues the idle count; a busy
// one starts it afresh. onTape: the wait that reached the count was on the tape.
void waited(bool busy, bool onTape) {
    if (busy) {
        run.idleSince.reset();
        return;
    }
    const std::uint64_t now = cyclesSoFar();
    if (!run.idleSince) {
        run.idleSince = now;
    } else if (now - *run.idleSince >= *run.options->idleCycles) {
        run.idleReached = true;
        run.idleOnTape = onTape;
    }
}

void keyboardPolled() {
    flushTranscript(); // the program waits for a key: show what it has printed
    if (!run.options->idleCycles) return;
    // A type-in with text still to come holds the count; one that waits only for its --after
    // text to be displayed does not, or a program that never prints it would run for ever.
    waited(typeInActive() && !typeInHeldByAfter(), false);
}

// A read of the tape input: a moving tape keeps the program busy; one that has ended, or none
// playing, leaves it waiting as an empty keyboard does. Text still to type does not hold the
// count here: a program reading the tape takes no keys, so it would wait for ever.
void tapeListened(bool moving) {
    if (!run.options->idleCycles) return;
    waited(moving, true);
}

const PiaWatcher watcher{displayed, keyboardPolled};

std::optional<HeadlessStop> stopAfter(const Address pcBefore, Byte opcode,
                                      std::uint64_t instructions) {
    const HeadlessOptions& options = *run.options;
    if (run.untilSeen) return HeadlessStop::untilText;
    if (PC == pcBefore && loopsOnItself(opcode)) return HeadlessStop::selfLoop;
    if (options.maxInstructions && instructions >= *options.maxInstructions)
        return HeadlessStop::instructionCap;
    if (options.maxCycles && cyclesSoFar() >= *options.maxCycles) return HeadlessStop::cycleCap;
    if (run.idleReached) return HeadlessStop::idle;
    return std::nullopt;
}

// Milliseconds as seconds with no more decimals than needed: 2500 as "2.5".
std::string secondsText(std::uint64_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
        fraction.pop_back();
    return text + "." + fraction;
}

} // namespace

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

void stopHeadlessRun() {
    requestQuit();
}

namespace {

// The run's state and the machine's start, with the watchers that feed the stop conditions.
void startRun(const HeadlessOptions& options, std::FILE* transcript) {
    run = {};
    run.options = &options;
    run.transcript = transcript;
    for (const std::string& text : options.untilTexts)
        run.longestUntil = std::max(run.longestUntil, text.size());

    setTerminalSpeed(options.paced ? options.terminalSpeed : 0);
    setPiaWatcher(&watcher); // loaded bytes for DSP are output as in the window
    setTapeListener(tapeListened);
    startMachine(
        {options.snapshot ? &*options.snapshot : nullptr, &options.loads, &options.typeIns});
    if (options.ram8k) setRam8k(1); // after the loads, which the limit does not hold back
    run.trueCyclesAtStart = trueCycles;
}

// What is left once the run has stopped: the output flushed, the machine kept for
// --save-snapshot, the recording closed, the watchers and the type-in gone.
void endRun(const HeadlessOptions& options) {
    flushTranscript();
    // Before the recording is closed, so that the snapshot says one was under way.
    if (!options.saveSnapshotPath.empty()) run.stoppedMachine = captureMachine();
    stopRecording();
    setTapeListener(nullptr);
    setPiaWatcher(nullptr);
    cancelTypeIn();
    clearQuitRequest(); // this run has taken it
}

// The whole run; debugged picks the loop once: through the debug core, or the plain one.
template <bool debugged>
HeadlessResult runMachine(const HeadlessOptions& options, std::FILE* transcript) {
    startRun(options, transcript);
    const auto started = std::chrono::steady_clock::now();
    HeadlessResult result;
    std::uint32_t lastSliceTick = 0; // as the emulation thread starts
    RealSpeedAnchor anchor;
    std::optional<HeadlessStop> stop;
    while (!stop) {
        if (options.paced && tapeState() != TapeState::playing) {
            const std::uint32_t now = SDL_GetTicks();
            SDL_Delay(options.realSpeed ? realSpeedWait(anchor, now, trueCycles)
                                        : pacingWait(now, lastSliceTick, nominalSliceMs));
            lastSliceTick = now;
        }
        cycleCount = 0;
        while (!stop && cycleCount < nominalSliceCycles) {
            typeInStep();
            const Address before = PC;
            const Byte opcode = peekMemory(PC);
            if (!debugged) {
                cpuStep();
            } else if (!debugExecute()) {
                stop = HeadlessStop::breakpoint;
                break;
            }
            ++result.instructions;
            stop = stopAfter(before, opcode, result.instructions);
            if (stop || result.instructions % clockInterval != 0) continue;
            if (options.timeoutMs && std::chrono::steady_clock::now() - started >=
                                         std::chrono::milliseconds(*options.timeoutMs))
                stop = HeadlessStop::timeout;
            else if (quitRequested())
                stop = HeadlessStop::terminated;
            else if (result.instructions % flushInterval == 0)
                flushTranscript();
        }
        cycleCount = 0;
    }
    result.textLeft = typeInActive() != 0; // before endRun cancels it
    endRun(options);
    result.stop = *stop;
    result.cycles = cyclesSoFar();
    result.pc = PC;
    result.idleOnTape = run.idleOnTape;
    return result;
}

} // namespace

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
        std::snprintf(text, sizeof text, "%llu cycles run (--max-cycles %llu)",
                      static_cast<unsigned long long>(result.cycles),
                      static_cast<unsigned long long>(options.maxCycles.value_or(0)));
        break;
    case HeadlessStop::timeout:
        std::snprintf(text, sizeof text, "%s seconds passed (--timeout)",
                      secondsText(options.timeoutMs.value_or(0)).c_str());
        break;
    case HeadlessStop::idle:
        if (result.idleOnTape)
            std::snprintf(text, sizeof text, "%s for %llu cycles%s",
                          tapeState() == TapeState::ended
                              ? "the tape has ended; the program waited on it"
                              : "no tape is playing; the program waited on one",
                          static_cast<unsigned long long>(options.idleCycles.value_or(0)),
                          result.textLeft ? ", with text still to type" : "");
        else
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

int runHeadless(const HeadlessOptions& options) {
    const HeadlessResult result = runHeadlessMachine(options, options.screen ? nullptr : stdout);
    if (result.stop == HeadlessStop::breakpoint)
        if (const auto stop = lastStop())
            std::fprintf(stderr, "tesk: %s\n%s", stopDescription(*stop).c_str(),
                         registersAndInstruction().c_str());
    if (options.screen) {
        const std::string screen = terminalText();
        if (!screen.empty()) std::printf("%s\n", screen.c_str());
    }
    std::fflush(stdout);
    const std::string why = headlessStopLine(options, result);
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    if (!options.saveSnapshotPath.empty()) {
        const auto bytes = encodeSnapshot(run.stoppedMachine.value_or(captureMachine()),
                                          SnapshotCompression::normal);
        if (auto problem = writeSnapshotFile(options.saveSnapshotPath, bytes)) {
            std::fprintf(stderr, "%s\n", problem->message.c_str());
            return headlessSnapshotNotWritten;
        }
    }
    return static_cast<int>(result.stop);
}

} // namespace tesk
