#include "shell/headless.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "screen/terminal.h"
#include "shell/typein.h"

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
constexpr std::uint64_t flushInterval = 65536;

std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void requestHeadlessStop(int) {
    terminationRequested.store(true, std::memory_order_relaxed);
}

// The state of the run that the PIA watcher's plain functions share with the loop.
struct Run {
    const HeadlessOptions* options = nullptr;
    std::FILE* transcript = nullptr;
    bool unflushed = false;
    std::string recentOutput; // the end of the output, long enough for the longest --until text
    std::size_t longestUntil = 0;
    bool untilSeen = false;
    std::uint64_t cyclesOfPastSlices = 0;
    std::optional<std::uint64_t> idleSince; // cycle count at the first unanswered key poll
    bool idleReached = false;
};
Run run;

std::uint64_t cyclesSoFar() {
    return run.cyclesOfPastSlices + static_cast<std::uint32_t>(cycleCount);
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
    if (run.longestUntil == 0) return;
    run.recentOutput += printed;
    for (const std::string& text : run.options->untilTexts)
        if (std::string_view(run.recentOutput).ends_with(text)) run.untilSeen = true;
    if (run.recentOutput.size() > 2 * run.longestUntil)
        run.recentOutput.erase(0, run.recentOutput.size() - run.longestUntil);
}

void keyboardPolled() {
    flushTranscript(); // the program waits for a key: show what it has printed
    if (!run.options->idleCycles) return;
    if (typeInActive()) {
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
    if (whole.size() > 9 || fraction.size() > 3 || (whole.empty() && fraction.empty()))
        return std::nullopt;
    if (point != text.npos && fraction.empty()) return std::nullopt;
    std::uint64_t ms = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
    }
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

// Characters per second for the paced output: a whole number from 0 (0: no pace).
std::optional<int> parseSpeed(std::string_view text) {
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

std::optional<HeadlessStop> stopAfter(const Address pcBefore, std::uint64_t instructions) {
    const HeadlessOptions& options = *run.options;
    if (run.untilSeen) return HeadlessStop::untilText;
    if (PC == pcBefore) return HeadlessStop::selfLoop;
    if (options.maxInstructions && instructions >= *options.maxInstructions)
        return HeadlessStop::instructionCap;
    if (options.maxCycles && cyclesSoFar() >= *options.maxCycles) return HeadlessStop::cycleCap;
    if (run.idleReached) return HeadlessStop::idle;
    return std::nullopt;
}

} // namespace

bool headlessRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--headless") return true;
    return false;
}

std::optional<std::string> parseHeadlessCommandLine(int argc, const char* const* argv,
                                                    HeadlessOptions& options) {
    options = {};
    std::vector<std::string_view> loadArguments;
    std::vector<std::string> typePaths;
    bool speedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            options.help = true;
            return std::nullopt;
        }
        if (argument == "--headless") continue;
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
        // "--name=value" or "--name value"
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        static constexpr std::string_view valued[] = {
            "--load",       "--type", "--until",   "--max-instructions",
            "--max-cycles", "--idle", "--timeout", "--terminal-speed"};
        if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued)) {
            if (argument.size() > 1 && argument[0] == '-')
                return "unknown option " + quoted(argument);
            return "unexpected argument " + quoted(argument);
        }
        std::string_view value;
        if (equals != argument.npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return "option " + std::string(name) + " needs a value";

        if (name == "--load") {
            loadArguments.push_back(value);
        } else if (name == "--type") {
            typePaths.emplace_back(value);
        } else if (name == "--until") {
            if (value.empty()) return std::string("option --until needs a text that is not empty");
            options.untilTexts.emplace_back(value);
        } else if (name == "--timeout") {
            options.timeoutMs = parseSeconds(value);
            if (!options.timeoutMs)
                return notANumber(name, value, "seconds above 0, with at most three decimals");
        } else if (name == "--terminal-speed") {
            const auto speed = parseSpeed(value);
            if (!speed) return notANumber(name, value, "characters per second, a whole number");
            options.terminalSpeed = *speed;
            speedGiven = true;
        } else {
            const auto count = parseCount(value);
            if (!count) return notANumber(name, value, "a whole number from 1");
            (name == "--max-instructions" ? options.maxInstructions
             : name == "--max-cycles"     ? options.maxCycles
                                          : options.idleCycles) = count;
        }
    }
    if (speedGiven && !options.paced)
        return std::string("option --terminal-speed applies only with --paced");

    // The files last, once the options are known to be right.
    if (auto problem = readInputFiles(loadArguments, typePaths, options.loads, options.typeIns))
        return problem;
    return setUpTape(options.tape);
}

