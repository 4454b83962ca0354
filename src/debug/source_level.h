// The C program on the machine: its lines, its frames, its variables and stepping by C line,
// from the C records of the loaded debug files (symbols.h) and the debug core's call record
// (core.h). No I/O; every front end (the console, the editor protocol server) drives it alike.
//
// How a front end drives it:
//   1. Load the debug file (and the label file, which names the runtime's zero-page stack
//      pointer; see below) with loadSymbolFile, then call prepareSourceLevel() before the
//      program runs: it tells the core to keep the C stack pointer with every call, which is
//      how each frame's locals are found later.
//   2. Breakpoints: resolveCLine("prog.c", 16) gives the line that has code at or after 16 and
//      its addresses; set a core breakpoint on each.
//   3. At a stop: cFrames() for the stack trace (innermost first), cLocals(frame) and cGlobals()
//      for the variables, cValueText for showing one, setCVariable to write one.
//   4. Stepping: stepCLine(LineStep::over / into / out) starts the step and returns at once, as
//      the core's run commands do; the stop comes as StopReason::step. Instruction stepping is
//      the core's debugStep/debugNext, unchanged.
//
// The C stack pointer is the runtime's zero-page word "sp" ("c_sp" in newer runtimes), taken from
// the loaded names; when neither is loaded (the debug file names only the program's own modules'
// symbols), the start of the ZEROPAGE segment, where the runtime places it first. A C function's
// autos lie at offsets from the value it had once the function had pushed its last parameter
// (cc65 passes that one in A and X, and the function pushes it first thing).
//
// Frames follow the call record: each level is named by the C function whose bytes hold its
// address and by its C line; a level in code of the program's assembler modules shows its
// assembler line; code with no source line at all (the runtime's helpers, pushax, incsp2, ...,
// from the library) is no frame of its own, so a stop inside a helper shows the C line that
// called it.
//
// Values have no C type in the debug file: each is a 16-bit number (one byte when the layout
// leaves the variable only one), shown in decimal and hex with its low byte.
#pragma once

#include "debug/symbols.h"
#include "types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// True when the loaded tables hold C functions. Sets the word the call record keeps.
bool prepareSourceLevel();

// The address of the C stack pointer, if the program has one.
std::optional<Address> cStackPointerAddress();

// The C line whose bytes hold address (the innermost when several do).
std::optional<SourceLine> cLineAt(Address address);

// file:line of a .c file (its name as compiled, or its last path component), moved to the
// first line at or after it that has code, with every address that line's code starts at,
// lowest first. On failure the reason: "no C file 'x.c'", "prog.c:40: no code at or after
// this line".
struct ResolvedLine {
    SourceLine line;
    std::vector<Address> addresses;
};
std::optional<ResolvedLine> resolveCLine(std::string_view file, int line,
                                         std::string* problem = nullptr);

// The C function whose bytes hold address, or null. Valid until the tables change.
const CFunction* cFunctionAt(Address address);

// One frame of the stack trace, innermost first.
struct CFrame {
    std::string function;        // the C function's name, or for an assembler frame the label
    bool c = false;              // a C frame (else an assembler one)
    Address pc = 0;              // where it stands: the stop's PC, or the call it waits in
    std::string file;            // its line: the C line, or the assembler line
    int line = 0;                // 0 when the address has none
    std::optional<Address> base; // C frames: the C stack pointer its autos count from
};
std::vector<CFrame> cFrames();

// A C variable's value as it stands.
enum class CVariableKind : std::uint8_t { parameter, local, global };
struct CValue {
    std::string name;
    CVariableKind kind = CVariableKind::local;
    Address address = 0;
    int bytes = 2;
    std::uint16_t value = 0;
};

// The parameters (first) and autos of frame (an index into cFrames()), or the reason there are
// none to show: "frame 2 is not a C frame", "the call into fact was not recorded".
std::optional<std::vector<CValue>> cLocals(std::size_t frame = 0, std::string* problem = nullptr);

// The file-level variables of every C module, by address.
std::vector<CValue> cGlobals();

// A local of frame, else a global; "no C variable 'x' in fact or among the globals".
std::optional<CValue> findCVariable(std::string_view name, std::size_t frame = 0,
                                    std::string* problem = nullptr);

// Writes value into the variable (its bytes, low byte first). The problem's text on failure.
std::optional<std::string> setCVariable(std::string_view name, std::uint16_t value,
                                        std::size_t frame = 0);

// "120 ($0078), low byte $78".
std::string cValueText(const CValue& value);

// Steps by C line from the innermost C frame: into goes into calls and stops at the first line of
// the function called (a C line, or an assembler line of the program's own code; helpers with
// no lines are run through); over runs a line's calls whole; out runs until the frame returns,
// stopping in its caller right after the call (out of main: in the start-up code that called it).
// into and over also stop when the frame returns. Breakpoints and the other stops of the core
// still come first. The problem's text when it cannot start.
enum class LineStep : std::uint8_t { into, over, out };
std::optional<std::string> stepCLine(LineStep kind);

// True at a C function's entry that calls a runtime helper (pushax, pusha, ...) to push the last
// parameter, which the caller passed in A and X: before that call the parameter is not where the
// locals are read from, so a step into the function goes past it.
bool pushesLastParameterAt(Address address);

} // namespace tesk
