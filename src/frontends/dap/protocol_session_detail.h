// What the files of the debug adapter's protocol session share, private to src/frontends/dap: the
// session's state, and the helpers and request handlers that each file gives the others.
//
// The session is one job a file: protocol_session.cpp keeps the state, the session's life (the
// client coming and going, initialize, disconnect) and the dispatch of requests to their
// handlers; launch.cpp launches and attaches; breakpoints.cpp places and resolves every kind of
// breakpoint; run_control.cpp continues, steps and pauses the machine, runs it and announces its
// stops; inspection.cpp looks at the stopped machine and changes it in place; debug_console.cpp
// evaluates expressions and runs the console's commands; values.cpp reads and writes the values
// that requests carry; source_level.cpp gives C programs their lines, frames, variables and
// steps. Everything here runs on the one thread that drives the session.
//
// Depends on the message shapes (protocol.h), the debug core (breakpoints and stops), the
// snapshot of a launch and the type-in queue's texts. Nothing outside src/frontends/dap includes
// it; the public face of the session is protocol_session.h.
#pragma once

#include "debug/core.h"
#include "debug/symbols.h"
#include "frontends/common/command_files.h"
#include "frontends/dap/protocol.h"
#include "frontends/dap/protocol_session.h"
#include "snapshot/snapshot.h"
#include "types.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::dap::detail {

// ---- the session's state ----------------------------------------------------------------------

// The one thread the client is told of.
inline constexpr int threadId = 1;

// The client's conventions, from its initialize request.
struct ClientConventions {
    bool linesStartAt1 = true;
    bool columnsStartAt1 = true;
    bool supportsMemoryReferences = false;
    bool supportsMemoryEvent = false;
    bool supportsInvalidatedEvent = false;
};

enum class BreakpointKind { source, function, instruction, data };

// The check cannot see through the JSON members' invariant assertions in the implicit moves.
struct DapBreakpoint { // NOLINT(bugprone-exception-escape)
    int id = 0;
    BreakpointKind kind = BreakpointKind::source;
    int coreId = 0;               // 0 while unresolved
    std::vector<int> moreCoreIds; // the other addresses of a C line with several
    Json request;                 // as the client sent it, to resolve again after a new launch
    Json reported;                // what was last told to the client
    // A data breakpoint's condition and hit rule, which this side tests at its stops.
    std::optional<Condition> condition;
    HitRule hitRule;
    std::uint64_t hits = 0;
};

enum class StepKind { none, over, into, out };

// A step by source line: the line it started from, and how deep in calls.
struct LineStep {
    StepKind kind = StepKind::none;
    std::string file;
    int line = 0;
    std::size_t depth = 0;
};

// A file a launch read, as it stood then; a restart that finds it changed (the program rebuilt)
// launches afresh rather than put the old one back.
struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    bool operator==(const FileStamp&) const = default;
};

// The machine as a launch left it, before its first instruction: a restart with the same
// arguments puts it back, queues the same type-ins again and goes on as the launch did.
struct LaunchPoint {
    Snapshot machine;
    std::vector<TypeInText> typeIns;
    std::vector<FileStamp> files; // the program, the symbol files, the type-in files
};

struct ProtocolSession {
    SessionConfig config;
    ClientConventions conventions;
    unsigned client = 0; // the connection being served; 0: none
    bool initialized = false;
    bool launchSeen = false; // launch or attach
    bool launched = false;   // launch (the machine is ours to end)
    bool configured = false; // configurationDone answered
    Json launchArguments;
    std::optional<LaunchPoint> launchPoint;
    bool stopOnEntry = false;
    bool stopDeferred = false; // a stop that came before configurationDone was answered
    bool running = false;      // the machine may run (configured, or started for attaching)
    std::uint64_t announcedSerial = 0;
    LineStep lineStep;
    std::string sourceRoot;
    std::vector<DapBreakpoint> breakpoints;
    int nextBreakpointId = 1;
    std::vector<Address> framePcs;
    std::string pendingOutput;
    bool over = false;
    int status = 0;
    std::vector<std::string> exceptionFilters{"halt"};
};

// The one session, kept by protocol_session.cpp.
extern ProtocolSession session;

const ClientConventions& conventions();
// Where source names of the debug files are resolved from (launch's sourceRoot, cwd, or the
// debug file's folder).
const std::string& sourceRoot();
// The frames of the last stop, innermost first: the PC of each (frame 0 the machine's PC, the
// others their call site). Valid while stopped; emptied when the machine runs.
std::vector<Address>& framePcs();
bool stopped();

// ---- the session's life (protocol_session.cpp) ------------------------------------------------

