// Running backwards: the time of one reverse-step from a stop in the debugger, with the stop at
// every tenth of the second after a rewind entry (so the re-run goes from almost nothing to
// almost a whole emulated second), the first step back from the present and a second one while
// back in time; and the input record after two emulated minutes of typing and a tape read all
// the time. The program reads the keyboard and the cassette card's input in a loop and calls a
// routine.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "replay/input_record.h"
#include "replay/reverse.h"
#include "snapshot/rewind.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace tesk {
namespace {

bool tapeLevel(std::uint64_t cycle) {
    return (cycle / 250) % 2 != 0; // 4 000 changes a second
}
void tapeFlip(std::uint64_t, bool) {}
constexpr AciTape squareTape{tapeLevel, tapeFlip};

void placeProgram() {
    const std::array<Byte, 27> loop = {0xAD, 0x11, 0xD0, 0x10, 0x05, 0xAD, 0x10, 0xD0, 0x85,
                                       0x30, 0xAD, 0x81, 0xC0, 0x29, 0x01, 0x65, 0x31, 0x85,
                                       0x31, 0x20, 0x40, 0x03, 0xE6, 0x32, 0x4C, 0x00, 0x03};
    const std::array<Byte, 9> routine = {0xA5, 0x30, 0x18, 0x65, 0x31, 0x8D, 0x00, 0x04, 0x60};
    for (std::size_t i = 0; i < loop.size(); ++i)
        pokeMemory(static_cast<Address>(0x0300 + i), loop[i]);
    for (std::size_t i = 0; i < routine.size(); ++i)
        pokeMemory(static_cast<Address>(0x0340 + i), routine[i]);
    std::array<Byte, 0x100> rom{};
    rom[0x81] = 0x01;
    plugAciWith(rom);
    setAciTape(&squareTape);
    PC = 0x0300;
    S = 0xFF;
    setEmulationSpeed(1000, 50);
}

// Live under the debugger until trueCycles passes end, a key every other slice (ten a second).
void runLive(std::uint64_t end) {
    for (std::uint64_t slice = 0; trueCycles < end; ++slice) {
        if (slice % 2 == 0) pressKey(static_cast<Byte>(0xC1 + slice % 26));
        runDebugSlice();
    }
}

void stopHere() {
    requestDebugPause();
    runDebugSlice();
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void StepBackInTheDebugger(benchmark::State& state) {
    placeProgram();
    attachDebugger();
    startReverseRecording();
    runLive(10 * realCyclesPerSecond);
    std::vector<double> first, again;
    std::uint64_t rerun = 0;
    for (auto _ : state) {
        for (int tenth = 0; tenth < 10; ++tenth) {
            const auto entries = rewindEntryCycles();
            const std::uint64_t newest = entries.empty() ? 0 : entries.back();
            if (machineStopped() && debugContinue()) state.SkipWithError("not stopped");
            runLive(newest + realCyclesPerSecond + tenth * realCyclesPerSecond / 10);
            stopHere();
            auto start = std::chrono::steady_clock::now();
            const auto back = reverseStep(1);
            first.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            start = std::chrono::steady_clock::now();
            const auto more = reverseStep(1);
            again.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            if (!back || !more) {
                state.SkipWithError("a step back failed");
                break;
            }
            rerun = std::max(rerun, back->rerun);
            forwardStep(2); // the present again
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["first_median_ms"] = median(first);
    state.counters["first_worst_ms"] =
        first.empty() ? 0 : *std::max_element(first.begin(), first.end());
    state.counters["again_median_ms"] = median(again);
    state.counters["again_worst_ms"] =
        again.empty() ? 0 : *std::max_element(again.begin(), again.end());
    state.counters["worst_rerun_instructions"] = static_cast<double>(rerun);
    stopReverseRecording();
    stopRewind();
    resetDebugger();
}
BENCHMARK(StepBackInTheDebugger)->Unit(benchmark::kMillisecond)->Iterations(3);

void RecordAfterTwoMinutes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        placeProgram();
        trueCycles = 0;
        attachDebugger();
        startReverseRecording();
        state.ResumeTiming();
        runLive(120 * realCyclesPerSecond);
        state.PauseTiming();
        const InputRecordFigures figures = inputRecordFigures();
        state.counters["events"] = static_cast<double>(figures.events);
        state.counters["event_bytes_MiB"] =
            static_cast<double>(figures.events * inputEventBytes) / (1 << 20);
        state.counters["allocated_MiB"] = static_cast<double>(figures.bytes) / (1 << 20);
        state.counters["reach_is_start"] = figures.reach == 0 ? 1 : 0;
        stopReverseRecording();
        stopRewind();
        resetDebugger();
        state.ResumeTiming();
    }
}
BENCHMARK(RecordAfterTwoMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tesk
