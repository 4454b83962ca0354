// Processor state at program start, the reset sequence and the two interrupt entries.
#include "cpu/cpu.h"

#include "cpu/operations.h"

namespace tesk {

std::uint16_t PC = 0;
std::uint8_t A = 0, X = 0, Y = 0, S = 0, P = 0x24;
std::int32_t cycleCount = 0;
int irqPending = 0;
int nmiPending = 0;

// Only S, I and PC change: no cycle is charged and nothing is pushed.
void cpuReset() {
    P = static_cast<Byte>(P | flagI);
    S = 0xFF;
    PC = readWord(resetVector);
}

namespace {

// The pushed status has B clear; P keeps its own B bit. The entry charges 10 in all.
template <bool nonMaskable> void interruptEntry() {
    pushPC();
    pushByte(static_cast<Byte>(P & ~flagB));
    P = static_cast<Byte>(P | flagI);
    if constexpr (nonMaskable) {
        nmiPending = 0;
        PC = readWord(nmiVector);
    } else {
        PC = readWord(irqVector);
    }
    cycleCount += 8;
    trueCycles += 7;
}

} // namespace

// irqPending stays set: the request is a level, and the I bit now keeps it from repeating.
void cpuIrq() {
    interruptEntry<false>();
}

void cpuNmi() {
    interruptEntry<true>();
}

} // namespace tesk
