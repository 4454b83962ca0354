// The processor's shared mechanics, used by the reset and interrupt entries (cpu.cpp) and by
// every instruction (instructions.cpp): the status flags, the word and stack operations, and
// the fourteen addressing-mode operations.
//
// An addressing-mode operation reads its operand bytes at PC, advancing PC past them, leaves
// the operand's address in effectiveAddress and adds its charge to cycleCount; the indexed
// reading forms return the page crossing (0 or 1), which the instruction adds to trueCycles
// before its data access. Zero-page modes
// and zero-page pointers wrap within page 0; everything else wraps modulo 65 536. Each access is
// one readByte/writeByte call, made in the order a real instruction makes it. All of this is
// inline so that each instruction compiles into one straight routine.
#pragma once

#include "cpu/cpu.h"
#include "machine/memory.h"

namespace tesk {

// The operand's address, left by the addressing mode for the operation of the same instruction.
inline std::uint16_t effectiveAddress = 0;

constexpr Address stackPage = 0x0100;
constexpr Address nmiVector = 0xFFFA;
constexpr Address resetVector = 0xFFFC;
constexpr Address irqVector = 0xFFFE; // shared by BRK

inline void setFlag(Byte flag, bool on) {
    P = on ? static_cast<Byte>(P | flag) : static_cast<Byte>(P & ~flag);
}

inline void updateNZ(Byte value) {
    P = static_cast<Byte>((P & ~(flagN | flagZ)) | (value & flagN) | (value == 0 ? flagZ : 0));
}

inline Byte fetchByte() {
    const Byte value = readByte(PC);
    PC = static_cast<Address>(PC + 1);
    return value;
}

// The high byte is read first, then the low byte.
inline Address readWord(Address address) {
    const Byte high = readByte(static_cast<Address>(address + 1));
    const Byte low = readByte(address);
    return static_cast<Address>(high << 8 | low);
}

inline void pushByte(Byte value) {
    writeByte(static_cast<Address>(stackPage + S), value);
    S = static_cast<Byte>(S - 1);
}

inline Byte pullByte() {
    S = static_cast<Byte>(S + 1);
    return readByte(static_cast<Address>(stackPage + S));
}

inline void pushPC() {
    pushByte(static_cast<Byte>(PC >> 8));
    pushByte(static_cast<Byte>(PC & 0xFF));
    cycleCount += 2;
}

inline void pullPC() {
    const Byte low = pullByte();
    const Byte high = pullByte();
    PC = static_cast<Address>(high << 8 | low);
    cycleCount += 2;
}

// The operand byte itself is the operand; it is read by the instruction, not here.
inline void addrImmediate() {
    effectiveAddress = PC;
    PC = static_cast<Address>(PC + 1);
}

inline void addrZeroPage() {
    effectiveAddress = fetchByte();
    cycleCount += 1;
}

inline void addrZeroPageX() {
    effectiveAddress = static_cast<Byte>(fetchByte() + X);
    cycleCount += 1;
}

inline void addrZeroPageY() {
    effectiveAddress = static_cast<Byte>(fetchByte() + Y);
    cycleCount += 1;
}

inline void addrAbsolute() {
    effectiveAddress = readWord(PC);
    PC = static_cast<Address>(PC + 2);
    cycleCount += 2;
}

// Indexed absolute: low operand byte first. The Read form charges the page-crossing cycle
// exactly when the index addition carries out of the low byte, and returns that carry.
template <bool chargePageCross> inline unsigned addrAbsoluteIndexed(Byte index) {
    const Byte low = fetchByte();
    const Byte high = fetchByte();
    const unsigned lowSum = unsigned{low} + index;
    effectiveAddress = static_cast<Address>((high << 8) + lowSum);
    if constexpr (chargePageCross) {
        cycleCount += 2 + static_cast<int>(lowSum >> 8);
        return lowSum >> 8;
    }
    cycleCount += 3;
    return 0;
}

inline unsigned addrAbsoluteXRead() {
    return addrAbsoluteIndexed<true>(X);
}
inline unsigned addrAbsoluteYRead() {
    return addrAbsoluteIndexed<true>(Y);
}
inline void addrAbsoluteXWrite() {
    addrAbsoluteIndexed<false>(X);
}
inline void addrAbsoluteYWrite() {
    addrAbsoluteIndexed<false>(Y);
}

// JMP (abs): the pointer's high byte comes from the same page as its low byte.
inline void addrIndirect() {
    const Byte pointerLow = fetchByte();
    const Byte pointerHigh = fetchByte();
    const Byte low = readByte(static_cast<Address>(pointerHigh << 8 | pointerLow));
    const Byte high =
        readByte(static_cast<Address>(pointerHigh << 8 | static_cast<Byte>(pointerLow + 1)));
    effectiveAddress = static_cast<Address>(high << 8 | low);
    cycleCount += 4;
}

inline void addrIndirectX() {
    const Byte pointer = static_cast<Byte>(fetchByte() + X);
    const Byte low = readByte(pointer);
    const Byte high = readByte(static_cast<Byte>(pointer + 1));
    effectiveAddress = static_cast<Address>(high << 8 | low);
    cycleCount += 3;
}

template <bool chargePageCross> inline unsigned addrIndirectIndexed() {
    const Byte pointer = fetchByte();
    const Byte low = readByte(pointer);
    const Byte high = readByte(static_cast<Byte>(pointer + 1));
    const unsigned lowSum = unsigned{low} + Y;
    effectiveAddress = static_cast<Address>((high << 8) + lowSum);
    if constexpr (chargePageCross) {
        cycleCount += 3 + static_cast<int>(lowSum >> 8);
        return lowSum >> 8;
    }
    cycleCount += 4;
    return 0;
}

inline unsigned addrIndirectYRead() {
    return addrIndirectIndexed<true>();
}
inline void addrIndirectYWrite() {
    addrIndirectIndexed<false>();
}

inline void addrRelative() {
    const auto offset = static_cast<std::int8_t>(fetchByte());
    effectiveAddress = static_cast<Address>(PC + offset);
    cycleCount += 1;
}

} // namespace tesk
