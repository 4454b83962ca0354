/*
 * Turns memory bytes into 6502 instruction text: one line, a run forwards, a run ending at a given
 * address, or a fixed-width column for the trace. A table built once from the processor's own
 * instruction cells gives each opcode its mnemonic, operand form and length. writeInstruction
 * joins that with the operand bytes and the symbol names, and the public functions wrap its
 * result. Text goes into stack buffers through a writer that goes on counting past the end, so
 * each caller must clamp the count before using it.
 */
#include "debug/disassembler.h"

#include "cpu/instruction_set.h"
#include "debug/core.h"
#include "debug/symbols.h"

#include <cstring>

namespace tesk {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// The R and W variants of an indexed mode give one form, since the text of the instruction does
// not show the difference.
OperandForm formOf(Mode mode) {
    switch (mode) {
    case Mode::imp:
        return OperandForm::none;
    case Mode::acc:
        return OperandForm::accumulator;
    case Mode::imm:
        return OperandForm::immediate;
    case Mode::zpg:
        return OperandForm::zeroPage;
    case Mode::zpx:
        return OperandForm::zeroPageX;
    case Mode::zpy:
        return OperandForm::zeroPageY;
    case Mode::abs:
        return OperandForm::absolute;
    case Mode::abxR:
    case Mode::abxW:
        return OperandForm::absoluteX;
    case Mode::abyR:
    case Mode::abyW:
        return OperandForm::absoluteY;
    case Mode::ind:
        return OperandForm::indirect;
    case Mode::izx:
        return OperandForm::indirectX;
    case Mode::izyR:
    case Mode::izyW:
        return OperandForm::indirectY;
    case Mode::rel:
        return OperandForm::relative;
    case Mode::none:
        return OperandForm::absolute; // JSR; the fixed actions never get here
    }
    return OperandForm::none;
}

// Counts the opcode byte too. The default covers the forms with a single operand byte: immediate,
// zero page, the two indexed indirect ones and relative.
std::uint8_t lengthOf(OperandForm form) {
    switch (form) {
    case OperandForm::none:
    case OperandForm::accumulator:
        return 1;
    case OperandForm::absolute:
    case OperandForm::absoluteX:
    case OperandForm::absoluteY:
    case OperandForm::indirect:
        return 3;
    default:
        return 2;
    }
}

struct OpcodeTable {
    std::array<OpcodeInfo, 256> info{};
    OpcodeTable() {
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            const Cell cell = instructionCell(static_cast<Byte>(opcode));
            OpcodeInfo& entry = info[opcode];
            // These opcodes become one-byte data lines, so a listing picks up again at the very
            // next byte.
            if (isFixedAction(cell.operation)) {
                entry = {".byte", OperandForm::none, 1, false};
                continue;
            }
            // data() drops the length, so the name has to end in a zero byte for Writer::put to
            // stop.
            entry.mnemonic = operationName(cell.operation).data();
            // BRK reads a byte past itself, but assemblers write it alone.
            entry.form = cell.operation == Operation::BRK ? OperandForm::none : formOf(cell.mode);
            // Follows from the form just set, so BRK counts as one byte here and the byte after it
            // is listed as an instruction of its own.
            entry.length = lengthOf(entry.form);
            entry.documented = true;
        }
    }
};

// Built on the first call, which C++ makes safe when several threads arrive together, and
// independent of the order in which static objects are set up.
const OpcodeTable& table() {
    static const OpcodeTable instance;
    return instance;
}

// A small bounded writer over a char buffer.
struct Writer {
    char* out;
    std::size_t size;
    std::size_t used = 0;
    void put(char c) {
        // used grows even when the character is dropped, so a value above size tells the caller
        // that text was cut. No terminating zero is written.
        if (used < size) out[used] = c;
        ++used;
    }
    void put(const char* text) {
        while (*text)
            put(*text++);
    }
    void put(const std::string& text) {
        for (char c : text)
            put(c);
    }
    void hex2(unsigned value) {
        put(hexDigits[(value >> 4) & 0xF]);
        put(hexDigits[value & 0xF]);
    }
    void hex4(unsigned value) {
        hex2(value >> 8);
        hex2(value & 0xFF);
    }
};

