// Placeholder until the processor lands.
#include "cpu/cpu.h"

namespace tesk {

std::uint16_t PC = 0;
std::uint8_t A = 0, X = 0, Y = 0, S = 0, P = 0x24;
std::uint16_t effectiveAddress = 0;
std::int32_t cycleCount = 0;
int irqPending = 0;
int nmiPending = 0;

void cpuStep() {}
void cpuReset() {}
void cpuIrq() {}
void cpuNmi() {}

} // namespace tesk
