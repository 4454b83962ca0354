// What the two halves of the debug adapter's session share: the session's state, kept by
// session.cpp (lifecycle, breakpoints, running and stepping), and the helpers that
// inspection.cpp (stack, variables, evaluation, memory, disassembly) needs too. Private to
// src/debug/dap.
#pragma once

#include "frontends/dap/protocol.h"
#include "types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::dap::detail {

// The client's conventions, from its initialize request.
struct ClientConventions {
    bool linesStartAt1 = true;
    bool columnsStartAt1 = true;
    bool supportsMemoryReferences = false;
};
const ClientConventions& conventions();

// Where source names of the debug files are resolved from (launch's sourceRoot, cwd, or the
// debug file's folder).
const std::string& sourceRoot();

// The variables references of the scopes; fixed, since they name the machine's registers and
// pages rather than values.
inline constexpr int registersReference = 1;
inline constexpr int zeroPageReference = 2;
inline constexpr int stackReference = 3;

// "0x0300", the one form of memory reference handed out.
std::string memoryReference(Address address);
// A memory reference back into an address; decimal or 0x-prefixed hex, as clients send them.
std::optional<long long> readMemoryReference(std::string_view text);

// "$3F" and "$0300".
std::string hexByte(unsigned value);
std::string hexWord(unsigned value);

// A value as the user types it: $hh, 0xhh, %bbbb (binary), #ddd (decimal), or bare hex.
std::optional<unsigned> readValue(std::string_view text);

// A Source object for a file named in a debug file, with its absolute path.
Json sourceFor(const std::string& recordedFile);
// The line as the client counts them.
int clientLine(int line);
int clientColumn(int column);

// The frames of the last stop, innermost first: the PC of each (frame 0 the machine's PC, the
// others their call site). Valid while stopped; emptied when the machine runs.
std::vector<Address>& framePcs();
bool stopped();

// The request handlers of inspection.cpp.
void stackTrace(const Request& request);
void scopes(const Request& request);
void variables(const Request& request);
void setVariable(const Request& request);
void evaluate(const Request& request);
void readMemory(const Request& request);
void writeMemory(const Request& request);
void disassemble(const Request& request);

// A line of the debug console that is no expression: a command of the debugger console. Run
// commands (continue, step, next, finish, until, pause, quit) are the session's own, since they
// must not wait for the machine here; the others go to the console and their text is the
// result.
void consoleCommand(const Request& request, const std::string& line);

// Sends an error response to request.
void fail(const Request& request, std::string_view message);

// Base64 as readMemory and writeMemory carry bytes.
std::string base64Encode(const std::vector<Byte>& bytes);
std::optional<std::vector<Byte>> base64Decode(std::string_view text);

// An expression of evaluate and of a condition: a register or flag, [ADDR] for a byte, or an
// address (hex or a name). The value, whether it is an address, and the problem's text.
struct Value {
    unsigned value = 0;
    bool isAddress = false; // value names a place in memory
    bool isByte = false;    // a register, a flag or [ADDR]: a byte-sized result
};
std::optional<Value> evaluateExpression(std::string_view text, std::string& problem);

} // namespace tesk::dap::detail