// The operand's address, or its name when it has one.
void putAddress(Writer& w, Address address, bool zeroPage, bool withSymbols) {
    // Only a name for exactly this address replaces the number; there is no NAME+offset form here.
    if (withSymbols)
        if (const std::string* name = symbolAt(address)) {
            w.put(*name);
            return;
        }
    w.put('$');
    if (zeroPage)
        w.hex2(address);
    else
        w.hex4(address);
}

// The instruction text ("LDA #$8D") and its target; returns the length in bytes.
std::uint8_t writeInstruction(Writer& w, Address address, const std::array<Byte, 3>& bytes,
                              bool withSymbols, std::optional<Address>* target) {
    const OpcodeInfo& info = table().info[bytes[0]];
    // Returns without touching target, as does an instruction with no operand, so the caller's
    // value must already be empty.
    if (!info.documented) {
        w.put(".byte $");
        w.hex2(bytes[0]);
        return 1;
    }
    w.put(info.mnemonic);
    if (info.form == OperandForm::none) return info.length;
    w.put(' ');
    const Address zp = bytes[1];
    // The low byte comes first: 20 80 02 gives $0280.
    const auto word = static_cast<Address>(bytes[2] << 8 | bytes[1]);
    // The address written in the operand, before X, Y or an indirection is applied. It stays empty
    // for the accumulator and immediate forms.
    std::optional<Address> named;
    switch (info.form) {
    case OperandForm::accumulator:
        w.put('A');
        break;
    case OperandForm::immediate:
        w.put("#$");
        w.hex2(bytes[1]);
        break;
    case OperandForm::zeroPage:
    case OperandForm::zeroPageX:
    case OperandForm::zeroPageY:
        putAddress(w, zp, true, withSymbols);
        if (info.form == OperandForm::zeroPageX) w.put(",X");
        if (info.form == OperandForm::zeroPageY) w.put(",Y");
        named = zp;
        break;
    case OperandForm::absolute:
    case OperandForm::absoluteX:
    case OperandForm::absoluteY:
        putAddress(w, word, false, withSymbols);
        if (info.form == OperandForm::absoluteX) w.put(",X");
        if (info.form == OperandForm::absoluteY) w.put(",Y");
        named = word;
        break;
    case OperandForm::indirect:
        w.put('(');
        putAddress(w, word, false, withSymbols);
        w.put(')');
        named = word;
        break;
    case OperandForm::indirectX:
        w.put('(');
        putAddress(w, zp, true, withSymbols);
        w.put(",X)");
        named = zp;
        break;
    case OperandForm::indirectY:
        w.put('(');
        putAddress(w, zp, true, withSymbols);
        w.put("),Y");
        named = zp;
        break;
    case OperandForm::relative: {
        // The offset is signed and counts from the instruction after the branch: D0 FB at $0280
        // gives $0282 - 5 = $027D. The cast wraps the result to 16 bits.
        const auto to = static_cast<Address>(address + 2 + static_cast<std::int8_t>(bytes[1]));
        putAddress(w, to, false, withSymbols);
        named = to;
        break;
    }
    case OperandForm::none:
        break;
    }
    if (target) *target = named;
    return info.length;
}

// Reads three bytes whatever the instruction's length, wrapping from $FFFF to $0000; peekByte has
// no side effects, so the surplus reads do not disturb the machine.
std::array<Byte, 3> bytesAt(Address address) {
    return {peekByte(address), peekByte(static_cast<Address>(address + 1)),
            peekByte(static_cast<Address>(address + 2))};
}

} // namespace

const OpcodeInfo& opcodeInfo(Byte opcode) {
    return table().info[opcode];
}

DisassembledLine disassembleBytes(Address address, const std::array<Byte, 3>& bytes,
                                  bool withSymbols) {
    DisassembledLine line;
    line.address = address;
    char text[96];
    Writer w{text, sizeof text};
    line.length = writeInstruction(w, address, bytes, withSymbols, &line.target);
    // used may exceed the buffer when a symbol name is long; the text is then cut at 96
    // characters.
    line.text.assign(text, std::min(w.used, sizeof text));
    for (std::size_t i = 0; i < line.length; ++i)
        line.bytes[i] = bytes[i];
    if (withSymbols)
        if (const std::string* name = symbolAt(address)) line.label = *name;
    return line;
}

DisassembledLine disassembleAt(Address address, bool withSymbols) {
    return disassembleBytes(address, bytesAt(address), withSymbols);
}

