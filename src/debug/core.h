// The debug core: everything a debugger front end needs to stop, look at and steer the machine,
// with no I/O of its own. The console (console.h) and the editor protocol server are two front
// ends over it; the window's F12 key and the headless --break are two more callers.
//
// Attaching. attachDebugger() makes the emulation thread run its slices through the core's own
// runner (emulation.h's setSliceRunner) instead of the plain one, so a machine that is never
// debugged pays nothing; call it before startEmulation (or it takes effect at the next slice).
// A runner of its own (the headless one, which runs the processor on its calling thread) calls
// debugExecute for each instruction instead. The core then keeps, for every instruction: the
// history ring (historyCapacity entries), the call record (JSR, RTS, RTI and interrupt entries),
// the trace hook (trace.h), and the checks for breakpoints, watchpoints, catches and steps.
//
// Stops. The machine stops between two instructions, never inside one: before an instruction
// for a breakpoint, a catch (BRK, a halting opcode), a pause request, the end of a step, the
// entry stop; after the instruction that touched a watched range, for a watchpoint, so the
// machine stands before the next one. At a stop the core records a StopEvent, calls the stop
// listeners on the thread that runs the processor, wakes waitForStop, and holds the emulation
// thread at its stop point (emulation.h's holdEmulation), where it stands until a run command.
// While stopped, trueCycles does not move, and the window goes on drawing and answering.
// Resuming from a breakpoint or catch runs the instruction it stopped before first, without
// stopping there again; an entry stop asked for meanwhile (stopAtEntry) still comes first.
//
// Run commands (stopped machine only; they return at once, and the machine runs on the
// processor's thread): debugContinue; debugStep(n) = n instructions, into subroutines;
// debugNext(n) = n instructions where a JSR and all it calls count as one (the step ends once S
// is back above the JSR's return address, at the instruction after it, or earlier at a
// breakpoint); debugFinish = until the innermost recorded call returns (an error at top level);
// debugUntil(a) = continue with a one-time stop at a. Every one of them still stops at
// breakpoints, watchpoints, catches and pause requests. requestDebugPause may be called from any
// thread and from a signal handler; it stops a running machine at the next instruction.
//
// Breakpoints and watchpoints share one numbering from 1 (as a front end lists them together):
// deleteBreakpoint, enableBreakpoint and the hit counts take either kind. A breakpoint may have
// a condition ("A == 3", "[0280] != 0", "C == 1"; conditionFromText) tested each time its
// address comes up, and a hit rule on the count of hits whose condition held. A watchpoint
// covers an inclusive range for reads, writes or both: the instruction's data accesses and stack
// accesses count (the PIA registers included), its opcode and operand fetches do not.
// Watchpoints cost something only while one is set.
//
// Reading and writing the machine: readRegisters, writeRegisters, setRegister, peekByte,
// pokeByte and the others take care of the emulation thread themselves (they pause it for the
// moment of the access), so any front-end thread may call them; registers mean something only
// while the machine is stopped. Memory can be read at any time. Nothing here may be called on
// the emulation thread, except from a stop listener the calls marked so.
#pragma once

#include "types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// ---- attaching -------------------------------------------------------------------------------

// The emulation thread runs through the core from its next slice on. Idempotent.
void attachDebugger();
// The plain runner again; breakpoints and the rest stay defined but nothing is checked.
void detachDebugger();
bool debuggerAttached();

// Back to the state of a fresh process: detached, no breakpoints or watchpoints, catches at
// their defaults, history and call record empty, no stop, no listeners (tests, start-up).
void resetDebugger();

// The slice runner that attachDebugger hands the emulation thread: runSlice's loop with the
// core's rules. Callable on another thread that owns the processor (benchmarks, tests).
void runDebugSlice();

// For a runner of its own, on the thread that runs the processor (the headless runner): runs
// one instruction under the core's rules. Returns false, running nothing, when the machine is
// to stop before it (the StopEvent is then recorded and announced, as lastStop() shows); a
// watchpoint's stop is made after the instruction, and it returns true for it, the stop showing
// in machineStopped(). Never holds: the caller decides what a stop means for it.
bool debugExecute();

// ---- stops -----------------------------------------------------------------------------------

enum class StopReason : int {
    entry,      // the stop before the first instruction (--break-at-start, stopAtEntry)
    breakpoint, // a breakpoint's address came up (ids in StopEvent::breakpoints)
    watchpoint, // an instruction touched a watched range (StopEvent::watchpoint)
    step,       // debugStep, debugNext or debugFinish came to its end
    until,      // debugUntil reached its address
    pause,      // requestDebugPause (F12, Ctrl+C, a front end's pause)
    halt,       // a halting opcode is next (catch halt)
    brk,        // a BRK is next (catch brk)
};

