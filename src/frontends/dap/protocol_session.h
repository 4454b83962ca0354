// The debug adapter's protocol session: what each Debug Adapter Protocol request does to the
// machine, and the machine run that the session steers (breakpoints, steps, pauses, the stop
// events). It is the one session of a client's connection, apart from the front ends' options
// and the debugger console's state.
//
// Everything here runs on the one thread that drives the processor (the headless loop, or the
// adapter's own thread in the window, which stands in for the emulation thread while a session
// lasts), so requests and instructions never overlap. Drive it like this:
//
//   beginSession(config);
//   while (!sessionOver()) {
//       while (takeIncoming(item, false)) handleIncoming(item);
//       if (machineRuns()) runMachine(budget); else { takeIncoming(item, true);
//       handleIncoming(item); }
//   }
//
// handleIncoming answers one message of the transport (transport.h): a request gets its response
// before any event that it causes; a message that is not a request, and a broken frame, end the
// connection with one line on standard error (and an error response, where there was a request
// to answer). runMachine runs instructions until a stop (breakpoint, data breakpoint, step done,
// BRK or a halting opcode when their filters are on), until budget cycles have run, or until a
// message waits, and sends the stopped event itself.
//
// A launch keeps a snapshot of the machine as it left it, before its first instruction: restart
// with the same arguments puts it back, unless a file the launch read has changed on the disk
// since; with other arguments, or then, it launches afresh.
//
// Depends on the debug core, the machine's layers and the console's command language
// (frontends/common); its files split by job are listed in protocol_session_detail.h. Used by
// the two adapters (headless_adapter.h, window_adapter.h) and the fuzz target.
//
// What it leaves out: the transport and its threads (transport.h), the framing (framing.h).
#pragma once

#include <cstdint>
#include <string>

namespace tesk::dap {

struct Incoming;

struct SessionConfig {
    // The display goes to the client as output events (headless); otherwise the window shows it.
    bool displayAsOutput = true;
    // The machine stands still until a client has configured a launch or an attach (standard
    // input); otherwise it runs from the start, for a client to attach to (a TCP port).
    bool holdUntilConfigured = true;
    // The process ends with the first session (standard input); otherwise each client's
    // disconnect leaves the machine to the next one, unless the client asks to end it.
    bool singleSession = true;
    // The debug console takes the debugger console's commands (off for the fuzz target, whose
    // random lines must not write files with trace or load them with load).
    bool consoleCommands = true;
};

// How long the adapters wait for a message before they look at their flags again.
inline constexpr unsigned idleWaitMs = 100;

void beginSession(const SessionConfig& config);
void endSession();

void handleIncoming(const Incoming& item);
// Handles one message body as if it came from the connected client (the fuzz target's way in).
void handleMessageBody(const std::string& body);

bool machineRuns();
// Runs until a stop, a waiting message or cyclesBudget cycles (trueCycles); returns the cycles.
std::uint64_t runMachine(std::uint64_t cyclesBudget);

// Tells the client of what changed without a request of its own (the operator's loads in the
// window); the adapter calls it while it waits for messages.
void noticeOutsideChanges();

// True once the process should end; exitStatus then says with what.
bool sessionOver();
int exitStatus();

} // namespace tesk::dap