const char* headlessUsageText() {
    static const std::string text =
        std::string(
            "Usage: tesk --headless [options]\n"
            "Runs the Apple 1 with no window: keys from files, the display on standard output.\n"
            "\n"
            "  --load FILE       load the text memory image FILE before the machine starts\n"
            "  --load FILE@ADDR  load the binary image FILE at the hex address ADDR (0-FFFF)\n"
            "  --type FILE       type FILE into the machine, each key once the program took the\n"
            "                    last; - reads standard input\n"
            "  --screen          print the final 40 x 24 screen instead of the output as it comes\n"
            "  --until TEXT      stop once the output contains TEXT (a carriage return is \\n)\n"
            "  --max-instructions N  stop after N instructions\n"
            "  --max-cycles N    stop after N emulated cycles\n"
            "  --timeout SECONDS stop after SECONDS of wall-clock time (e.g. 2.5)\n"
            "  --idle N          stop once everything is typed and the program has waited N\n"
            "                    cycles for a key\n"
            "  --paced           run at the machine's own 1 MHz and terminal pace\n"
            "  --terminal-speed N  with --paced: output characters per second (default 60)\n") +
        tapeOptionsHelp +
        "  --help            print this help and exit\n"
        "\n"
        "--load, --type and --until may be given more than once. Exit status: 0 --until text\n"
        "seen, 3 the program loops on itself, 4 instruction cap, 5 cycle cap, 6 timeout,\n"
        "7 idle, 8 interrupted by a signal; 1 the machine could not start, 2 bad command\n"
        "line or input.\n";
    return text.c_str();
}

HeadlessResult runHeadlessMachine(const HeadlessOptions& options, std::FILE* transcript) {
    run = {};
    run.options = &options;
    run.transcript = transcript;
    for (const std::string& text : options.untilTexts)
        run.longestUntil = std::max(run.longestUntil, text.size());

    setTerminalSpeed(options.paced ? options.terminalSpeed : 0);
    setPiaWatcher(&watcher); // loaded bytes for DSP are output as in the window
    setTapeListener(tapeListened);
    resetTerminal();
    clearMemory();
    resetPia();
    runLoads(options.loads);
    cpuReset();
    cancelTypeIn();
    for (const TypeInText& typeIn : options.typeIns)
        queueTypeIn(typeIn.text, typeIn.source.c_str());

    const auto started = std::chrono::steady_clock::now();
    HeadlessResult result;
    std::uint32_t lastSliceTick = 0; // as the emulation thread starts
    std::optional<HeadlessStop> stop;
    while (!stop) {
        if (options.paced && tapeState() != TapeState::playing) {
            const std::uint32_t now = SDL_GetTicks();
            SDL_Delay(pacingWait(now, lastSliceTick, sliceMs));
            lastSliceTick = now;
        }
        cycleCount = 0;
        while (!stop && cycleCount < sliceCycles) {
            typeInStep();
            const Address before = PC;
            cpuStep();
            ++result.instructions;
            stop = stopAfter(before, result.instructions);
            if (stop || result.instructions % clockInterval != 0) continue;
            if (options.timeoutMs && std::chrono::steady_clock::now() - started >=
                                         std::chrono::milliseconds(*options.timeoutMs))
                stop = HeadlessStop::timeout;
            else if (terminationRequested.load(std::memory_order_relaxed))
                stop = HeadlessStop::terminated;
            else if (result.instructions % flushInterval == 0)
                flushTranscript();
        }
        run.cyclesOfPastSlices += static_cast<std::uint32_t>(cycleCount);
        cycleCount = 0;
    }
    flushTranscript();
    stopRecording();
    setTapeListener(nullptr);
    setPiaWatcher(nullptr);
    cancelTypeIn();
    result.stop = *stop;
    result.cycles = run.cyclesOfPastSlices;
    return result;
}

int runHeadless(int argc, const char* const* argv) {
    // Before the command line, whose --record creates its file: a signal from then on ends the
    // run through its usual end, which closes the recording.
    struct sigaction action {};
    action.sa_handler = requestHeadlessStop;
    sigemptyset(&action.sa_mask);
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

    const HeadlessResult result = runHeadlessMachine(options, options.screen ? nullptr : stdout);
    if (options.screen) {
        const std::string screen = terminalText();
        if (!screen.empty()) std::printf("%s\n", screen.c_str());
    }
    std::fflush(stdout);
    return static_cast<int>(result.stop);
}

} // namespace tesk
