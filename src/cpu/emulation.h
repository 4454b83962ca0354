// The emulation thread: runs the processor in slices of a fixed cycle budget, paced against
// SDL's millisecond ticks (1000 cycles per millisecond in 50 ms slices is a nominal 1 MHz).
//
// Each slice clears cycleCount and runs instructions until the budget is reached; before every
// instruction the thread carries out a pending reset request (requestCpuReset), then enters a
// maskable interrupt when I is clear and one is requested, then a non-maskable one. Between
// slices it sleeps by pacingWait: what is left of the nominal slice length since the tick read
// at the previous pacing step, or 5 ms when it has fallen behind.
//
// startEmulation, stopEmulation and requestCpuReset run on the main thread. A stop takes effect
// only between two instructions or during the pacing wait (which it cuts short), never inside an
// instruction, so the thread never ends while holding the screen lock or inside the terminal's
// output wait; stopEmulation returns once the thread has ended. A processor that runs into a
// halting opcode never reaches its budget, yet a reset request or a stop still lands at the next
// instruction.
#pragma once

#include <cstdint>

namespace tesk {

void setEmulationSpeed(int cyclesPerMs, int sliceMs);
void startEmulation();
void stopEmulation();
void requestCpuReset();

int getCyclesPerSlice();
int getSliceMs();

// The pacing wait in milliseconds at tick now, when the previous pacing step read
// previousTick: sliceLength less the ticks since then (measured modulo 2^32), or 5 ms when more
// than sliceLength milliseconds have passed.
std::uint32_t pacingWait(std::uint32_t now, std::uint32_t previousTick, int sliceLength);

// One slice on the calling thread, without pacing: cycleCount = 0, then instructions, each
// preceded by the reset request and interrupt checks, until cycleCount reaches the budget. Runs
// nothing with a budget of 0 or below. For tools and tests; the emulation thread runs the same.
void runSlice();

} // namespace tesk