// Sends an error response to request.
void fail(const Request& request, std::string_view message);
// Sends the display's text gathered so far as an output event.
void flushOutput();
// Sends the display to the client, when the configuration asks for that.
void watchDisplay();

// A Source object for a file named in a debug file, with its absolute path.
Json sourceFor(const std::string& recordedFile);
// The line as the client counts them.
int clientLine(int line);
int clientColumn(int column);

// ---- the values of requests (values.cpp) ------------------------------------------------------

// A request's arguments read with their types checked. A required argument that is missing, or
// any argument of another type than the request takes, ends the request: the reader throws
// BadArgument, which the dispatch answers with success: false and its text, naming the argument.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};
long long requiredInteger(const Json& arguments, const char* name);
long long optionalInteger(const Json& arguments, const char* name, long long otherwise);
std::string requiredString(const Json& arguments, const char* name);
std::string optionalString(const Json& arguments, const char* name);
bool optionalBool(const Json& arguments, const char* name, bool otherwise);
const Json& requiredObject(const Json& arguments, const char* name);
const Json& requiredArray(const Json& arguments, const char* name);
// The array, or an empty one when it is missing.
const Json& optionalArray(const Json& arguments, const char* name);
// The threadId of a request about the one thread: an integer, and that thread's.
void requiredThread(const Json& arguments);

// A value of a breakpoint the client sent, kept and read again at each launch: of that type, or
// the default when it is missing or of another type.
std::string stringArgument(const Json& arguments, const char* name);
bool boolArgument(const Json& arguments, const char* name, bool otherwise);
// A string or a list of strings.
std::vector<std::string> listArgument(const Json& arguments, const char* name);

// An absolute path with its links and dots resolved, as far as the file system allows.
std::string normalPath(const std::string& path);
// path taken relative to base, unless it is absolute or either is empty.
std::string resolvedAgainst(const std::string& base, const std::string& path);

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

// Base64 as readMemory and writeMemory carry bytes.
std::string base64Encode(const std::vector<Byte>& bytes);
std::optional<std::vector<Byte>> base64Decode(std::string_view text);

// text without the white space around it.
std::string_view trimmed(std::string_view text);

// ---- launching (launch.cpp) -------------------------------------------------------------------

void launch(const Request& request);
void attach(const Request& request);
void configurationDone(const Request& request);
void restart(const Request& request);

// ---- breakpoints (breakpoints.cpp) ------------------------------------------------------------

void setBreakpoints(const Request& request);
void setFunctionBreakpoints(const Request& request);
void setInstructionBreakpoints(const Request& request);
void setDataBreakpoints(const Request& request);
void setExceptionBreakpoints(const Request& request);
void dataBreakpointInfo(const Request& request);

// After a launch has loaded new symbols: places every breakpoint again and tells the client of
// those whose answer changed.
void resolveAgain();
// The exception filters the client chose, handed to the debug core.
void applyExceptionFilters();
// The client goes: its breakpoints go with it.
void forgetBreakpoints();
// The recorded file name of the debug files that names the file at path.
std::optional<std::string> recordedFileFor(const std::string& path);
// The client's breakpoint that the core's breakpoint or watchpoint coreId stands for.
DapBreakpoint* byCoreId(int coreId);
// Whether a data breakpoint's condition and hit rule let its stop stand (the hit counted).
bool dataBreakpointStops(DapBreakpoint& breakpoint);
// The stopped event's reason for a breakpoint of kind.
const char* stopReason(BreakpointKind kind);

// ---- running and stopping (run_control.cpp) ---------------------------------------------------

void continueRequest(const Request& request);
void next(const Request& request);
void stepIn(const Request& request);
void stepOut(const Request& request);
void pause(const Request& request);

// Looks for a stop not yet dealt with, and announces it.
void noticeStop();
// Tells the client where the machine stopped, unless the stop belongs to a line step that goes
// on or to the configuration.
void announce(const StopEvent& stop);
// The machine goes on: the frames of the stop and a line step in progress are forgotten.
void resumed();
// The stopped event's body for a stop: the reason, the breakpoints hit and what happened.
Json stoppedBody(const StopEvent& stop);

// ---- looking at the machine (inspection.cpp) --------------------------------------------------

