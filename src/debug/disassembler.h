// The disassembler: 6502 machine code into one line per instruction, generated from the
// processor's own opcode grid (cpu/instruction_set.h), so that it can never disagree with what
// the processor runs.
//
// A line reads "0280  A9 8D     LDA #$8D": the address, the instruction's bytes, and the
// instruction with its operand written the way cc65's da65 writes operands ($hh, $hhhh, #$hh,
// ($hh,X), ($hh),Y, ($hhhh), ,X and ,Y, A for the accumulator forms), in upper case. A branch
// shows the address it goes to. BRK is one byte, as assemblers write it. An opcode that the
// processor does not run as a documented instruction is ".byte $hh", one byte long; the three
// values that run as a documented instruction (0x0B and 0x2B as AND #, 0xEB as SBC #) show as
// that instruction. With symbols (symbols.h), an operand address that has a name shows the name
// (JSR ECHO, LDA msg,X, BNE loop+2 never: only exact names replace an address), and
// disassembleFrom puts a label line ("start:") above an instruction whose address has a name.
//
// Memory is read without side effects: the PIA registers are shown as they stand, never read
// through the bus (which would take a waiting key). The functions on a byte buffer read nothing.
// Nothing here is thread-bound; reading memory while the machine runs gives whatever it holds.
#pragma once

#include "types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// How an operand is written; derived from the grid's addressing mode.
enum class OperandForm : std::uint8_t {
    none,        // implied, BRK, and .byte
    accumulator, // A
    immediate,   // #$hh
    zeroPage,    // $hh
    zeroPageX,   // $hh,X
    zeroPageY,   // $hh,Y
    absolute,    // $hhhh (JMP, JSR, loads and stores)
    absoluteX,   // $hhhh,X
    absoluteY,   // $hhhh,Y
    indirect,    // ($hhhh)
    indirectX,   // ($hh,X)
    indirectY,   // ($hh),Y
    relative,    // the branch's target $hhhh
};

// What an opcode is, for readers of code: its length in bytes (1 to 3), the mnemonic ("LDA";
// ".byte" for an undocumented value) and the operand form.
struct OpcodeInfo {
    const char* mnemonic;
    OperandForm form;
    std::uint8_t length;
    bool documented; // false: shown as .byte
};
const OpcodeInfo& opcodeInfo(Byte opcode);

struct DisassembledLine {
    Address address = 0;
    std::uint8_t length = 1;
    std::array<Byte, 3> bytes{};
    std::string label;             // the name at address, when symbols give one; else empty
    std::string text;              // "LDA #$8D", "JSR ECHO", ".byte $02"
    std::optional<Address> target; // the address the operand names (none for # and A forms)
};

// One instruction from bytes (only the first length of them are looked at). withSymbols:
// names replace addresses, and label is filled.
DisassembledLine disassembleBytes(Address address, const std::array<Byte, 3>& bytes,
                                  bool withSymbols = true);

// One instruction from memory at address (wrapping past 0xFFFF).
DisassembledLine disassembleAt(Address address, bool withSymbols = true);

// count instructions from address on, one after the other.
std::vector<DisassembledLine> disassembleFrom(Address address, int count, bool withSymbols = true);

// count instructions that end right before address: decoding starts far enough back that the
// sequence lands on address, preferring a start that decodes to documented instructions; where
// no such start exists the lines are single .byte lines. For a front end that scrolls upwards.
std::vector<DisassembledLine> disassembleBefore(Address address, int count,
                                                bool withSymbols = true);

// "0280  A9 8D     LDA #$8D" (no line end, no label).
std::string formatLine(const DisassembledLine& line);

// The label line above an instruction, "start:", or empty.
std::string formatLabel(const DisassembledLine& line);

// For the trace: writes "A9 8D     LDA #$8D" padded to a fixed width into out (at least
// traceTextWidth + 1 bytes), with symbols, reading memory at address. Returns the characters
// written; out is not terminated.
inline constexpr std::size_t traceTextWidth = 40;
std::size_t formatForTrace(char* out, Address address);

} // namespace tesk