// Each line's length gives the next address, which wraps past $FFFF. A count of zero or less gives
// an empty list.
std::vector<DisassembledLine> disassembleFrom(Address address, int count, bool withSymbols) {
    std::vector<DisassembledLine> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(disassembleAt(address, withSymbols));
        address = static_cast<Address>(address + lines.back().length);
    }
    return lines;
}

// Instruction lengths vary, so code cannot be decoded backwards; candidate starts are decoded
// forwards instead and judged by whether they meet address exactly.
std::vector<DisassembledLine> disassembleBefore(Address address, int count, bool withSymbols) {
    std::vector<DisassembledLine> lines;
    if (count <= 0) return lines;
    // Try each start from three bytes an instruction back to one byte an instruction back; keep
    // the one that lands on address with the most documented instructions among the last count.
    int bestScore = -1;
    Address bestStart = 0;
    for (int back = 3 * count; back >= count; --back) {
        const auto start = static_cast<Address>(address - back);
        std::vector<bool> documented;
        int offset = 0;
        while (offset < back) {
            const OpcodeInfo& info = opcodeInfo(peekByte(static_cast<Address>(start + offset)));
            documented.push_back(info.documented);
            offset += info.length;
        }
        // Drops a walk that ran past address, or that reached it in too few instructions: with
        // count 3, four bytes decoded as 3 + 1 give only two.
        if (offset != back || static_cast<int>(documented.size()) < count) continue;
        int score = 0;
        for (std::size_t i = documented.size() - static_cast<std::size_t>(count);
             i < documented.size(); ++i)
            score += documented[i] ? 1 : 0;
        // Strictly greater, so on a tie the start farthest back wins, having been tried first.
        if (score > bestScore) {
            bestScore = score;
            bestStart = start;
        }
    }
    // No start fitted. With count 1 and EA 20 20 before address, each walk ends in a three-byte
    // JSR that overshoots, so the last count bytes are shown singly as data.
    if (bestScore < 0) {
        for (int i = count; i >= 1; --i) {
            std::array<Byte, 3> one{};
            const auto at = static_cast<Address>(address - i);
            one[0] = peekByte(at);
            DisassembledLine line;
            line.address = at;
            line.length = 1;
            line.bytes = one;
            line.text = std::string(".byte $") + hexDigits[one[0] >> 4] + hexDigits[one[0] & 0xF];
            if (withSymbols)
                if (const std::string* name = symbolAt(at)) line.label = *name;
            lines.push_back(line);
        }
        return lines;
    }
    // Ends only by meeting address exactly, which the chosen walk did with the lengths it read.
    for (Address at = bestStart; at != address;) {
        lines.push_back(disassembleAt(at, withSymbols));
        at = static_cast<Address>(at + lines.back().length);
    }
    // The walk held at least count instructions, so this range is valid; the extra leading ones
    // only served to get the decoding in step.
    lines.erase(lines.begin(), lines.end() - count);
    return lines;
}

// The head is always 16 characters, with blanks for absent bytes, so the instruction texts line
// up: "0280  A9 8D     LDA #$8D". The text is appended outside the buffer and is not cut here.
std::string formatLine(const DisassembledLine& line) {
    char text[128];
    Writer w{text, sizeof text};
    w.hex4(line.address);
    w.put("  ");
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < line.length)
            w.hex2(line.bytes[i]);
        else
            w.put("  ");
        w.put(i < 2 ? " " : "  ");
    }
    std::string result(text, std::min(w.used, sizeof text));
    return result + line.text;
}

std::string formatLabel(const DisassembledLine& line) {
    return line.label.empty() ? std::string() : line.label + ":";
}

// Fills exactly traceTextWidth characters of out, without a terminating zero, so out must have
// that much room. Symbol names are always used.
std::size_t formatForTrace(char* out, Address address) {
    const std::array<Byte, 3> bytes = bytesAt(address);
    const std::uint8_t length = opcodeInfo(bytes[0]).length;
    Writer w{out, traceTextWidth};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < length)
            w.hex2(bytes[i]);
        else
            w.put("  ");
        w.put(i < 2 ? " " : "  ");
    }
    writeInstruction(w, address, bytes, true, nullptr);
    // Text that fills or overruns the column gives up its last character to a blank, which keeps
    // it apart from whatever follows.
    if (w.used >= traceTextWidth) {
        out[traceTextWidth - 1] = ' ';
        return traceTextWidth;
    }
    while (w.used < traceTextWidth)
        w.put(' ');
    return traceTextWidth;
}

} // namespace tesk
