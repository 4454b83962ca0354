// What the debug adapter asks of the debug core, in the adapter's own terms: names and source
// lines for addresses and the reverse, the disassembly of one instruction, memory watches, and
// the console's commands. Each is a thin call into src/debug; the adapter includes nothing else
// of the core, so this file is the whole of what the two share.
#pragma once

#include "types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::dap {

// Symbols: files of ld65 -Ln labels or --dbgfile debug information.
void clearSymbolFiles();
// The problem's text when the file cannot be read.
std::optional<std::string> loadSymbolFile(const std::string& path);
// A name, or NAME+hh, as the console takes it.
std::optional<Address> addressOfName(std::string_view name);
// The name of address itself, then the nearest name at or below it with the distance.
std::optional<std::string> nameAt(Address address);
struct NearName {
    std::string name;
    unsigned offset = 0;
};
std::optional<NearName> nearestName(Address address);

struct SourceLine {
    std::string file; // as the debug file names it, made absolute against its folder
    int line = 0;     // from 1
};
// The source line whose code covers address.
std::optional<SourceLine> sourceLineAt(Address address);
// The first line from line on, in the file at path, that has code, and that code's address.
struct LineCode {
    int line = 0;
    Address address = 0;
};
std::optional<LineCode> codeAtOrAfter(const std::string& path, int line);

// The instruction at address: its length in bytes and its text ("LDA #$8D", names when known).
struct Instruction {
    int length = 1;
    std::string text;
};
Instruction disassembleAt(Address address);

// Memory watches, checked by the core on the bus while any is set.
enum class Access { read = 1, write = 2, readWrite = 3 };
void clearWatches();
void addWatch(Address first, Address last, Access access);
// After an instruction: the address of the access that hit a watch in it, if one did.
std::optional<Address> takeWatchHit();

// Whether the opcode stops the processor for good (it runs again and again in place).
bool haltingOpcode(Byte opcode);

// One line of the debugger console; what it printed.
std::string consoleCommand(std::string_view line);

} // namespace tesk::dap
