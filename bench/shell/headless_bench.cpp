// The headless machine (shell/headless.h) on the committed monitor ROM, on one core:
//   - typing a 1000-line hex dump into the monitor unpaced: seconds a dump and characters typed
//     per second (goal: the whole dump in under a second);
//   - a program that prints the alphabet without pause, its output thrown away: instructions per
//     second while printing;
//   - --paced under each pacing, and the window's emulation thread under each: the data-sheet
//     cycles a second it runs (MHz; real speed is 1.023);
//   - a paced printer at the default terminalSpeed: characters per second.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/headless/run.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using namespace tesk;

std::FILE* nowhere = nullptr;

std::string hexDump(int lines) {
    std::string dump;
    unsigned seed = 1;
    for (int line = 0; line < lines; ++line) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X:", 0x0300u + 8u * static_cast<unsigned>(line));
        dump += text;
        for (int i = 0; i < 8; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::snprintf(text, sizeof text, " %02X", (seed >> 16) & 0xFFu);
            dump += text;
        }
        dump += '\n';
    }
    return dump;
}

void typedDump(benchmark::State& state) {
    HeadlessOptions options;
    options.typeIns.push_back({"dump", hexDump(1000)});
    options.idleCycles = 1000;
    std::uint64_t instructions = 0;
    for (auto _ : state) {
        const HeadlessResult result = runHeadlessMachine(options, nowhere);
        if (result.stop != HeadlessStop::idle) state.SkipWithError("the dump was not typed in");
        instructions += result.instructions;
    }
    const double typed = static_cast<double>(options.typeIns[0].text.size());
    state.counters["chars/s"] = benchmark::Counter(typed * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["Minst/s"] =
        benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(typedDump)->Unit(benchmark::kMillisecond);

// 0300 LDA #'A'; JSR ECHO; CLC; ADC #1; CMP #'Z'+1; BNE; LDA #CR; JSR ECHO; JMP 0300, started
// with 300R.
HeadlessOptions alphabetPrinter() {
    HeadlessOptions options;
    options.typeIns.push_back(
        {"printer", "300: A9 C1 20 EF FF 18 69 01 C9 DB D0 F6 A9 8D 20 EF FF 4C 00 03\n300R\n"});
    return options;
}

void printing(benchmark::State& state) {
    HeadlessOptions options = alphabetPrinter();
    options.maxInstructions = 10'000'000;
    std::uint64_t instructions = 0;
    for (auto _ : state)
        instructions += runHeadlessMachine(options, nowhere).instructions;
    state.counters["Minst/s"] =
        benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(printing)->Unit(benchmark::kMillisecond);

// The pacings run the machine in slices and wait between them, so a run starts with a slice
// that no wait has paid for. A rate taken as the difference of a short run and a long one leaves
// that slice out: data-sheet cycles a second, in MHz, over the second run's extra length.
template <typename Run> double steadyMegahertz(Run run, double shortRun, double longRun) {
    const auto timed = [&](double length) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t cycles = run(length);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return std::make_pair(static_cast<double>(cycles), took.count());
    };
    const auto [shortCycles, shortSeconds] = timed(shortRun);
    const auto [longCycles, longSeconds] = timed(longRun);
    return (longCycles - shortCycles) / (longSeconds - shortSeconds) / 1e6;
}

// Headless --paced at the monitor, under the default pacing (argument 0), which holds its own
// charges to 1000 a millisecond and so runs more data-sheet cycles than that, or real speed
// (argument 1), which holds the data-sheet cycles to 1.023 MHz. Runs of one and six million
// cycles.
void pacedCycles(benchmark::State& state) {
    HeadlessOptions options;
    options.paced = true;
    options.realSpeed = state.range(0) == 1;
    double megahertz = 0;
    for (auto _ : state)
        megahertz += steadyMegahertz(
            [&](double cycles) {
                options.maxCycles = static_cast<std::uint64_t>(cycles);
                return runHeadlessMachine(options, nowhere).cycles;
            },
            1e6, 6e6);
    state.counters["MHz"] = megahertz / static_cast<double>(state.iterations());
}
BENCHMARK(pacedCycles)
    ->ArgName("realSpeed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The window's emulation thread at the monitor, under the default pacing (argument 0) or real
// speed (argument 1), for one and for six seconds of wall-clock time.
void emulationThread(benchmark::State& state) {
    setPacing(state.range(0) == 1 ? Pacing::realSpeed : Pacing::slices);
    setEmulationSpeed(1000, 50);
    setTerminalSpeed(0);
    double megahertz = 0;
    for (auto _ : state)
        megahertz += steadyMegahertz(
            [](double seconds) {
                resetTerminal();
                clearMemory();
                resetPia();
                cpuReset();
                const std::uint64_t before = trueCycles;
                startEmulation();
                SDL_Delay(static_cast<Uint32>(seconds * 1000));
                stopEmulation();
                return trueCycles - before;
            },
            1, 6);
    setPacing(Pacing::slices);
    state.counters["MHz"] = megahertz / static_cast<double>(state.iterations());
}
BENCHMARK(emulationThread)
    ->ArgName("realSpeed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void pacedPrinting(benchmark::State& state) {
    HeadlessOptions options = alphabetPrinter();
    options.paced = true;
    options.untilTexts = {"XYZ\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n"}; // two alphabets printed
    long printed = 0; // everything shown, the echo of the typed lines included
    for (auto _ : state) {
        std::FILE* transcript = std::tmpfile();
        runHeadlessMachine(options, transcript);
        printed += std::ftell(transcript);
        std::fclose(transcript);
    }
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(printed), benchmark::Counter::kIsRate);
}
BENCHMARK(pacedPrinting)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    nowhere = std::fopen("/dev/null", "w");
    if (!nowhere || chdir(TESK_SOURCE_DIR) != 0 || SDL_Init(SDL_INIT_NOPARACHUTE) < 0 ||
        !loadMonitorRom()) {
        std::fprintf(stderr, "headless_bench: needs SDL and rom/monitor.rom\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
