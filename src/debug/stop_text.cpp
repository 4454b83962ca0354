/*
 * Puts a stop into words: why the machine stopped and what it stands at. stopDescription works
 * from the StopEvent and the loaded names, while registersAndInstruction looks at registers and
 * memory at the time of the call, so it belongs before the machine runs on. Both return their text
 * and leave the output to the caller.
 */
#include "debug/stop_text.h"

#include "debug/disassembler.h"
#include "debug/symbols.h"

#include <cstdio>

namespace tesk {
namespace {

std::string hex(unsigned value, int digits) {
    char text[8];
    // The width comes from digits and pads with zeros: 2 at four digits gives 0002.
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// "start" or "start ($0280)" style: the name when there is one, with the address after it.
std::string place(Address address) {
    std::string name = describeAddress(address);
    // An address without a name is already in $ form and is returned as it is.
    if (name.starts_with("$")) return name;
    return name + " ($" + hex(address, 4) + ")";
}

} // namespace

std::string stopDescription(const StopEvent& stop) {
    switch (stop.reason) {
    case StopReason::entry:
        return "stopped at the start, at " + place(stop.pc);
    case StopReason::breakpoint: {
        // Several breakpoints can share one stop: ids 1 and 3 give "breakpoints 1, 3 at ...".
        std::string ids;
        for (int id : stop.breakpoints)
            ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        return std::string(stop.breakpoints.size() > 1 ? "breakpoints " : "breakpoint ") + ids +
               " at " + place(stop.pc);
    }
    case StopReason::watchpoint: {
        // Mentioned only if memory holds something other than the value accessed.
        const std::string stored = stop.storedValue != stop.accessValue
                                       ? ", stored as $" + hex(stop.storedValue, 2) + ","
                                       : "";
        return "watchpoint " + std::to_string(stop.watchpoint) + ": " +
               (stop.accessWrite ? "write $" : "read $") + hex(stop.accessValue, 2) +
               (stop.accessWrite ? " to " : " from ") + place(stop.accessAddress) + stored +
               " by the instruction at " + place(stop.instructionPc);
    }
    case StopReason::step:
        return "stopped at " + place(stop.pc);
    case StopReason::until:
        return "reached " + place(stop.pc);
    case StopReason::pause:
        return "paused at " + place(stop.pc);
    case StopReason::halt:
        return "halted: opcode " + hex(stop.opcode, 2) + " at " + hex(stop.pc, 4);
    case StopReason::brk:
        return "BRK at " + place(stop.pc);
    }
    return "stopped";
}

std::string registersAndInstruction() {
    const Registers registers = readRegisters();
    // Uses the same copy of the registers as the line above it, so the PC shown and the
    // instruction belong together.
    const DisassembledLine line = disassembleAt(registers.PC);
    std::string text = registersLine(registers) + "\n";
    if (!line.label.empty()) text += formatLabel(line) + "\n";
    return text + formatLine(line) + "\n";
}

} // namespace tesk
