// The emulation thread: runs the processor in slices of a fixed cycle budget, paced against
// SDL's millisecond ticks (1000 cycles per millisecond in 50 ms slices is a nominal 1 MHz).
#pragma once

namespace tesk {

void setEmulationSpeed(int cyclesPerMs, int sliceMs);
void startEmulation();
void stopEmulation();
void requestCpuReset();

} // namespace tesk
