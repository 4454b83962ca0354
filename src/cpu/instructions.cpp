// The instruction set: the 16 x 16 opcode grid, and the dispatch generated from it.
//
// Each cell pairs an operation with an addressing mode. The charge of an instruction is its
// mode's charge (operations.h; 1 for implied and accumulator forms) plus its operation's
// charge: 1 for the data access of loads, stores, logic, ADC, SBC, compares and BIT, 3 for a
// shift or rotate of memory, 2 for INC and DEC of memory, and the extra stack work of PHA, PHP,
// PLA, PLP, RTS, RTI, JSR and BRK. The opcode fetch itself is free.
//
// The 105 values that are not documented 6502 instructions have fixed actions, and this is the
// one place that says which: SK1, SK2 and SK3 move PC past one, two or three bytes (the opcode
// included) without reading them, HLT puts PC back on the opcode, so the processor runs it again
// and again; none of them charges a cycle or touches a register or flag. Three more take a
// documented action: 0x0B and 0x2B are AND immediate, 0xEB is SBC immediate.
#include "cpu/cpu.h"

#include "cpu/instruction_set.h"
#include "cpu/operations.h"

#include <array>
#include <cstddef>
#include <utility>

// The CPU benchmark compiles this file a second time with TESK_TRUE_CYCLES set to 0, leaving
// trueCycles alone, to measure what the count costs (bench/cpu); the program always counts.
#ifndef TESK_TRUE_CYCLES
#define TESK_TRUE_CYCLES 1
#endif

