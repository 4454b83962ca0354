// What debugging costs, on one workload that runs from RAM through the real bus: a loop of
// loads, stores, ADC, shifts, INC, compares, branches, JSR/RTS and the stack.
//
//   plainSlices      runSlice, the emulation thread's own runner: the machine undebugged
//   debuggedSlices   the debug core's runner (tesk --debug) with ten breakpoints and two
//                    watchpoints set, none of them hit: its cycles/s against plainSlices'
//                    is the debugger's speed
//   bareSlices       the debug core's runner with nothing set
//   tracedSlices     the same runner writing the trace to a file in the temporary folder:
//                    trace lines per second
//
// Each runs whole slices of 1 000 000 cycles on this thread; no emulation thread is started.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "debug/trace.h"
#include "machine/memory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

using namespace tesk;

constexpr Address origin = 0x0200;

// clang-format off
constexpr std::array<Byte, 0x2E> workload = {
    0xA2, 0x00,        // 0200  LDX #$00
    0xBD, 0x00, 0x10,  // 0202  LDA $1000,X
    0x9D, 0x00, 0x12,  // 0205  STA $1200,X
    0x65, 0x20,        // 0208  ADC $20
    0x85, 0x20,        // 020A  STA $20
    0x0A,              // 020C  ASL A
    0xE6, 0x21,        // 020D  INC $21
    0x20, 0x20, 0x02,  // 020F  JSR $0220
    0xE8,              // 0212  INX
    0xE0, 0x80,        // 0213  CPX #$80
    0xD0, 0xEB,        // 0215  BNE $0202
    0x4C, 0x00, 0x02,  // 0217  JMP $0200
    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, // 021A
    0x48,              // 0220  PHA
    0xA4, 0x21,        // 0221  LDY $21
    0xB1, 0x30,        // 0223  LDA ($30),Y
    0x29, 0x0F,        // 0225  AND #$0F
    0xC9, 0x08,        // 0227  CMP #$08
    0x90, 0x01,        // 0229  BCC $022C
    0x4A,              // 022B  LSR A
    0x68,              // 022C  PLA
    0x60,              // 022D  RTS
};
// clang-format on

void loadWorkload() {
    for (unsigned a = 0; a < 0x10000; ++a)
        pokeMemory(static_cast<Address>(a), 0);
    for (std::size_t i = 0; i < workload.size(); ++i)
        pokeMemory(static_cast<Address>(origin + i), workload[i]);
    pokeMemory(0x30, 0x00);
    pokeMemory(0x31, 0x14);
    for (unsigned a = 0x1000; a < 0x1500; ++a)
        pokeMemory(static_cast<Address>(a), static_cast<Byte>(a * 7 + 3));
    pokeMemory(0xFFFC, origin & 0xFF);
    pokeMemory(0xFFFD, origin >> 8);
    cpuReset();
    setEmulationSpeed(1000, 1000); // slices of 1 000 000 cycles
}

// Runs slices of runner and returns the data-sheet cycles they ran: the same work for both
// runners, so cycles per second compare them.
template <void (*runner)()> std::uint64_t runSlices(benchmark::State& state) {
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        const std::uint64_t before = trueCycles;
        runner();
        cycles += trueCycles - before;
    }
    return cycles;
}

void plainSlices(benchmark::State& state) {
    resetDebugger();
    loadWorkload();
    const std::uint64_t cycles = runSlices<runSlice>(state);
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(plainSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

void setTenBreakpointsAndTwoWatchpoints() {
    for (Address a = 0x0400; a < 0x0400 + 10 * 8; a += 8)
        addBreakpoint(a);
    addWatchpoint(0x0600, 0x06FF, WatchKind::readWrite);
    addWatchpoint(0x2000, 0x2000, WatchKind::write);
}

void debuggedSlices(benchmark::State& state) {
    resetDebugger();
    loadWorkload();
    attachDebugger();
    setTenBreakpointsAndTwoWatchpoints();
    const std::uint64_t cycles = runSlices<runDebugSlice>(state);
    if (machineStopped()) state.SkipWithError("a breakpoint or watchpoint was hit");
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    resetDebugger();
}
BENCHMARK(debuggedSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

void bareSlices(benchmark::State& state) {
    resetDebugger();
    loadWorkload();
    attachDebugger();
    const std::uint64_t cycles = runSlices<runDebugSlice>(state);
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    resetDebugger();
}
BENCHMARK(bareSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

void tracedSlices(benchmark::State& state) {
    resetDebugger();
    loadWorkload();
    attachDebugger();
    // A name of this process's own, so that two runs at once do not share the file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tesk-bench-trace-" + std::to_string(getpid()) + ".txt");
    if (startTrace(path.string())) {
        state.SkipWithError("the trace file cannot be created");
        return;
    }
    const std::uint64_t before = traceLines();
    runSlices<runDebugSlice>(state);
    const std::uint64_t lines = traceLines() - before;
    stopTrace();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    resetDebugger();
}
BENCHMARK(tracedSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