const char* stopReasonName(StopReason reason); // "breakpoint", "watchpoint", ...

struct StopEvent {
    StopReason reason = StopReason::pause;
    Address pc = 0;               // where the machine stands: the next instruction
    std::vector<int> breakpoints; // breakpoint: the ids whose condition and hit rule held at pc
    int watchpoint = 0;           // watchpoint: its id
    Address accessAddress = 0;    // watchpoint: the address touched
    bool accessWrite = false;     // watchpoint: a write (else a read)
    Byte accessValue = 0;         // watchpoint: the byte the instruction wrote, or read
    Byte storedValue = 0;         // watchpoint: the byte the address holds after it (a register
                                  // may keep another: DSP keeps seven bits of what is written)
    Address instructionPc = 0;    // watchpoint: the instruction that touched it
    Byte opcode = 0;              // halt and brk: the opcode at pc
    std::uint64_t serial = 0;     // 1 for the first stop of the process, then one more each
};

// A stop before the first instruction the core runs after this call (--break-at-start).
void stopAtEntry();

// Any thread, signal handlers included: a running machine stops before its next instruction
// with StopReason::pause. A stopped one ignores it.
void requestDebugPause();

bool machineStopped();
// The last stop, if there has been one (still set while running again).
std::optional<StopEvent> lastStop();

// Blocks until the machine is stopped, then returns the stop. When it already is, returns at
// once. With a timeout (ms), an empty result when it has not stopped by then.
StopEvent waitForStop();
std::optional<StopEvent> waitForStopFor(std::uint32_t ms);

// Called at every stop on the thread that runs the processor, before it is held: copy what is
// needed and return; never wait for the machine or call the run commands from here.
using StopListener = std::function<void(const StopEvent&)>;
int addStopListener(StopListener listener);
void removeStopListener(int id);

// Called when the machine stops or runs again, on the thread that did it, after the change (a
// window shows the stop in its caption and wakes to do so). Null, the default, calls nothing;
// kept by resetDebugger.
void setRunStateHook(void (*changed)());

// ---- run commands (machine stopped; an error's text otherwise) ---------------------------------

std::optional<std::string> debugContinue();
std::optional<std::string> debugStep(std::uint64_t count = 1);
std::optional<std::string> debugNext(std::uint64_t count = 1);
std::optional<std::string> debugFinish();
std::optional<std::string> debugUntil(Address address);

// A step of the caller's own rule: after each instruction, done is asked with the PC the machine
// now stands at and the number of frames in the call record; the step ends when it says so.
// It runs on the thread that runs the processor, while the front ends wait for the stop: it may
// read memory and the symbol tables, nothing else. Source-level stepping (source_level.h) is
// built on it.
using StepTest = std::function<bool(Address pc, std::size_t depth)>;
std::optional<std::string> debugStepUntil(StepTest done);

// ---- breakpoints and watchpoints -----------------------------------------------------------

// A test of a register, a flag or a memory byte against a value: REG OP hh, [ADDR] OP hh.
struct Condition {
    enum class Subject : std::uint8_t { A, X, Y, S, P, PC, flag, memory };
    enum class Op : std::uint8_t { eq, ne, lt, gt, le, ge };
    Subject subject = Subject::A;
    Byte flagMask = 0;   // Subject::flag: the flag's bit in P
    Address address = 0; // Subject::memory
    Op op = Op::eq;
    std::uint16_t value = 0;
};

// "A == 3", "x>=$10", "[0280] != FF", "[msg+1] == 0D", "C == 1", "PC == 0300" (registers and
// flags by letter, either case; values hex; names through addressOf). The problem's text on a
// bad condition.
std::optional<Condition> conditionFromText(std::string_view text, std::string* problem = nullptr);
bool conditionHolds(const Condition& condition);       // on the machine as it stands
std::string conditionText(const Condition& condition); // "A == $03"

// When a breakpoint whose condition held is to stop, by the count of such hits (this one
// included): always; at the hit numbered count; from that hit on; at every count-th hit.
struct HitRule {
    enum class Kind : std::uint8_t { always, equal, atLeast, multiple };
    Kind kind = Kind::always;
    std::uint64_t count = 0;
};

enum class WatchKind : std::uint8_t { read = 1, write = 2, readWrite = 3 };

struct Breakpoint {
    int id = 0;
    bool watch = false; // a watchpoint: first..last and kind; else a breakpoint at first
    Address first = 0;
    Address last = 0;
    WatchKind kind = WatchKind::readWrite;
    bool enabled = true;
    bool temporary = false; // deleted at its first stop (tbreak)
    std::optional<Condition> condition;
    HitRule hitRule;
    std::uint64_t hits = 0; // times it was reached with its condition holding
};

