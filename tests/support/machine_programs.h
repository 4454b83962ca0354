// Small 6502 programs for the tests that run the processor, and a helper to place them.
#pragma once

#include "machine/memory.h"

#include <cstdint>
#include <vector>

namespace tesk::test {

inline void place(Address at, const std::vector<Byte>& bytes) {
    for (Byte b : bytes)
        pokeMemory(at++, b);
}

inline void setVector(Address vector, Address target) {
    pokeMemory(vector, static_cast<Byte>(target & 0xFF));
    pokeMemory(static_cast<Address>(vector + 1), static_cast<Byte>(target >> 8));
}

// The address of the monitor's keyboard poll, the one loop "LDA KBDCR / BPL back to it" in the
// ROM page; 0 when the loaded image has none.
inline Address findKeyboardPoll() {
    for (Address a = 0xFF00; a < 0xFFFB; ++a)
        if (peekMemory(a) == 0xAD && peekMemory(a + 1) == 0x11 && peekMemory(a + 2) == 0xD0 &&
            peekMemory(a + 3) == 0x10 && peekMemory(a + 4) == 0xFB)
            return a;
    return 0;
}

constexpr Byte NOP = 0xEA; // 1 cycle
constexpr Byte PHA = 0x48; // 2 cycles
constexpr Byte HALT = 0x02;

// Configures both control registers, then forever: echo a waiting key and, with dots on,
// print a '.' after every look at the keyboard.
inline void placeEcho(Address at, bool dots) {
    const auto loop = static_cast<Address>(at + 8);
    // clang-format off
    std::vector<Byte> program = {
        0xA9, 0xA7,                 // LDA #$A7
        0x8D, 0x11, 0xD0,           // STA KBDCR
        0x8D, 0x13, 0xD0,           // STA DSPCR
        0xAD, 0x11, 0xD0,           // loop: LDA KBDCR
        0x10, 0x06,                 // BPL next
        0xAD, 0x10, 0xD0,           // LDA KBD
        0x8D, 0x12, 0xD0,           // STA DSP
        0xA9, 0xAE,                 // next: LDA #'.'+$80
        0x8D, 0x12, 0xD0,           // STA DSP
        0x4C, static_cast<Byte>(loop & 0xFF), static_cast<Byte>(loop >> 8), // JMP loop
    };
    // clang-format on
    if (!dots)
        for (std::size_t k = 19; k < 24; ++k)
            program[k] = 0xEA; // NOP in place of printing
    place(at, program);
}

} // namespace tesk::test
