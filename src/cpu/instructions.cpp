// The instruction set: one row of data per opcode value, and the dispatch generated from it.
//
// Each row pairs an operation with an addressing mode. The charge of an instruction is its
// mode's charge (operations.h; 1 for implied and accumulator forms) plus its operation's
// charge: 1 for the data access of loads, stores, logic, ADC, SBC, compares and BIT, 3 for a
// shift or rotate of memory, 2 for INC and DEC of memory, and the extra stack work of PHA, PHP,
// PLA, PLP, RTS, RTI, JSR and BRK. The opcode fetch itself is free.
//
// The 105 values that are not documented 6502 instructions have fixed actions: SKIP1, SKIP2 and
// SKIP3 move PC past one, two or three bytes without reading them, HALT puts PC back on the
// opcode; none of them charges a cycle or touches a register. 0x0B and 0x2B are AND immediate,
// 0xEB is SBC immediate.
#include "cpu/cpu.h"

#include "cpu/operations.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tesk {
namespace {

// clang-format off
enum class Operation : std::uint8_t {
    ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP,
    CPX, CPY, DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA,
    PHP, PLA, PLP, ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA,
    TXS, TYA,
    SKIP1, SKIP2, SKIP3, HALT, // the undocumented values
};

enum class Mode : std::uint8_t {
    implied,     // no operand; flat charge of 1
    accumulator, // works on A; flat charge of 1
    immediate, zeroPage, zeroPageX, zeroPageY, absolute, absoluteXRead, absoluteYRead,
    absoluteXWrite, absoluteYWrite, indirect, indirectX, indirectYRead, indirectYWrite, relative,
    none, // the operation fetches its own operand (JSR) or has none (undocumented values)
};
// clang-format on

struct Row {
    Byte opcode;
    Operation operation;
    Mode mode;
};

using enum Operation;
using enum Mode;

// clang-format off
constexpr std::array<Row, 256> instructionRows = {{
    {0x00, BRK,   immediate},
    {0x01, ORA,   indirectX},
    {0x02, HALT,  none},
    {0x03, SKIP1, none},
    {0x04, SKIP2, none},
    {0x05, ORA,   zeroPage},
    {0x06, ASL,   zeroPage},
    {0x07, SKIP1, none},
    {0x08, PHP,   implied},
    {0x09, ORA,   immediate},
    {0x0A, ASL,   accumulator},
    {0x0B, AND,   immediate},
    {0x0C, SKIP3, none},
    {0x0D, ORA,   absolute},
    {0x0E, ASL,   absolute},
    {0x0F, SKIP1, none},
    {0x10, BPL,   relative},
    {0x11, ORA,   indirectYRead},
    {0x12, HALT,  none},
    {0x13, SKIP1, none},
    {0x14, SKIP2, none},
    {0x15, ORA,   zeroPageX},
    {0x16, ASL,   zeroPageX},
    {0x17, SKIP1, none},
    {0x18, CLC,   implied},
    {0x19, ORA,   absoluteYRead},
    {0x1A, SKIP1, none},
    {0x1B, SKIP1, none},
    {0x1C, SKIP3, none},
    {0x1D, ORA,   absoluteXRead},
    {0x1E, ASL,   absoluteXWrite},
    {0x1F, SKIP1, none},
    {0x20, JSR,   none},
    {0x21, AND,   indirectX},
    {0x22, HALT,  none},
    {0x23, SKIP1, none},
    {0x24, BIT,   zeroPage},
    {0x25, AND,   zeroPage},
    {0x26, ROL,   zeroPage},
    {0x27, SKIP1, none},
    {0x28, PLP,   implied},
    {0x29, AND,   immediate},
    {0x2A, ROL,   accumulator},
    {0x2B, AND,   immediate},
    {0x2C, BIT,   absolute},
    {0x2D, AND,   absolute},
    {0x2E, ROL,   absolute},
    {0x2F, SKIP1, none},
    {0x30, BMI,   relative},
    {0x31, AND,   indirectYRead},
    {0x32, HALT,  none},
    {0x33, SKIP1, none},
    {0x34, SKIP2, none},
    {0x35, AND,   zeroPageX},
    {0x36, ROL,   zeroPageX},
    {0x37, SKIP1, none},
    {0x38, SEC,   implied},
    {0x39, AND,   absoluteYRead},
    {0x3A, SKIP1, none},
    {0x3B, SKIP1, none},
    {0x3C, SKIP3, none},
    {0x3D, AND,   absoluteXRead},
    {0x3E, ROL,   absoluteXWrite},
    {0x3F, SKIP1, none},
    {0x40, RTI,   implied},
    {0x41, EOR,   indirectX},
    {0x42, HALT,  none},
    {0x43, SKIP1, none},
    {0x44, SKIP2, none},
    {0x45, EOR,   zeroPage},
    {0x46, LSR,   zeroPage},
    {0x47, SKIP1, none},
    {0x48, PHA,   implied},
    {0x49, EOR,   immediate},
    {0x4A, LSR,   accumulator},
    {0x4B, SKIP1, none},
    {0x4C, JMP,   absolute},
    {0x4D, EOR,   absolute},
    {0x4E, LSR,   absolute},
    {0x4F, SKIP1, none},
    {0x50, BVC,   relative},
    {0x51, EOR,   indirectYRead},
    {0x52, HALT,  none},
    {0x53, SKIP1, none},
    {0x54, SKIP2, none},
    {0x55, EOR,   zeroPageX},
    {0x56, LSR,   zeroPageX},
    {0x57, SKIP1, none},
    {0x58, CLI,   implied},
    {0x59, EOR,   absoluteYRead},
    {0x5A, SKIP1, none},
    {0x5B, SKIP1, none},
    {0x5C, SKIP3, none},
    {0x5D, EOR,   absoluteXRead},
    {0x5E, LSR,   absoluteXWrite},
    {0x5F, SKIP1, none},
    {0x60, RTS,   implied},
    {0x61, ADC,   indirectX},
    {0x62, HALT,  none},
    {0x63, SKIP1, none},
    {0x64, SKIP2, none},
    {0x65, ADC,   zeroPage},
    {0x66, ROR,   zeroPage},
    {0x67, SKIP1, none},
    {0x68, PLA,   implied},
    {0x69, ADC,   immediate},
    {0x6A, ROR,   accumulator},
    {0x6B, SKIP1, none},
    {0x6C, JMP,   indirect},
    {0x6D, ADC,   absolute},
    {0x6E, ROR,   absolute},
    {0x6F, SKIP1, none},
    {0x70, BVS,   relative},
    {0x71, ADC,   indirectYRead},
    {0x72, HALT,  none},
    {0x73, SKIP1, none},
    {0x74, SKIP2, none},
    {0x75, ADC,   zeroPageX},
    {0x76, ROR,   zeroPageX},
    {0x77, SKIP1, none},
    {0x78, SEI,   implied},
    {0x79, ADC,   absoluteYRead},
    {0x7A, SKIP1, none},
    {0x7B, SKIP1, none},
    {0x7C, SKIP3, none},
    {0x7D, ADC,   absoluteXRead},
    {0x7E, ROR,   absoluteXWrite},
    {0x7F, SKIP1, none},
    {0x80, SKIP2, none},
    {0x81, STA,   indirectX},
    {0x82, SKIP2, none},
    {0x83, SKIP1, none},
    {0x84, STY,   zeroPage},
    {0x85, STA,   zeroPage},
    {0x86, STX,   zeroPage},
    {0x87, SKIP1, none},
    {0x88, DEY,   implied},
    {0x89, SKIP2, none},
    {0x8A, TXA,   implied},
    {0x8B, SKIP1, none},
    {0x8C, STY,   absolute},
    {0x8D, STA,   absolute},
    {0x8E, STX,   absolute},
    {0x8F, SKIP1, none},
    {0x90, BCC,   relative},
    {0x91, STA,   indirectYWrite},
    {0x92, HALT,  none},
    {0x93, SKIP1, none},
    {0x94, STY,   zeroPageX},
    {0x95, STA,   zeroPageX},
    {0x96, STX,   zeroPageY},
    {0x97, SKIP1, none},
    {0x98, TYA,   implied},
    {0x99, STA,   absoluteYWrite},
    {0x9A, TXS,   implied},
    {0x9B, SKIP1, none},
    {0x9C, SKIP1, none},
    {0x9D, STA,   absoluteXWrite},
    {0x9E, SKIP1, none},
    {0x9F, SKIP1, none},
    {0xA0, LDY,   immediate},
    {0xA1, LDA,   indirectX},
    {0xA2, LDX,   immediate},
    {0xA3, SKIP1, none},
    {0xA4, LDY,   zeroPage},
    {0xA5, LDA,   zeroPage},
    {0xA6, LDX,   zeroPage},
    {0xA7, SKIP1, none},
    {0xA8, TAY,   implied},
    {0xA9, LDA,   immediate},
    {0xAA, TAX,   implied},
    {0xAB, SKIP1, none},
    {0xAC, LDY,   absolute},
    {0xAD, LDA,   absolute},
    {0xAE, LDX,   absolute},
    {0xAF, SKIP1, none},
    {0xB0, BCS,   relative},
    {0xB1, LDA,   indirectYRead},
    {0xB2, HALT,  none},
    {0xB3, SKIP1, none},
    {0xB4, LDY,   zeroPageX},
    {0xB5, LDA,   zeroPageX},
    {0xB6, LDX,   zeroPageY},
    {0xB7, SKIP1, none},
    {0xB8, CLV,   implied},
    {0xB9, LDA,   absoluteYRead},
    {0xBA, TSX,   implied},
    {0xBB, SKIP1, none},
    {0xBC, LDY,   absoluteXRead},
    {0xBD, LDA,   absoluteXRead},
    {0xBE, LDX,   absoluteYRead},
    {0xBF, SKIP1, none},
    {0xC0, CPY,   immediate},
    {0xC1, CMP,   indirectX},
    {0xC2, SKIP2, none},
    {0xC3, SKIP1, none},
    {0xC4, CPY,   zeroPage},
    {0xC5, CMP,   zeroPage},
    {0xC6, DEC,   zeroPage},
    {0xC7, SKIP1, none},
    {0xC8, INY,   implied},
    {0xC9, CMP,   immediate},
    {0xCA, DEX,   implied},
    {0xCB, SKIP1, none},
    {0xCC, CPY,   absolute},
    {0xCD, CMP,   absolute},
    {0xCE, DEC,   absolute},
    {0xCF, SKIP1, none},
    {0xD0, BNE,   relative},
    {0xD1, CMP,   indirectYRead},
    {0xD2, HALT,  none},
    {0xD3, SKIP1, none},
    {0xD4, SKIP2, none},
    {0xD5, CMP,   zeroPageX},
    {0xD6, DEC,   zeroPageX},
    {0xD7, SKIP1, none},
    {0xD8, CLD,   implied},
    {0xD9, CMP,   absoluteYRead},
    {0xDA, SKIP1, none},
    {0xDB, SKIP1, none},
    {0xDC, SKIP3, none},
    {0xDD, CMP,   absoluteXRead},
    {0xDE, DEC,   absoluteXWrite},
    {0xDF, SKIP1, none},
    {0xE0, CPX,   immediate},
    {0xE1, SBC,   indirectX},
    {0xE2, SKIP2, none},
    {0xE3, SKIP1, none},
    {0xE4, CPX,   zeroPage},
    {0xE5, SBC,   zeroPage},
    {0xE6, INC,   zeroPage},
    {0xE7, SKIP1, none},
    {0xE8, INX,   implied},
    {0xE9, SBC,   immediate},
    {0xEA, NOP,   implied},
    {0xEB, SBC,   immediate},
    {0xEC, CPX,   absolute},
    {0xED, SBC,   absolute},
    {0xEE, INC,   absolute},
    {0xEF, SKIP1, none},
    {0xF0, BEQ,   relative},
    {0xF1, SBC,   indirectYRead},
    {0xF2, HALT,  none},
    {0xF3, SKIP1, none},
    {0xF4, SKIP2, none},
    {0xF5, SBC,   zeroPageX},
    {0xF6, INC,   zeroPageX},
    {0xF7, SKIP1, none},
    {0xF8, SED,   implied},
    {0xF9, SBC,   absoluteYRead},
    {0xFA, SKIP1, none},
    {0xFB, SKIP1, none},
    {0xFC, SKIP3, none},
    {0xFD, SBC,   absoluteXRead},
    {0xFE, INC,   absoluteXWrite},
    {0xFF, SKIP1, none},
}};
// clang-format on

consteval bool rowsAreInOpcodeOrder() {
    for (std::size_t i = 0; i < instructionRows.size(); ++i)
        if (instructionRows[i].opcode != i) return false;
    return true;
}
static_assert(rowsAreInOpcodeOrder(), "row i must describe opcode i");

// The operand m, read once, with the data access's charge.
inline Byte load() {
    cycleCount += 1;
    return readByte(effectiveAddress);
}

inline void store(Byte value) {
    writeByte(effectiveAddress, value);
    cycleCount += 1;
}

inline void addWithCarry(Byte m) {
    const unsigned carry = P & flagC;
    if (!(P & flagD)) {
        const unsigned sum = A + m + carry;
        setFlag(flagV, (~(A ^ m) & (A ^ sum) & 0x80) != 0);
        setFlag(flagC, sum > 0xFF);
        A = static_cast<Byte>(sum);
        updateNZ(A);
        return;
    }
    // Decimal: Z follows the plain binary sum; N and V are taken before the high digit is
    // adjusted.
    setFlag(flagZ, static_cast<Byte>(A + m + carry) == 0);
    const unsigned lo = (A & 0x0Fu) + (m & 0x0Fu) + carry;
    const unsigned digit = lo >= 0x0A ? (lo + 0x06) & 0x0F : lo;
    unsigned hi = (A & 0xF0u) + (m & 0xF0u) + (lo >= 0x0A ? 0x10 : 0);
    setFlag(flagN, (hi & 0x80) != 0);
    setFlag(flagV, (~(A ^ m) & (A ^ hi) & 0x80) != 0);
    if (hi >= 0xA0) hi += 0x60;
    const unsigned r = hi + digit;
    setFlag(flagC, r >= 0x100);
    A = static_cast<Byte>(r);
}

// C, N, Z and V always come from the plain difference; in decimal mode only A differs.
inline void subtractWithBorrow(Byte m) {
    const int borrow = 1 - (P & flagC);
    const int d = A - m - borrow;
    setFlag(flagV, ((A ^ m) & (A ^ d) & 0x80) != 0);
    setFlag(flagC, d >= 0);
    if (P & flagD) {
        const int lo = (A & 0x0F) - (m & 0x0F) - borrow;
        int low = lo & 0xFF;
        if (low & 0x10) low = (low - 0x06) & 0xFF;
        int hi = (A & 0xF0) - (m & 0xF0) - (low & 0x10);
        if (hi < 0) hi -= 0x60;
        A = static_cast<Byte>((low & 0x0F) | (hi & 0xFF));
    } else {
        A = static_cast<Byte>(d);
    }
    updateNZ(static_cast<Byte>(d));
}

inline void compare(Byte reg) {
    const Byte m = load();
    setFlag(flagC, reg >= m);
    updateNZ(static_cast<Byte>(reg - m));
}

inline void bitTest() {
    const Byte m = load();
    P = static_cast<Byte>((P & ~(flagN | flagV | flagZ)) | (m & (flagN | flagV)) |
                          ((A & m) == 0 ? flagZ : 0));
}

inline Byte shiftLeft(Byte v) {
    setFlag(flagC, (v & 0x80) != 0);
    return static_cast<Byte>(v << 1);
}
inline Byte shiftRight(Byte v) {
    setFlag(flagC, (v & 0x01) != 0);
    return static_cast<Byte>(v >> 1);
}
inline Byte rotateLeft(Byte v) {
    const Byte carryIn = P & flagC;
    setFlag(flagC, (v & 0x80) != 0);
    return static_cast<Byte>(v << 1 | carryIn);
}
inline Byte rotateRight(Byte v) {
    const Byte carryIn = P & flagC;
    setFlag(flagC, (v & 0x01) != 0);
    return static_cast<Byte>(carryIn << 7 | v >> 1);
}
inline Byte increment(Byte v) {
    return static_cast<Byte>(v + 1);
}
inline Byte decrement(Byte v) {
    return static_cast<Byte>(v - 1);
}

// On memory: one read, the new value's flags, one write; never a second write of the old
// value.
template <Mode mode, Byte (*change)(Byte), int charge> inline void modify() {
    if constexpr (mode == accumulator) {
        A = change(A);
        updateNZ(A);
    } else {
        const Byte value = change(readByte(effectiveAddress));
        updateNZ(value);
        writeByte(effectiveAddress, value);
        cycleCount += charge;
    }
}

inline void branch(bool taken) {
    if (!taken) return;
    cycleCount += 1 + ((effectiveAddress ^ PC) > 0xFF ? 1 : 0);
    PC = effectiveAddress;
}

inline void transfer(Byte& to, Byte from) {
    to = from;
    updateNZ(to);
}

// The address of the JSR's last byte is pushed, between the two operand reads.
inline void callSubroutine() {
    const Byte low = fetchByte();
    pushPC();
    const Byte high = readByte(PC);
    PC = static_cast<Address>(high << 8 | low);
    cycleCount += 3;
}

inline void returnFromSubroutine() {
    pullPC();
    PC = static_cast<Address>(PC + 1);
    cycleCount += 2;
}

inline void returnFromInterrupt() {
    P = pullByte();
    pullPC();
    cycleCount += 3;
}

// addrImmediate has skipped the byte after the opcode, so PC is the BRK's address + 2. Unlike
// the interrupt entries, BRK sets B in P itself and pushes it set.
inline void breakToHandler() {
    pushPC();
    P = static_cast<Byte>(P | flagB);
    pushByte(P);
    P = static_cast<Byte>(P | flagI);
    PC = readWord(irqVector);
    cycleCount += 4;
}

// clang-format off
template <Mode mode>
inline void address() {
    if constexpr (mode == implied || mode == accumulator) cycleCount += 1;
    else if constexpr (mode == immediate)      addrImmediate();
    else if constexpr (mode == zeroPage)       addrZeroPage();
    else if constexpr (mode == zeroPageX)      addrZeroPageX();
    else if constexpr (mode == zeroPageY)      addrZeroPageY();
    else if constexpr (mode == absolute)       addrAbsolute();
    else if constexpr (mode == absoluteXRead)  addrAbsoluteXRead();
    else if constexpr (mode == absoluteYRead)  addrAbsoluteYRead();
    else if constexpr (mode == absoluteXWrite) addrAbsoluteXWrite();
    else if constexpr (mode == absoluteYWrite) addrAbsoluteYWrite();
    else if constexpr (mode == indirect)       addrIndirect();
    else if constexpr (mode == indirectX)      addrIndirectX();
    else if constexpr (mode == indirectYRead)  addrIndirectYRead();
    else if constexpr (mode == indirectYWrite) addrIndirectYWrite();
    else if constexpr (mode == relative)       addrRelative();
    else static_assert(mode == none);
}

template <Operation operation, Mode mode>
inline void operate() {
    if constexpr (operation == LDA)      transfer(A, load());
    else if constexpr (operation == LDX) transfer(X, load());
    else if constexpr (operation == LDY) transfer(Y, load());
    else if constexpr (operation == STA) store(A);
    else if constexpr (operation == STX) store(X);
    else if constexpr (operation == STY) store(Y);
    else if constexpr (operation == ORA) transfer(A, A | load());
    else if constexpr (operation == AND) transfer(A, A & load());
    else if constexpr (operation == EOR) transfer(A, A ^ load());
    else if constexpr (operation == ADC) addWithCarry(load());
    else if constexpr (operation == SBC) subtractWithBorrow(load());
    else if constexpr (operation == CMP) compare(A);
    else if constexpr (operation == CPX) compare(X);
    else if constexpr (operation == CPY) compare(Y);
    else if constexpr (operation == BIT) bitTest();
    else if constexpr (operation == ASL) modify<mode, shiftLeft, 3>();
    else if constexpr (operation == LSR) modify<mode, shiftRight, 3>();
    else if constexpr (operation == ROL) modify<mode, rotateLeft, 3>();
    else if constexpr (operation == ROR) modify<mode, rotateRight, 3>();
    else if constexpr (operation == INC) modify<mode, increment, 2>();
    else if constexpr (operation == DEC) modify<mode, decrement, 2>();
    else if constexpr (operation == TAX) transfer(X, A);
    else if constexpr (operation == TXA) transfer(A, X);
    else if constexpr (operation == TAY) transfer(Y, A);
    else if constexpr (operation == TYA) transfer(A, Y);
    else if constexpr (operation == TSX) transfer(X, S);
    else if constexpr (operation == TXS) S = X;
    else if constexpr (operation == INX) transfer(X, increment(X));
    else if constexpr (operation == INY) transfer(Y, increment(Y));
    else if constexpr (operation == DEX) transfer(X, decrement(X));
    else if constexpr (operation == DEY) transfer(Y, decrement(Y));
    else if constexpr (operation == CLC) setFlag(flagC, false);
    else if constexpr (operation == SEC) setFlag(flagC, true);
    else if constexpr (operation == CLI) setFlag(flagI, false);
    else if constexpr (operation == SEI) setFlag(flagI, true);
    else if constexpr (operation == CLV) setFlag(flagV, false);
    else if constexpr (operation == CLD) setFlag(flagD, false);
    else if constexpr (operation == SED) setFlag(flagD, true);
    else if constexpr (operation == NOP || operation == SKIP1) {} // PC is past the opcode
    else if constexpr (operation == PHA) { pushByte(A); cycleCount += 1; }
    else if constexpr (operation == PHP) { pushByte(P); cycleCount += 1; }
    else if constexpr (operation == PLA) { transfer(A, pullByte()); cycleCount += 2; }
    else if constexpr (operation == PLP) { P = pullByte(); cycleCount += 2; }
    else if constexpr (operation == BPL) branch(!(P & flagN));
    else if constexpr (operation == BMI) branch(P & flagN);
    else if constexpr (operation == BVC) branch(!(P & flagV));
    else if constexpr (operation == BVS) branch(P & flagV);
    else if constexpr (operation == BCC) branch(!(P & flagC));
    else if constexpr (operation == BCS) branch(P & flagC);
    else if constexpr (operation == BNE) branch(!(P & flagZ));
    else if constexpr (operation == BEQ) branch(P & flagZ);
    else if constexpr (operation == JMP) PC = effectiveAddress;
    else if constexpr (operation == JSR) callSubroutine();
    else if constexpr (operation == RTS) returnFromSubroutine();
    else if constexpr (operation == RTI) returnFromInterrupt();
    else if constexpr (operation == BRK) breakToHandler();
    else if constexpr (operation == SKIP2) PC = static_cast<Address>(PC + 1);
    else if constexpr (operation == SKIP3) PC = static_cast<Address>(PC + 2);
    else if constexpr (operation == HALT)  PC = static_cast<Address>(PC - 1);
    else static_assert(operation != operation, "operation without a definition");
}
// clang-format on

template <Operation operation, Mode mode> void execute() {
    address<mode>();
    operate<operation, mode>();
}

using Handler = void (*)();

template <std::size_t... opcode>
constexpr std::array<Handler, 256> makeDispatch(std::index_sequence<opcode...>) {
    return {&execute<instructionRows[opcode].operation, instructionRows[opcode].mode>...};
}

constexpr std::array<Handler, 256> dispatch = makeDispatch(std::make_index_sequence<256>{});

} // namespace

void cpuStep() {
    dispatch[fetchByte()]();
}

} // namespace tesk