namespace tesk {
namespace {

using enum Operation;
using enum Mode;

// The opcode grid as the data sheet lays it out: row n holds opcodes 0xn0 to 0xnF.
// clang-format off
constexpr std::array<std::array<Cell, 16>, 16> opcodeGrid = {{
//            x0           x1           x2           x3           x4           x5           x6           x7           x8           x9           xA           xB           xC           xD           xE           xF
    /* 0x */ {{{BRK, imm},  {ORA, izx},  {HLT, none}, {SK1, none}, {SK2, none}, {ORA, zpg},  {ASL, zpg},  {SK1, none}, {PHP, imp},  {ORA, imm},  {ASL, acc},  {AND, imm},  {SK3, none}, {ORA, abs},  {ASL, abs},  {SK1, none}}},
    /* 1x */ {{{BPL, rel},  {ORA, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {ORA, zpx},  {ASL, zpx},  {SK1, none}, {CLC, imp},  {ORA, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {ORA, abxR}, {ASL, abxW}, {SK1, none}}},
    /* 2x */ {{{JSR, none}, {AND, izx},  {HLT, none}, {SK1, none}, {BIT, zpg},  {AND, zpg},  {ROL, zpg},  {SK1, none}, {PLP, imp},  {AND, imm},  {ROL, acc},  {AND, imm},  {BIT, abs},  {AND, abs},  {ROL, abs},  {SK1, none}}},
    /* 3x */ {{{BMI, rel},  {AND, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {AND, zpx},  {ROL, zpx},  {SK1, none}, {SEC, imp},  {AND, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {AND, abxR}, {ROL, abxW}, {SK1, none}}},
    /* 4x */ {{{RTI, imp},  {EOR, izx},  {HLT, none}, {SK1, none}, {SK2, none}, {EOR, zpg},  {LSR, zpg},  {SK1, none}, {PHA, imp},  {EOR, imm},  {LSR, acc},  {SK1, none}, {JMP, abs},  {EOR, abs},  {LSR, abs},  {SK1, none}}},
    /* 5x */ {{{BVC, rel},  {EOR, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {EOR, zpx},  {LSR, zpx},  {SK1, none}, {CLI, imp},  {EOR, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {EOR, abxR}, {LSR, abxW}, {SK1, none}}},
    /* 6x */ {{{RTS, imp},  {ADC, izx},  {HLT, none}, {SK1, none}, {SK2, none}, {ADC, zpg},  {ROR, zpg},  {SK1, none}, {PLA, imp},  {ADC, imm},  {ROR, acc},  {SK1, none}, {JMP, ind},  {ADC, abs},  {ROR, abs},  {SK1, none}}},
    /* 7x */ {{{BVS, rel},  {ADC, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {ADC, zpx},  {ROR, zpx},  {SK1, none}, {SEI, imp},  {ADC, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {ADC, abxR}, {ROR, abxW}, {SK1, none}}},
    /* 8x */ {{{SK2, none}, {STA, izx},  {SK2, none}, {SK1, none}, {STY, zpg},  {STA, zpg},  {STX, zpg},  {SK1, none}, {DEY, imp},  {SK2, none}, {TXA, imp},  {SK1, none}, {STY, abs},  {STA, abs},  {STX, abs},  {SK1, none}}},
    /* 9x */ {{{BCC, rel},  {STA, izyW}, {HLT, none}, {SK1, none}, {STY, zpx},  {STA, zpx},  {STX, zpy},  {SK1, none}, {TYA, imp},  {STA, abyW}, {TXS, imp},  {SK1, none}, {SK1, none}, {STA, abxW}, {SK1, none}, {SK1, none}}},
    /* Ax */ {{{LDY, imm},  {LDA, izx},  {LDX, imm},  {SK1, none}, {LDY, zpg},  {LDA, zpg},  {LDX, zpg},  {SK1, none}, {TAY, imp},  {LDA, imm},  {TAX, imp},  {SK1, none}, {LDY, abs},  {LDA, abs},  {LDX, abs},  {SK1, none}}},
    /* Bx */ {{{BCS, rel},  {LDA, izyR}, {HLT, none}, {SK1, none}, {LDY, zpx},  {LDA, zpx},  {LDX, zpy},  {SK1, none}, {CLV, imp},  {LDA, abyR}, {TSX, imp},  {SK1, none}, {LDY, abxR}, {LDA, abxR}, {LDX, abyR}, {SK1, none}}},
    /* Cx */ {{{CPY, imm},  {CMP, izx},  {SK2, none}, {SK1, none}, {CPY, zpg},  {CMP, zpg},  {DEC, zpg},  {SK1, none}, {INY, imp},  {CMP, imm},  {DEX, imp},  {SK1, none}, {CPY, abs},  {CMP, abs},  {DEC, abs},  {SK1, none}}},
    /* Dx */ {{{BNE, rel},  {CMP, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {CMP, zpx},  {DEC, zpx},  {SK1, none}, {CLD, imp},  {CMP, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {CMP, abxR}, {DEC, abxW}, {SK1, none}}},
    /* Ex */ {{{CPX, imm},  {SBC, izx},  {SK2, none}, {SK1, none}, {CPX, zpg},  {SBC, zpg},  {INC, zpg},  {SK1, none}, {INX, imp},  {SBC, imm},  {NOP, imp},  {SBC, imm},  {CPX, abs},  {SBC, abs},  {INC, abs},  {SK1, none}}},
    /* Fx */ {{{BEQ, rel},  {SBC, izyR}, {HLT, none}, {SK1, none}, {SK2, none}, {SBC, zpx},  {INC, zpx},  {SK1, none}, {SED, imp},  {SBC, abyR}, {SK1, none}, {SK1, none}, {SK3, none}, {SBC, abxR}, {INC, abxW}, {SK1, none}}},
}};
// clang-format on

constexpr Cell cellOf(std::size_t opcode) {
    return opcodeGrid[opcode >> 4][opcode & 0x0F];
}

// What the grid must hold: 151 documented instructions and the 105 undocumented values, each of
// those without an addressing mode, and only JSR among the others without one.
consteval bool gridIsConsistent() {
    int undocumented = 0;
    for (std::size_t opcode = 0; opcode < 256; ++opcode) {
        const Cell cell = cellOf(opcode);
        const bool fixedAction = cell.operation == SK1 || cell.operation == SK2 ||
                                 cell.operation == SK3 || cell.operation == HLT;
        if (fixedAction) ++undocumented;
        if (fixedAction != (cell.mode == none) && cell.operation != JSR) return false;
    }
    return undocumented == 105 - 3; // 0x0B, 0x2B and 0xEB act as documented instructions
}
static_assert(gridIsConsistent(), "an opcode cell does not fit the instruction set");

constexpr bool countTrueCycles = TESK_TRUE_CYCLES != 0;

inline void addTrueCycles(unsigned cycles) {
    if constexpr (countTrueCycles) trueCycles += cycles;
}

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
    if constexpr (mode == acc) {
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
    const int extra = 1 + ((effectiveAddress ^ PC) > 0xFF ? 1 : 0);
    cycleCount += extra;
    addTrueCycles(static_cast<unsigned>(extra));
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
    if constexpr (mode == imp || mode == acc) cycleCount += 1;
    else if constexpr (mode == imm)      addrImmediate();
    else if constexpr (mode == zpg)       addrZeroPage();
    else if constexpr (mode == zpx)      addrZeroPageX();
    else if constexpr (mode == zpy)      addrZeroPageY();
    else if constexpr (mode == abs)       addrAbsolute();
    else if constexpr (mode == abxR)  addTrueCycles(addrAbsoluteXRead());
    else if constexpr (mode == abyR)  addTrueCycles(addrAbsoluteYRead());
    else if constexpr (mode == abxW) addrAbsoluteXWrite();
    else if constexpr (mode == abyW) addrAbsoluteYWrite();
    else if constexpr (mode == ind)       addrIndirect();
    else if constexpr (mode == izx)      addrIndirectX();
    else if constexpr (mode == izyR)  addTrueCycles(addrIndirectYRead());
    else if constexpr (mode == izyW) addrIndirectYWrite();
    else if constexpr (mode == rel)       addrRelative();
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
    else if constexpr (operation == NOP || operation == SK1) {} // PC is past the opcode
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
    else if constexpr (operation == SK2) PC = static_cast<Address>(PC + 1);
    else if constexpr (operation == SK3) PC = static_cast<Address>(PC + 2);
    else if constexpr (operation == HLT)  PC = static_cast<Address>(PC - 1);
    else static_assert(operation != operation, "operation without a definition");
}
// clang-format on

// Base cycles of each opcode on an NMOS 6502, laid out as the opcode grid: the data sheet's
// figures without the page-crossing and taken-branch extras, which address() (the crossing
// that an indexed reading mode returns) and branch() add. The undocumented values take what the
// data sheet gives an instruction of their length and operand: 2 for SK1 and HLT; for SK2, 2 over
// an immediate byte, 3 over a zero-page operand, 4 over a zero-page,X one; 4 for SK3, whose
// operand is never read, so no page is crossed.
// clang-format off
constexpr std::array<std::uint8_t, 256> baseCycles = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 2, 2, 3, 3, 5, 2, 3, 2, 2, 2, 4, 4, 6, 2, // 0x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // 1x
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 4, 4, 6, 2, // 2x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // 3x
    6, 6, 2, 2, 3, 3, 5, 2, 3, 2, 2, 2, 3, 4, 6, 2, // 4x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // 5x
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 5, 4, 6, 2, // 6x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // 7x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2, // 8x
    2, 6, 2, 2, 4, 4, 4, 2, 2, 5, 2, 2, 2, 5, 2, 2, // 9x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2, // Ax
    2, 5, 2, 2, 4, 4, 4, 2, 2, 4, 2, 2, 4, 4, 4, 2, // Bx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2, // Cx
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // Dx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2, // Ex
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2, // Fx
};
// clang-format on

// The undocumented cells take the counts given above, whatever the grid's neighbours are. An SK2
// is an immediate one in column 0 or 2 and in 0x89, a zero-page one in column 4 of an even row.
consteval bool baseCyclesFitTheGrid() {
    for (std::size_t opcode = 0; opcode < 256; ++opcode) {
        const Operation operation = cellOf(opcode).operation;
        const bool immediate = (opcode & 0x0F) != 4;
        const bool zeroPageX = (opcode & 0x10) != 0;
        const int skip2 = immediate ? 2 : zeroPageX ? 4 : 3;
        const int expected = operation == SK1 || operation == HLT ? 2
                             : operation == SK2                   ? skip2
                             : operation == SK3                   ? 4
                                                                  : 0;
        if (expected != 0 && baseCycles[opcode] != expected) return false;
        if (expected == 0 && baseCycles[opcode] < 2) return false;
    }
    return true;
}
static_assert(baseCyclesFitTheGrid(), "a base cycle count does not fit its opcode cell");

// The base cycles are a constant of each handler, counted after the opcode fetch and before any
// other access, so that a device on the bus sees them (the cassette card's time is trueCycles).
template <Operation operation, Mode mode, unsigned base> void execute() {
    addTrueCycles(base);
    address<mode>();
    operate<operation, mode>();
}

using Handler = void (*)();

template <std::size_t... opcode>
constexpr std::array<Handler, 256> makeDispatch(std::index_sequence<opcode...>) {
    return {&execute<cellOf(opcode).operation, cellOf(opcode).mode, baseCycles[opcode]>...};
}

constexpr std::array<Handler, 256> dispatch = makeDispatch(std::make_index_sequence<256>{});

inline void step() {
    dispatch[fetchByte()]();
}

} // namespace

#if TESK_TRUE_CYCLES

Cell instructionCell(Byte opcode) {
    return cellOf(opcode);
}

std::string_view operationName(Operation operation) {
#define TESK_OPERATION_NAME(name) #name,
    static constexpr std::string_view names[] = {TESK_OPERATIONS(TESK_OPERATION_NAME)};
#undef TESK_OPERATION_NAME
    return names[static_cast<std::size_t>(operation)];
}

void cpuStep() {
    step();
}

#else

// The benchmark's uncounted copy, under a name of its own.
void cpuStepUncounted() {
    step();
}

#endif

} // namespace tesk
