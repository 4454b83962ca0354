// The headless machine (shell/headless.h) on the committed monitor ROM, on one core:
//   - typing a 1000-line hex dump into the monitor unpaced: seconds a dump and characters typed
//     per second (goal: the whole dump in under a second);
//   - a program that prints the alphabet without pause, its output thrown away: instructions per
//     second while printing;
//   - --paced: a run of 20 slices (a nominal second) and a paced printer at the default
//     terminalSpeed, wall-clock time against emulated time and characters per second.
#include "machine/memory.h"
#include "shell/headless.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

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

// Wall-clock seconds per emulated second (1 000 000 cycles); 1.0 is the machine's own speed.
void pacedSecond(benchmark::State& state) {
    HeadlessOptions options;
    options.paced = true;
    options.maxCycles = 1'000'000;
    for (auto _ : state)
        runHeadlessMachine(options, nowhere);
}
BENCHMARK(pacedSecond)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
