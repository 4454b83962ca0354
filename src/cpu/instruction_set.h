// The instruction set as data, for readers of code (the disassembler, the debugger's stepping
// rules): each opcode's operation and addressing mode, straight from the one opcode grid that
// the processor itself is generated from (instructions.cpp), and the operations' names.
//
// instructionCell(opcode) is the grid cell; operationName gives the three-letter name written
// the way the data sheet writes it ("LDA"). The four fixed actions of the undocumented values
// (SK1, SK2, SK3, HLT) have names of their own, which no disassembly shows. Nothing here runs an
// instruction.
#pragma once

#include "types.h"

#include <cstdint>
#include <string_view>

namespace tesk {

// The operations, listed once: the enum and the names are made from this list.
// clang-format off
#define TESK_OPERATIONS(X)                                                                     \
    X(ADC) X(AND) X(ASL) X(BCC) X(BCS) X(BEQ) X(BIT) X(BMI) X(BNE) X(BPL) X(BRK) X(BVC)        \
    X(BVS) X(CLC) X(CLD) X(CLI) X(CLV) X(CMP) X(CPX) X(CPY) X(DEC) X(DEX) X(DEY) X(EOR)        \
    X(INC) X(INX) X(INY) X(JMP) X(JSR) X(LDA) X(LDX) X(LDY) X(LSR) X(NOP) X(ORA) X(PHA)        \
    X(PHP) X(PLA) X(PLP) X(ROL) X(ROR) X(RTI) X(RTS) X(SBC) X(SEC) X(SED) X(SEI) X(STA)        \
    X(STX) X(STY) X(TAX) X(TAY) X(TSX) X(TXA) X(TXS) X(TYA)                                    \
    X(SK1) X(SK2) X(SK3) X(HLT) /* the undocumented values */
// clang-format on

#define TESK_OPERATION_ENUMERATOR(name) name,
enum class Operation : std::uint8_t { TESK_OPERATIONS(TESK_OPERATION_ENUMERATOR) };
#undef TESK_OPERATION_ENUMERATOR

// clang-format off
enum class Mode : std::uint8_t {
    imp,        // implied: no operand; flat charge of 1
    acc,        // accumulator: works on A; flat charge of 1
    imm,        // immediate: #nn
    zpg,        // zero page: nn
    zpx, zpy,   // zero page indexed: nn,X and nn,Y
    abs,        // absolute: nnnn
    abxR, abyR, // absolute indexed, reading: nnnn,X and nnnn,Y (a page crossing costs 1 more)
    abxW, abyW, // absolute indexed, writing or modifying: always the crossing's charge
    ind,        // indirect: (nnnn), JMP only
    izx,        // indexed indirect: (nn,X)
    izyR, izyW, // indirect indexed: (nn),Y, reading and writing
    rel,        // relative: the branches
    none,       // the operation fetches its own operand (JSR) or has none (undocumented values)
};
// clang-format on

struct Cell {
    Operation operation;
    Mode mode;
};

// The grid cell of opcode.
Cell instructionCell(Byte opcode);

// "LDA" for Operation::LDA.
std::string_view operationName(Operation operation);

// True for the four fixed actions of the undocumented values.
constexpr bool isFixedAction(Operation operation) {
    return operation == Operation::SK1 || operation == Operation::SK2 ||
           operation == Operation::SK3 || operation == Operation::HLT;
}

} // namespace tesk
