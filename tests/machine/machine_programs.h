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

constexpr Byte NOP = 0xEA;
constexpr Byte HALT = 0x02;

// Configures both control registers, then forever: echo a waiting key, print '.'.
inline const std::vector<Byte> echoAndPrint = {
    0xA9, 0xA7,       // LDA #$A7
    0x8D, 0x11, 0xD0, // STA KBDCR
    0x8D, 0x13, 0xD0, // STA DSPCR
    0xAD, 0x11, 0xD0, // loop: LDA KBDCR
    0x10, 0x06,       // BPL dot
    0xAD, 0x10, 0xD0, // LDA KBD
    0x8D, 0x12, 0xD0, // STA DSP
    0xA9, 0xAE,       // dot: LDA #'.'+$80
    0x8D, 0x12, 0xD0, // STA DSP
    0x4C, 0x08, 0x00, // JMP loop (high byte patched by placeAt)
};

// echoAndPrint at a page boundary, with its jump fixed up.
inline void placeEchoAndPrint(Address at) {
    std::vector<Byte> program = echoAndPrint;
    const auto loop = static_cast<Address>(at + 8);
    program[program.size() - 2] = static_cast<Byte>(loop & 0xFF);
    program[program.size() - 1] = static_cast<Byte>(loop >> 8);
    place(at, program);
}

} // namespace tesk::test
