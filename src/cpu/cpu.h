// The emulated 6502 processor: registers, interrupt requests and the four entry points.
//
// cpuStep fetches one opcode at PC and runs it through a 256-entry table built from the 16 x 16
// opcode grid (instructions.cpp): an addressing mode (operations.h) and an operation per cell.
// Every memory access is one readByte/writeByte call, made at the moment the instruction makes
// it, so PIA registers see their reads and writes in instruction order. Charges accumulate in
// cycleCount, which the caller clears; they are this machine's own (LDA immediate costs 1, a
// taken branch 2 or 3, the opcode fetch nothing) rather than data-sheet timings.
//
// P is a plain stored byte: PHP pushes it unchanged, PLP and RTI load all eight bits, BRK sets
// B, and only the copy pushed by an interrupt entry has B cleared. The 105 undocumented opcode
// values have fixed actions, listed with the opcode grid in instructions.cpp. Decimal ADC and SBC
// adjust the result digit by digit; ADC takes Z from the binary sum, SBC takes C, N, Z and V from
// the binary difference.
//
// Beside those charges, trueCycles counts what the instruction takes on an NMOS 6502 as its data
// sheet gives it: the base cycles of each opcode (the opcode fetch included), one more for a
// page crossing of an indexed read, one for a taken branch and one more when it crosses a page,
// and 7 for an interrupt entry. Nobody clears it but the caller that owns the processor (start-up
// and the tests); the debugger, the headless limits, real-speed pacing and the cassette card's
// tape time read it. The undocumented values count what the data sheet gives an instruction of
// their length: 2 for SK1 and HLT (each time it runs, so that time goes on while a halted
// processor spins), 2, 3 or 4 for SK2 over an immediate, zero-page or zero-page,X operand, and 4
// for SK3.
//
// The caller decides when to interrupt: cpuIrq when irqPending is set and I is clear, cpuNmi
// when nmiPending is set (it clears it). cpuReset sets I, S = 0xFF and PC from 0xFFFC and
// nothing else. The state belongs to the emulation thread; the main thread touches it only
// while that thread is stopped (start-up, hard reset) or through requestCpuReset (emulation.h).
#pragma once

#include "machine/clock.h" // trueCycles: data-sheet cycles since start-up
#include "types.h"

#include <cstdint>

namespace tesk {

extern std::uint16_t PC;
extern std::uint8_t A, X, Y, S, P;
extern std::int32_t cycleCount; // cycles charged since the emulation thread last cleared it
extern int irqPending;          // maskable request, served while I is clear
extern int nmiPending;          // non-maskable request

// The bits of P.
inline constexpr Byte flagC = 0x01; // carry
inline constexpr Byte flagZ = 0x02; // zero
inline constexpr Byte flagI = 0x04; // interrupt disable
inline constexpr Byte flagD = 0x08; // decimal mode
inline constexpr Byte flagB = 0x10; // break
inline constexpr Byte flagV = 0x40; // overflow
inline constexpr Byte flagN = 0x80; // negative

void cpuStep();
void cpuReset();
void cpuIrq();
void cpuNmi();

} // namespace tesk
