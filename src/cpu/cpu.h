// The emulated 6502 processor: registers, interrupt requests and the four entry points.
//
// cpuStep executes one instruction through a 256-entry table (instructions.cpp); every memory
// access is one readByte/writeByte call at the moment the instruction makes it. The state
// belongs to the emulation thread; the main thread touches it only while that thread is
// stopped (start-up, hard reset) or through requestCpuReset (emulation.h).
#pragma once

#include "types.h"

#include <cstdint>

namespace tesk {

extern std::uint16_t PC;
extern std::uint8_t A, X, Y, S, P;
extern std::uint16_t effectiveAddress;
extern std::int32_t cycleCount; // cycles charged since the emulation thread last cleared it
extern int irqPending;          // maskable request, served while I is clear
extern int nmiPending;          // non-maskable request

void cpuStep();
void cpuReset();
void cpuIrq();
void cpuNmi();

} // namespace tesk