struct BreakpointOptions {
    std::optional<Condition> condition;
    HitRule hitRule;
    bool temporary = false;
    bool enabled = true;
};

// Each returns the new id. A watchpoint's last must not be below first.
int addBreakpoint(Address address, const BreakpointOptions& options = {});
int addWatchpoint(Address first, Address last, WatchKind kind, bool enabled = true);

// By id, either kind; false when no such id.
bool deleteBreakpoint(int id);
bool enableBreakpoint(int id, bool enabled);
bool setBreakpointCondition(int id, std::optional<Condition> condition);
bool setBreakpointHitRule(int id, HitRule rule);
void deleteAllBreakpoints();

// Every breakpoint and watchpoint by id, lowest first.
std::vector<Breakpoint> breakpoints();
std::optional<Breakpoint> findBreakpoint(int id);

// For a caller that runs the processor itself and looks for hits without stopping (a replay,
// replay/reverse.h): the enabled watchpoint that the instruction at PC is about to touch, by the
// same rule as a stop, and the access; nothing counts as a hit. On the thread that owns the
// processor.
struct WatchAccess {
    int id = 0;
    Address address = 0;
    bool write = false;
};
std::optional<WatchAccess> watchpointAhead();

// Catches: stop before a BRK (off at the start) and before a halting opcode (on).
void setCatchBrk(bool on);
bool catchBrk();
void setCatchHalt(bool on);
bool catchHalt();

// ---- the machine ------------------------------------------------------------------------------

struct Registers {
    Address PC = 0;
    Byte A = 0, X = 0, Y = 0, S = 0, P = 0;
    std::uint64_t cycles = 0; // trueCycles
};
Registers readRegisters();
// Where a stopped machine stands, for showing it: the PC of the last stop, or as a front end
// has set it since (writeRegisters, setRegister, debugMachineReplaced). Any thread, at once.
Address stoppedPc();
void writeRegisters(const Registers& registers); // cycles is not written

// A register (A X Y S P PC) or a flag (N V B D I Z C) by name, either case; a flag takes 0 or 1.
// The problem's text when the name or value does not fit.
std::optional<std::string> setRegister(std::string_view name, unsigned value);

// "PC=0280 A=00 X=00 Y=00 S=FF P=24 nv-bdIzc cycles=123": flag letters upper case when set.
std::string registersLine(const Registers& registers);

// The processor's reset (as Ctrl+R's, without the PIA): at once while stopped, the machine
// staying stopped at the reset vector's address; at the next instruction while running. The
// call record is emptied.
void debugResetProcessor();

// A byte as the program would see it, without side effects: the PIA registers as they stand, and
// the cassette card's ROM while it is plugged in (aciPeek).
Byte peekByte(Address address);
std::vector<Byte> peekBytes(Address first, std::size_t count); // wraps past 0xFFFF
// Writes as the operator, not the program: RAM and ROM alike, the protections do not apply;
// the PIA registers are written as the program would write them (DSP shows the character).
void pokeByte(Address address, Byte value);

// ---- history and call record
// ---------------------------------------------------------------------

inline constexpr std::size_t historyCapacity = 65536;

// The state before an instruction ran.
struct HistoryEntry {
    std::uint64_t cycles = 0;
    Address PC = 0;
    Byte A = 0, X = 0, Y = 0, S = 0, P = 0;
};
// The last count instructions run while attached, oldest first (fewer when fewer ran).
std::vector<HistoryEntry> history(std::size_t count);
void clearHistory();

enum class FrameKind : std::uint8_t { call, irq, nmi, brk };
struct Frame {
    FrameKind kind = FrameKind::call;
    Address callSite = 0;      // the JSR's address, or the instruction the interrupt came before
    Address target = 0;        // the routine or handler entered
    Address returnAddress = 0; // where its RTS or RTI goes back to
    Byte stack = 0;            // S right after the entry
    std::uint16_t word = 0;    // the word at setCallRecordWord's address as the entry found it
};
// The calls not yet returned from, outermost first. An RTS or RTI drops every frame whose
// entry stack lies below the S it leaves, so a routine that drops its return address and jumps
// away does not leave a frame behind forever; a reset empties it.
std::vector<Frame> callRecord();

// The call record also keeps, for each entry, the 16-bit word at address (low byte first) as it
// stood when the call was made: a C program's own stack pointer, so that each C frame's locals
// can be found. None by default and after resetDebugger.
void setCallRecordWord(std::optional<Address> address);

// After the machine has been replaced wholesale (a snapshot restored, a program launched): the
// history and the call record are emptied, since they tell of the machine that was, and a
// stopped machine counts as stopped where it now stands, so that a resume goes past the
// instruction at its new PC as it does after any stop. Any thread but the emulation thread.
void debugMachineReplaced();

} // namespace tesk
