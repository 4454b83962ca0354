// Instructions per second of the processor on a mixed workload running from RAM, through the
// real readByte/writeByte with the PIA routing and the write protections in force.
//
// The workload loops over loads, stores, logic, binary and decimal ADC/SBC, shifts, INC/DEC,
// BIT, compares, taken and untaken branches, JSR/RTS, the stack, and the indexed and indirect
// modes with and without page crossings.
//
// instructionsPerSecond runs the program's cpuStep; withoutTrueCycles runs the same instructions
// compiled without the data-sheet count (uncounted_step.h), so the two figures give the count's
// cost; slices and slicesWithoutTrueCycles do the same within runSlice's loop. Compare them over
// interleaved repetitions, as the host's speed drifts:
//   cpu_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/memory.h"
#include "uncounted_step.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

namespace {

using namespace tesk;

constexpr Address origin = 0x0200;

// The program, from 0x0200, with TABLE = $10F8, BUF = $1200 and BUF2 = $3300; the outer loop
// at 0209 runs the inner loop at 020D 64 times, calling the subroutine at 0240 each time.
// clang-format off
constexpr std::array<Byte, 0x56> workload = {
    0xD8,              // 0200  CLD
    0xA9, 0xF0,        // 0201  LDA #$F0       ($30) points at $12F0
    0x85, 0x30,        // 0203  STA $30
    0xA9, 0x12,        // 0205  LDA #$12
    0x85, 0x31,        // 0207  STA $31
    0xA2, 0x00,        // 0209  LDX #$00
    0xA0, 0x00,        // 020B  LDY #$00
    0xBD, 0xF8, 0x10,  // 020D  LDA TABLE,X    crosses into $11xx from X = 8
    0x85, 0x20,        // 0210  STA $20
    0x65, 0x21,        // 0212  ADC $21
    0x99, 0x00, 0x12,  // 0214  STA BUF,Y
    0xB1, 0x30,        // 0217  LDA ($30),Y    crosses into $13xx from Y = $10
    0x49, 0x5A,        // 0219  EOR #$5A
    0x0A,              // 021B  ASL A
    0x26, 0x22,        // 021C  ROL $22
    0xE6, 0x23,        // 021E  INC $23
    0x20, 0x40, 0x02,  // 0220  JSR sub
    0xE8,              // 0223  INX
    0xC8,              // 0224  INY
    0xE0, 0x40,        // 0225  CPX #$40
    0xD0, 0xE4,        // 0227  BNE inner
    0xF8,              // 0229  SED            decimal counters
    0xA5, 0x24,        // 022A  LDA $24
    0x18,              // 022C  CLC
    0x69, 0x01,        // 022D  ADC #$01
    0x85, 0x24,        // 022F  STA $24
    0x38,              // 0231  SEC
    0xE5, 0x25,        // 0232  SBC $25
    0x85, 0x25,        // 0234  STA $25
    0xD8,              // 0236  CLD
    0xC6, 0x26,        // 0237  DEC $26
    0x24, 0x26,        // 0239  BIT $26
    0x30, 0xCC,        // 023B  BMI outer
    0x4C, 0x09, 0x02,  // 023D  JMP outer
    0xA1, 0x40,        // 0240  LDA ($40,X)
    0x29, 0x0F,        // 0242  AND #$0F
    0xC9, 0x08,        // 0244  CMP #$08
    0x90, 0x01,        // 0246  BCC low
    0x4A,              // 0248  LSR A
    0x08,              // 0249  PHP
    0x48,              // 024A  PHA
    0x68,              // 024B  PLA
    0x28,              // 024C  PLP
    0x19, 0x00, 0x12,  // 024D  ORA BUF,Y
    0x9D, 0x00, 0x33,  // 0250  STA BUF2,X     above 8 KiB: through the protection checks
    0x76, 0xC0,        // 0253  ROR $C0,X      zero page $C0-$FF, clear of the pointers
    0x60,              // 0255  RTS
};
// clang-format on

void loadWorkload() {
    for (unsigned a = 0; a < 0x10000; ++a)
        pokeMemory(static_cast<Address>(a), 0);
    for (std::size_t i = 0; i < workload.size(); ++i)
        pokeMemory(static_cast<Address>(origin + i), workload[i]);
    // Data for the indexed loads, and the (zp,X) pointers at $40-$81, all into $1400-$14FF.
    for (unsigned a = 0x1000; a < 0x1500; ++a)
        pokeMemory(static_cast<Address>(a), static_cast<Byte>(a * 7 + 3));
    for (unsigned z = 0x40; z < 0x82; z += 2) {
        pokeMemory(static_cast<Address>(z), static_cast<Byte>(z * 3));
        pokeMemory(static_cast<Address>(z + 1), 0x14);
    }
    pokeMemory(0xFFFC, origin & 0xFF);
    pokeMemory(0xFFFD, origin >> 8);
    setRam8k(0);
    setWriteInRom(1);
    cpuReset();
}

template <void (*step)()> void run(benchmark::State& state) {
    loadWorkload();
    constexpr int batch = 1000;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            step();
        cycleCount = 0;
    }
    benchmark::DoNotOptimize(A);
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["Minst/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * batch / 1e6, benchmark::Counter::kIsRate);
}

void instructionsPerSecond(benchmark::State& state) {
    run<cpuStep>(state);
}
BENCHMARK(instructionsPerSecond);

void withoutTrueCycles(benchmark::State& state) {
    run<cpuStepUncounted>(state);
}
BENCHMARK(withoutTrueCycles);

// The same as whole slices of 50 000 charged cycles, each instruction preceded by runSlice's
// checks (emulation.h): the plain machine's run, with and without the count.
template <void (*step)()> void runSlices(benchmark::State& state) {
    loadWorkload();
    constexpr std::int32_t budget = 50'000;
    std::int64_t instructions = 0;
    for (auto _ : state) {
        cycleCount = 0;
        do {
            if (emulationStopPoint()) break;
            serveRequests();
            step();
            ++instructions;
        } while (cycleCount < budget);
    }
    benchmark::DoNotOptimize(A);
    state.counters["Minst/s"] =
        benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}

void slices(benchmark::State& state) {
    runSlices<cpuStep>(state);
}
BENCHMARK(slices);

void slicesWithoutTrueCycles(benchmark::State& state) {
    runSlices<cpuStepUncounted>(state);
}
BENCHMARK(slicesWithoutTrueCycles);

} // namespace