// An expression of evaluate and of a condition: a register or flag, [ADDR] for a byte, or an
// address (hex or a name). The value, whether it is an address, and the problem's text.
struct Value {
    unsigned value = 0;
    bool isAddress = false; // value names a place in memory
    bool isByte = false;    // a register, a flag or [ADDR]: a byte-sized result
};
std::optional<Value> evaluateExpression(std::string_view text, std::string& problem);
// A register or a flag by name, as the machine stands.
std::optional<Value> registerValue(std::string_view name);
// A value as the variables show it: a flag as 0 or 1, a byte as $hh, a word as $hhhh; in
// decimal when hex is off.
std::string valueText(const Value& value, std::string_view expression, bool hex = true);
// Whether a request's format asks for hex: unless it says hex: false, as values were always shown.
bool hexFormat(const Json& arguments);

void stackTrace(const Request& request);
void scopes(const Request& request);
void variables(const Request& request);
void setVariable(const Request& request);
void readMemory(const Request& request);
void writeMemory(const Request& request);
void disassemble(const Request& request);

// ---- the debug console (debug_console.cpp) ----------------------------------------------------

void evaluate(const Request& request);
// A line of the debug console that is no expression: a command of the debugger console. Run
// commands (continue, step, next, finish, until, pause, quit) are the session's own, since they
// must not wait for the machine here; the others go to the console and their text is the
// result.
void consoleCommand(const Request& request, const std::string& line);

// ---- C programs (source_level.cpp) ------------------------------------------------------------
// From the C records of the debug files (debug/source_level.h): the C lines, frames, variables
// and steps of a program built by cc65 with -g. Assembler programs never reach these.

// The variables references of a C frame's Locals (one for each frame) and of the Globals.
inline constexpr int globalsReference = 20;
inline constexpr int firstLocalsReference = 100;
bool isCReference(int reference);

// The line shown for the code at address: its C line in C code, else its source line.
std::optional<SourceLine> shownLineAt(Address address);
// A breakpoint on a line of a .c file (recorded: its name in the debug files): on every address
// of the first line at or after the one asked for that has code.
Json resolveCLineBreakpoint(DapBreakpoint& breakpoint, const BreakpointOptions& options,
                            const std::string& recorded);
// Answers stackTrace when the stack holds a C frame; false when the assembler view is to.
bool cStackTrace(const Request& request);
// The Locals and Globals scopes of the frame, when it is a C frame (else none).
Json cScopes(long long frameId);
// The variables of a C reference; the problem's text when they cannot be read.
std::optional<Json> cVariables(int reference, std::string& problem);
// setVariable on a C reference.
void setCVariableRequest(const Request& request);
// Starts a step by C line when the innermost frame is a C frame; false when it is not one.
bool startCLineStep(StepKind kind);
// Whether a step by C line goes on from this stop: a stepIn that reached a function's entry goes
// over the call that pushes the function's last parameter, so that all its parameters show.
bool cLineStepGoesOn(const StopEvent& stop);
// Where a breakpoint on a C function goes: past that push, when its entry makes one.
Address afterEntryPush(Address address);
// Answers evaluate when the expression names a C variable; false when it does not.
bool evaluateCVariable(const Request& request);

// ---- the editor's requests (editor_requests.cpp) ----------------------------------------------

void gotoTargets(const Request& request);
void gotoRequest(const Request& request);
void breakpointLocations(const Request& request);
void completions(const Request& request);
void exceptionInfo(const Request& request);
void setExpression(const Request& request);
void loadedSources(const Request& request);

// ---- logpoints (logpoints.cpp) ----------------------------------------------------------------

// Whether a breakpoint stop was the logpoints' alone: each logpoint hit prints its message as an
// output event, whether or not the stop stands.
bool logpointsOnly(const StopEvent& stop);

// ---- running backwards (reverse_requests.cpp) -------------------------------------------------

void stepBack(const Request& request);
void reverseContinueRequest(const Request& request);
void restartFrame(const Request& request);

// The record that going back replays starts here (a launch, its restart, an attach), afresh.
void startRecordingFromHere();
// The client goes: the machine stays where it stands, as the present, and nothing records.
void stopRecording();
// New input while back in time (a write, a register set, goto, a command of the console's that
// changes the machine): the recorded future is cut off, and its one line goes to the console.
void cutFutureBeforeInput();
// While back in time, a run request (none: continue) goes forward through the recorded input
// and its outcome is told; false, and nothing done, while live.
bool goForwardWhileBack(StepKind kind, bool byInstruction);
// Whether a step back to the call of the frame (its index, innermost 0) can be made.
bool canRestartFrame(std::size_t frame);

// ---- memory events (memory_events.cpp) --------------------------------------------------------

// Tells the client of memory written from outside the program since the last look (a load, the
// debugger's writes, the operator's), with a memory and an invalidated event, as it asked for.
void noticeMemoryWrites();

} // namespace tesk::dap::detail
