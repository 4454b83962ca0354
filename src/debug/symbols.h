// The symbol tables: names for addresses and source lines for code, read from the files cc65's
// linker writes, so that every front end of the debugger can speak in the program's own terms.
//
// loadSymbolFile reads either kind of file, told apart by content: a debug-info file
// (ld65 --dbgfile) begins with a "version" line; anything else is read as a label file
// (ld65 -Ln: lines "al 000280 .start"). Files add up: each load adds its names and lines to
// what is already there. A label file gives names; a debug file gives names (labels and
// equates; imports take their export's value) and, for its code, the source file and line of
// every address and the addresses of every line. The same name given twice with the same value
// counts once; several names for one address are all kept, and symbolAt shows the best one:
// a label before an equate, a name not starting with "__" (the linker's sizes) before one that
// does, then the one loaded first. A name given twice with different values resolves to the
// value loaded last.
//
// addressOf takes what a user types where an address goes: hex with or without '$' ("280",
// "$FF00"), a name ("start"), or a name with a hex offset ("msg+2", "ECHO-$1"). Hex wins: "BEEF"
// is an address even when a symbol of that name exists; a name that looks like hex can be
// written with a leading '.' (".ADD"). Longer hex ("00300", "12345") is an address too unless
// a symbol has that name; beyond $FFFF it is out of range, and the problem says so.
//
// Debug files of C programs (cc65 -g) add what the compiler knew: the C lines (type=1 line
// records, whose bytes cover the assembler lines made for them), each C function's scope with
// its parameters and autos (csym records, sc=auto with their offset from the C stack pointer at
// the function's entry), and the file-level variables of each C module, taken from the module's
// own labels ("_total" is the C name "total"): the compiler writes no csym record for them, and
// none names a function's static variables. The source-level model (source_level.h) is built on
// these.
//
// The tables belong to whoever loads them: load and clear before the machine starts or while
// it stands still (stopped or paused), never while another thread reads them (the trace, the
// disassembler on the emulation thread).
#pragma once

#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// Reads path and adds what it holds. On failure nothing is added, and the text of one line
// says why, naming the file and, for a malformed line, its number: "prog.lbl:3: ...".
std::optional<std::string> loadSymbolFile(const std::string& path);

// The same on text already read; name is what the error line calls the file.
std::optional<std::string> loadSymbolText(std::string_view text, const std::string& name);

// Forgets every name and line.
void clearSymbols();

// The number of names held (each name once).
std::size_t symbolCount();

// The value of name, exactly as written (case matters).
std::optional<Address> findSymbol(std::string_view name);

// What a user typed into an address (hex, $hex, NAME, NAME+hh, NAME-hh, .NAME); on failure the
// text of "error: ..." without the prefix ("unknown name 'foo'", "bad address 'G1'", "address
// '12345' is out of range (0000-FFFF)").
std::optional<Address> addressOf(std::string_view text, std::string* problem = nullptr);

// The name to show for exactly address, or null when it has none. The pointer stays valid until
// the tables change.
const std::string* symbolAt(Address address);

// Every name of exactly address, best first.
std::vector<std::string> symbolsAt(Address address);

// The nearest name at or below address within maxOffset bytes, and the offset from it;
// "start+3" as text through describeAddress.
struct NearSymbol {
    const std::string* name;
    Address offset;
};
std::optional<NearSymbol> nearestSymbol(Address address, Address maxOffset = 0xFF);

// "start", "start+03", or "$0283" when no name is within 32 bytes below it.
std::string describeAddress(Address address);

// Source positions, from debug files.
struct SourceLine {
    std::string file; // as the assembler was given it
    int line = 0;     // 1-based
};

// The most specific source line whose bytes contain address (the shortest span; an assembler
// line before a C line of the same length).
std::optional<SourceLine> sourceLineAt(Address address);

// The first address of each span of bytes that file:line produced, lowest first. file matches
// the name as recorded, or its last path component.
std::vector<Address> addressesOfLine(std::string_view file, int line);

// The source files named by the loaded debug files, in load order.
std::vector<std::string> sourceFiles();

// Every span of bytes with a source line: type 0 assembler, 1 C, 2 macro expansion.
struct SourceSpan {
    Address first = 0;
    std::uint32_t size = 0; // bytes, at least 1
    std::string file;
    int line = 0;
    int type = 0;
};
std::vector<SourceSpan> sourceSpans();

// A C variable. Autos (parameters at offsets 0 and up, the others below 0) live at the C stack
// pointer the function found at its entry, plus offset; the others at address. bytes is what
// the layout allows it, 1 or 2: the debug file carries no C types, so a variable is read as a
// 16-bit number unless the next one starts one byte above it.
enum class CStorage : std::uint8_t { automatic, registerBank, staticLocal, external, global };
struct CVariable {
    std::string name;
    CStorage storage = CStorage::automatic;
    int offset = 0;
    Address address = 0;
    int bytes = 2;
};

struct CRange {
    Address first = 0;
    std::uint32_t size = 0;
};

// A C function: its C name, its label ("_fact"), the address it is entered at, the bytes of its
// scope, and its variables in the order of the file.
struct CFunction {
    std::string name;
    std::string label;
    Address entry = 0;
    std::vector<CRange> ranges;
    std::vector<CVariable> variables;
    std::string module; // the object module ("prog.o")
};
struct CModule {
    std::string name;
    std::vector<CVariable> globals; // by address
};

// Valid until the tables change.
const std::vector<CFunction>& cFunctions();
const std::vector<CModule>& cModules();

// Where the linker put a segment ("ZEROPAGE"), from the debug files.
std::optional<Address> segmentStart(std::string_view name);

// One more with every load and clear, so that a model built on the tables knows when to build
// itself again.
std::uint64_t symbolGeneration();

// Every name with its value, sorted by value then name (for listings and completion).
struct NamedAddress {
    std::string name;
    Address address;
};
std::vector<NamedAddress> allSymbols();

} // namespace tesk
