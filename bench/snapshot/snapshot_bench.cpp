// What the rewind ring costs a plain run, and what one snapshot costs.
//
// RunEmulatedSeconds runs the processor for ten emulated seconds through runSlice, as the
// emulation thread does but without pacing, over a loop that writes all over 8 KiB of RAM (so
// every entry has fresh bytes to compress); the argument says whether the rewind ring is on.
// Its time with and without the ring is the ring's cost to the emulation thread at full speed
// (the compression runs on the ring's own thread). TakeRewindEntry is a whole entry (capture
// and fastest compression) of the same machine, and of one whose 64 KiB are random (the worst
// case for zlib): the ring thread's work per emulated second. CaptureMachineIntoSlot is the
// emulation thread's part, the copy into one of the ring's slots. DefaultPacingSecond is the
// same comparison at the default pacing. SaveAndLoadFile writes a snapshot file and reads it
// back through the checks. RunWithInputRecord is the input record's cost at full speed;
// StepBack is the time of a step back through the ring and the record.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "replay/input_record.h"
#include "replay/replay.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace tesk;

// From 0x0300: fill 0x1000-0x2FFF with a counter that changes on every pass, for ever.
void placeWorkload() {
    const Byte program[] = {
        0xE6, 0x00,       // 0300 INC $00
        0xA5, 0x00,       // 0302 LDA $00
        0xA0, 0x10,       // 0304 LDY #$10     page 0x10 .. 0x2F
        0x84, 0x02,       // 0306 STY $02
        0xA2, 0x00,       // 0308 LDX #$00
        0x86, 0x01,       // 030A STX $01
        0xA0, 0x00,       // 030C LDY #$00
        0x91, 0x01,       // 030E STA ($01),Y
        0x69, 0x01,       // 0310 ADC #$01
        0xC8,             // 0312 INY
        0xD0, 0xF9,       // 0313 BNE $030E
        0xE6, 0x02,       // 0315 INC $02
        0xA6, 0x02,       // 0317 LDX $02
        0xE0, 0x30,       // 0319 CPX #$30
        0xD0, 0xF1,       // 031B BNE $030E
        0x4C, 0x00, 0x03, // 031D JMP $0300
    };
    for (unsigned a = 0; a < 0x10000; ++a)
        pokeMemory(static_cast<Address>(a), 0);
    Address at = 0x0300;
    for (Byte b : program)
        pokeMemory(at++, b);
    PC = 0x0300;
    P = 0x24;
    trueCycles = 0;
    cycleCount = 0;
    setEmulationSpeed(1000, 50);
}

void RunEmulatedSeconds(benchmark::State& state) {
    const bool rewind = state.range(0) != 0;
    constexpr std::uint64_t seconds = 10;
    for (auto _ : state) {
        state.PauseTiming();
        placeWorkload();
        if (rewind) startRewind();
        state.ResumeTiming();
        while (trueCycles < seconds * realCyclesPerSecond)
            runSlice();
        state.PauseTiming();
        if (rewind) {
            if (rewindFigures().entries != seconds) state.SkipWithError("an entry is missing");
            stopRewind();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(RunEmulatedSeconds)->ArgName("rewind")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The input record's cost to a plain run at full speed, with no debugger: the same ten seconds
// with the record on and off (the rewind ring off in both).
void RunWithInputRecord(benchmark::State& state) {
    const bool record = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        placeWorkload();
        if (record) startInputRecord();
        state.ResumeTiming();
        while (trueCycles < 10 * realCyclesPerSecond)
            runSlice();
        state.PauseTiming();
        if (record) stopInputRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(RunWithInputRecord)->ArgName("record")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A step back: restore the newest ring entry at or before a target and re-run to it with the
// record. The targets lie at every tenth of the second after an entry, so the re-run goes from
// nothing to almost a whole emulated second; the median and the worst are the figures.
void StepBack(benchmark::State& state) {
    placeWorkload();
    startRewind();
    startInputRecord();
    for (std::uint64_t i = 0; trueCycles < 12 * realCyclesPerSecond; ++i) {
        if (i % 40 == 0) pressKey('A');
        runSlice();
    }
    const std::uint64_t present = trueCycles;
    std::uint64_t step = 0;
    for (auto _ : state) {
        const std::uint64_t target =
            present - 5 * realCyclesPerSecond + (step++ % 10) * realCyclesPerSecond / 10;
        std::string problem;
        if (!goBackTo(target, &problem)) state.SkipWithError(problem.c_str());
    }
    stopInputRecord();
    stopRewind();
}
BENCHMARK(StepBack)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });

// One wall-clock second of the default pacing's work (the slices of 50 ms at 1000 cycles a
// millisecond that the emulation thread runs in a second), run back to back without the waits.
// The ring's cost at that pace is the difference with the ring on, out of the whole second the
// thread has (the "share_of_second" counter, in percent); the ring's time here is the copies of
// the emulated seconds that the second's work passes.
void DefaultPacingSecond(benchmark::State& state) {
    const bool rewind = state.range(0) != 0;
    const int slicesPerSecond = 1000 / getSliceMs();
    placeWorkload();
    if (rewind) startRewind();
    for (auto _ : state)
        for (int i = 0; i < slicesPerSecond; ++i)
            runSlice();
    if (rewind) stopRewind();
    state.counters["true_cycles_per_second"] =
        static_cast<double>(trueCycles) / static_cast<double>(state.iterations());
}
BENCHMARK(DefaultPacingSecond)->ArgName("rewind")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TakeRewindEntry(benchmark::State& state) {
    placeWorkload();
    while (trueCycles < realCyclesPerSecond)
        runSlice();
    if (state.range(0) != 0) {
        std::mt19937 random(7);
        for (unsigned a = 0; a < 0x10000; ++a)
            pokeMemory(static_cast<Address>(a), static_cast<Byte>(random()));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto entry = encodeSnapshot(captureMachine(), SnapshotCompression::bestSpeed);
        bytes = entry.size();
        benchmark::DoNotOptimize(entry.data());
    }
    state.counters["entry_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TakeRewindEntry)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The emulation thread's part of an entry: the copy of the machine; the ring's own thread
// compresses it.
void CaptureMachine(benchmark::State& state) {
    placeWorkload();
    while (trueCycles < realCyclesPerSecond)
        runSlice();
    for (auto _ : state) {
        const Snapshot snapshot = captureMachine();
        benchmark::DoNotOptimize(snapshot.memory.data());
    }
}
BENCHMARK(CaptureMachine)->Unit(benchmark::kMicrosecond);

// What the emulation thread pays per entry: the copy into a slot that has held a machine.
void CaptureMachineIntoSlot(benchmark::State& state) {
    placeWorkload();
    while (trueCycles < realCyclesPerSecond)
        runSlice();
    Snapshot slot;
    for (auto _ : state) {
        captureMachineInto(slot);
        benchmark::DoNotOptimize(slot.memory.data());
    }
}
BENCHMARK(CaptureMachineIntoSlot)->Unit(benchmark::kMicrosecond);

void SaveAndLoadFile(benchmark::State& state) {
    placeWorkload();
    while (trueCycles < realCyclesPerSecond)
        runSlice();
    std::string pattern = (std::filesystem::temp_directory_path() / "tesk-bench-XXXXXX").string();
    char* folder = mkdtemp(pattern.data());
    if (!folder) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/bench.snap";
    for (auto _ : state) {
        if (saveSnapshot(path) || loadSnapshot(path)) state.SkipWithError("save or load failed");
    }
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(SaveAndLoadFile)->Unit(benchmark::kMillisecond);

} // namespace
