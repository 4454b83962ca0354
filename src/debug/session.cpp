/*
 * Collects the debugging options of a command line, sets the debugger up from them, and puts stops
 * into words. The option functions only record what was asked in DebugOptions; prepareDebugging
 * acts on it later in a fixed order: symbols, then breakpoints, then the trace. The text functions
 * work from a StopEvent or from the present registers, with names from the symbols loaded by then.
 */
#include "debug/session.h"

#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "rom_files.h"

#include <cstdio>

namespace tesk {
namespace {

// Zero-padded upper-case hex. The buffer has room for seven digits and the terminator; the calls
// here ask for two or four.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// "start" or "start ($0280)" style: the name when there is one, with the address after it.
std::string place(Address address) {
    std::string name = describeAddress(address);
    // A leading $ means there was no name, so adding the address would only repeat it.
    if (name.starts_with("$")) return name;
    return name + " ($" + hex(address, 4) + ")";
}

} // namespace

bool takeDebugFlag(std::string_view argument, DebugOptions& options, bool withConsole) {
    // Without a console --debug is not taken, and the caller gets false as for an unknown flag.
    if (argument == "--debug" && withConsole) {
        options.console = true;
        return true;
    }
    if (argument == "--break-at-start") {
        options.breakAtStart = true;
        return true;
    }
    return false;
}

bool isDebugValueOption(std::string_view name) {
    return name == "--symbols" || name == "--trace" || name == "--break";
}

// Whatever name is left over counts as --break, so the name must have passed isDebugValueOption
// first. A second --trace replaces the first, while symbol files and breaks add up.
void takeDebugValue(std::string_view name, std::string_view value, DebugOptions& options) {
    if (name == "--symbols")
        options.symbolFiles.emplace_back(value);
    else if (name == "--trace")
        options.tracePath = std::string(value);
    else
        options.breaks.emplace_back(value);
}

std::optional<std::string> prepareDebugging(const DebugOptions& options) {
    // The monitor's names first, so that a program's own file may give a name again.
    // A missing or broken copy only costs the names.
    static_cast<void>(loadSymbolFile(romPath("monitor.lbl")));
    if (options.cassetteCard) static_cast<void>(loadSymbolFile(romPath("aci.lbl")));
    for (const std::string& path : options.symbolFiles)
        if (auto problem = loadSymbolFile(path)) return "symbol file " + *problem;
    // Resolved after the symbol files, so that addressOf works with their names. The first bad
    // text returns at once; breakpoints added before it stay set.
    for (const std::string& text : options.breaks) {
        std::string problem;
        const auto address = addressOf(text, &problem);
        if (!address) return "option --break: " + problem;
        addBreakpoint(*address);
    }
    // Last, so that a bad symbol file or break returns before a trace is begun.
    if (options.tracePath)
        if (auto problem = startTrace(*options.tracePath)) return *problem;
    return std::nullopt;
}

std::string stopDescription(const StopEvent& stop) {
    switch (stop.reason) {
    case StopReason::entry:
        return "stopped at the start, at " + place(stop.pc);
    case StopReason::breakpoint: {
        std::string ids;
        for (int id : stop.breakpoints)
            ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        return std::string(stop.breakpoints.size() > 1 ? "breakpoints " : "breakpoint ") + ids +
               " at " + place(stop.pc);
    }
    case StopReason::watchpoint: {
        // Empty when both values agree. A write of $41 that is kept as $C1 gives ", stored as
        // $C1,", whose commas fit it into the sentence below.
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
    const DisassembledLine line = disassembleAt(registers.PC);
    std::string text = registersLine(registers) + "\n";
    if (!line.label.empty()) text += formatLabel(line) + "\n";
    return text + formatLine(line) + "\n";
}

} // namespace tesk
