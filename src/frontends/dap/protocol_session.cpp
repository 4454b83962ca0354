// The protocol session's life and its dispatch: the state it keeps, a client coming and going,
// initialize, disconnect and terminate, the display sent as output events, and the table that
// hands each request to its handler in the file of its job.
#include "frontends/dap/protocol_session.h"

#include "cpu/emulation.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"
#include "machine/pia.h"
#include "replay/reverse.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace tesk::dap {
namespace detail {

ProtocolSession session;

namespace {

namespace fs = std::filesystem;

// The id that addStopListener gave, for endSession to remove; 0 means no listener is registered.
int stopListener = 0;

// Back to a session of nothing, swapped rather than assigned from a temporary (which the
// optimiser takes for a read of members not yet set).
void clearSession() {
    ProtocolSession fresh;
    std::swap(session, fresh);
}

// ---- the display ----------------------------------------------------------------------------

void displayed(Byte c) {
    // The carriage return 0x0D ends a line: "HI" and then 0x0D goes out as one event with "HI\n".
    // The limit of 4096 bytes keeps a program that never ends its line from growing the text
    // without bound.
    session.pendingOutput += c == 0x0D ? '\n' : static_cast<char>(c);
    if (c == 0x0D || session.pendingOutput.size() >= 4096) flushOutput();
}

// The monitor waits for a key: what it printed goes out now.
void keyboardPolled() {
    flushOutput();
}

const PiaWatcher outputWatcher{displayed, keyboardPolled};

// ---- the session's own requests -------------------------------------------------------------

Json capabilities() {
    // The answer to initialize. A flag here invites the client to send the matching request, so a
    // new one needs its entry in handlers too, or the client is told "unknown request". The
    // filters' defaults must agree with the exceptionFilters that newClient sets: halt on, brk
    // off.
    return {{"supportsConfigurationDoneRequest", true},
            {"supportsFunctionBreakpoints", true},
            {"supportsConditionalBreakpoints", true},
            {"supportsHitConditionalBreakpoints", true},
            {"supportsEvaluateForHovers", true},
            {"supportsSetVariable", true},
            {"supportsRestartRequest", true},
            {"supportsTerminateRequest", true},
            {"supportTerminateDebuggee", true},
            {"supportsReadMemoryRequest", true},
            {"supportsWriteMemoryRequest", true},
            {"supportsDisassembleRequest", true},
            {"supportsSteppingGranularity", true},
            {"supportsInstructionBreakpoints", true},
            {"supportsDataBreakpoints", true},
            {"supportsDataBreakpointBytes", true},
            {"supportsLogPoints", true},
            {"supportsGotoTargetsRequest", true},
            {"supportsBreakpointLocationsRequest", true},
            {"supportsCompletionsRequest", true},
            {"completionTriggerCharacters", Json::array({"[", " "})},
            {"supportsExceptionInfoRequest", true},
            {"supportsValueFormattingOptions", true},
            {"supportsSetExpression", true},
            {"supportsLoadedSourcesRequest", true},
            {"supportsStepBack", true},
            {"supportsRestartFrame", true},
            {"exceptionBreakpointFilters",
             Json::array({{{"filter", "brk"},
                           {"label", "BRK"},
                           {"default", false},
                           {"description", "Stop before a BRK instruction"}},
                          {{"filter", "halt"},
                           {"label", "Halting opcode"},
                           {"default", true},
                           {"description", "Stop before an opcode that halts the processor"}}})}};
}

void initialize(const Request& request) {
    // Once for each connection; newClient clears the flag for the next one.
    if (session.initialized) {
        fail(request, "initialize was already sent");
        return;
    }
    const Json& arguments = request.arguments;
    // A missing convention takes the default given here: lines and columns from 1, and no support
    // for the optional events. A value of the wrong type throws before initialized is set, so the
    // client may send initialize again.
    session.conventions.linesStartAt1 = optionalBool(arguments, "linesStartAt1", true);
    session.conventions.columnsStartAt1 = optionalBool(arguments, "columnsStartAt1", true);
    session.conventions.supportsMemoryReferences =
        optionalBool(arguments, "supportsMemoryReferences", false);
    session.conventions.supportsMemoryEvent = optionalBool(arguments, "supportsMemoryEvent", false);
    session.conventions.supportsInvalidatedEvent =
        optionalBool(arguments, "supportsInvalidatedEvent", false);
    session.initialized = true;
    // The capabilities must arrive before the initialized event, which tells the client to start
    // sending its breakpoints and configuration.
    send(successResponse(request, capabilities()));
    send(event("initialized"));
}

void threads(const Request& request) {
    send(successResponse(request,
                         {{"threads", Json::array({{{"id", threadId}, {"name", "6502"}}})}}));
}

// Only marks the end: the driving loop sees it through sessionOver and leaves, and the process
// then exits with this status.
void endMachineSession(int status) {
    session.over = true;
    session.status = status;
}

// The client goes: its breakpoints go with it; a machine it attached to runs on.
void forgetClient() {
    // The machine is continued last, once the client's breakpoints are gone, so that none of them
    // can stop it again with nobody there to continue it.
    stopRecording();
    forgetBreakpoints();
    if (machineStopped()) debugContinue();
}

void disconnect(const Request& request) {
    // Without terminateDebuggee the choice follows how the session began: a launched machine ends
    // with its client, an attached one runs on.
    const bool terminate = optionalBool(request.arguments, "terminateDebuggee", session.launched);
    send(successResponse(request));
    flushOutput();
    if (terminate || session.config.singleSession) {
        endMachineSession(0);
        return;
    }
    {
        // The block ends the pause before the connection is closed.
        const EmulationPause paused;
        forgetClient();
    }
    closeConnection(session.client);
    // With client at 0, items still queued from the closed connection no longer match in
    // handleIncoming, and flushOutput discards the display's text instead of sending it.
    session.client = 0;
}

// Asks a running machine to pause and tells the client that the program is over, but leaves
// session.over alone; it is disconnect or a dropped connection that ends the session. The
// display's last text is flushed first so that it comes before the terminated event.
void terminateRequest(const Request& request) {
    send(successResponse(request));
    if (session.running && !machineStopped()) requestDebugPause();
    flushOutput();
    send(event("terminated"));
    send(event("exited", {{"exitCode", 0}}));
}

// ---- the dispatch ---------------------------------------------------------------------------

using Handler = void (*)(const Request&);
// Each handler sends its own response: the dispatch adds nothing when one returns, and answers for
// it only when it throws.
const std::map<std::string, Handler, std::less<>> handlers = {
    {"initialize", initialize},
    {"launch", launch},
    {"attach", attach},
    {"configurationDone", configurationDone},
    {"threads", threads},
    {"setBreakpoints", setBreakpoints},
    {"setFunctionBreakpoints", setFunctionBreakpoints},
    {"setInstructionBreakpoints", setInstructionBreakpoints},
    {"setDataBreakpoints", setDataBreakpoints},
    {"dataBreakpointInfo", dataBreakpointInfo},
    {"setExceptionBreakpoints", setExceptionBreakpoints},
    {"continue", continueRequest},
    {"next", next},
    {"stepIn", stepIn},
    {"stepOut", stepOut},
    {"pause", pause},
    {"stackTrace", stackTrace},
    {"scopes", scopes},
    {"variables", variables},
    {"setVariable", setVariable},
    {"evaluate", evaluate},
    {"readMemory", readMemory},
    {"writeMemory", writeMemory},
    {"disassemble", disassemble},
    {"restart", restart},
    {"gotoTargets", gotoTargets},
    {"goto", gotoRequest},
    {"breakpointLocations", breakpointLocations},
    {"completions", completions},
    {"exceptionInfo", exceptionInfo},
    {"setExpression", setExpression},
    {"loadedSources", loadedSources},
    {"stepBack", stepBack},
    {"reverseContinue", reverseContinueRequest},
    {"restartFrame", restartFrame},
    {"disconnect", disconnect},
    {"terminate", terminateRequest},
};

// Requests that mean something only once the client has been told what Tesk can do.
bool needsInitialize(std::string_view command) {
    // A client may leave without having introduced itself, so disconnect is let through as well.
    return command != "initialize" && command != "disconnect";
}

// The connection cannot go on: one line on standard error, and it is closed.
void dropConnection(const std::string& why) {
    std::fprintf(stderr, "tesk: debug client: %s; closing the connection\n", why.c_str());
    flushOutput();
    if (session.config.singleSession) {
        // Status 2 tells a broken connection from a disconnect, which ends with 0.
        endMachineSession(2);
        return;
    }
    {
        const EmulationPause paused;
        forgetClient();
    }
    closeConnection(session.client);
    session.client = 0;
}

// Clears what belongs to one connection. The running flag is kept, so a machine already going
// stays there to attach to, and dropping the launch point keeps restart from putting back an
// earlier client's launch.
void newClient(unsigned client) {
    session.client = client;
    session.initialized = false;
    session.launchSeen = false;
    session.launched = false;
    session.configured = false;
    session.launchPoint.reset();
    session.stopDeferred = false;
    session.lineStep = {};
    session.framePcs.clear();
    session.exceptionFilters = {"halt"};
    resetSeq();
}

} // namespace

// Text gathered while no client is connected is thrown away, not kept for the next one. Callers
// flush before sending another event, so that the client sees the program's output in its true
// order.
void flushOutput() {
    if (session.pendingOutput.empty()) return;
    if (session.client)
        send(event("output", {{"category", "stdout"}, {"output", session.pendingOutput}}));
    session.pendingOutput.clear();
}

// Reads the configuration, so it must come after session.config is set; a null watcher takes the
// display away from the session.
void watchDisplay() {
    setPiaWatcher(session.config.displayAsOutput ? &outputWatcher : nullptr);
}

const ClientConventions& conventions() {
    return session.conventions;
}

const std::string& sourceRoot() {
    return session.sourceRoot;
}

std::vector<Address>& framePcs() {
    return session.framePcs;
}

// A machine held for its configuration does not count as stopped, even when the debug core has it
// standing still.
bool stopped() {
    return session.running && machineStopped();
}

void fail(const Request& request, std::string_view message) {
    send(errorResponse(request.seq, request.command, message));
}

int clientLine(int line) {
    return session.conventions.linesStartAt1 ? line : line - 1;
}

int clientColumn(int column) {
    return session.conventions.columnsStartAt1 ? column : column - 1;
}

// With the source root "/work", the recorded file "src/main.s" gets the name "main.s" and, where
// no links are involved, the path "/work/src/main.s".
Json sourceFor(const std::string& recordedFile) {
    const std::string path = normalPath(resolvedAgainst(session.sourceRoot, recordedFile));
    return {{"name", fs::path(recordedFile).filename().string()}, {"path", path}};
}

} // namespace detail

using namespace detail;

void beginSession(const SessionConfig& config) {
    clearSession();
    session.config = config;
    session.running = !config.holdUntilConfigured;
    watchDisplay();
    // The listener does no more than wake the session; the stop itself is announced by noticeStop,
    // when the session's own thread handles the wake item.
    stopListener = addStopListener([](const StopEvent&) { wakeSession(); });
}

void endSession() {
    // The watcher goes before the state is cleared, so that no character is added to a session
    // already reset.
    setPiaWatcher(nullptr);
    if (reverseRecording()) stopReverseRecording();
    if (stopListener) removeStopListener(stopListener);
    stopListener = 0;
    clearSession();
}

// A body that is no request ends the connection, while an unknown command, one sent too early or
// one with bad arguments fails alone and the session goes on.
void handleMessageBody(const std::string& body) {
    Request request;
    if (const auto problem = readRequest(body, request)) {
        // Without a seq there is no request_seq to answer with, so only the line on standard error
        // tells of the problem.
        if (problem->seq) send(errorResponse(*problem->seq, problem->command, problem->text));
        dropConnection(problem->text);
        return;
    }
    const auto handler = handlers.find(request.command);
    if (handler == handlers.end()) {
        fail(request, "unknown request '" + request.command + "'");
        return;
    }
    if (!session.initialized && needsInitialize(request.command)) {
        fail(request, "'" + request.command + "' before initialize");
        return;
    }
    // A handler must read its arguments before it sends its response: one that throws afterwards
    // would have its request answered twice.
    try {
        handler->second(request);
    } catch (const BadArgument& error) {
        fail(request, "bad arguments for '" + request.command + "': " + error.what());
    } catch (const Json::exception& error) {
        // An argument of the wrong type ("line": "ten"): the request fails, the session goes on.
        fail(request, "bad arguments for '" + request.command + "': " + error.what());
    }
    // Runs after failed requests too. A stop that the handler caused is announced here, after its
    // response.
    noticeStop();
}

void handleIncoming(const Incoming& item) {
    // Wake and connected are dealt with before the client check: a wake is about the machine, not
    // a connection, and a new connection's number cannot match the session's yet.
    if (item.kind == IncomingKind::wake) {
        noticeStop();
        return;
    }
    if (item.kind == IncomingKind::connected) {
        newClient(item.client);
        return;
    }
    if (item.client != session.client) return; // what is left of a connection already dropped
    switch (item.kind) {
    case IncomingKind::message:
        handleMessageBody(item.text);
        break;
    case IncomingKind::badFrame:
        dropConnection(item.text);
        break;
    case IncomingKind::closed:
        dropConnection("the connection ended without a disconnect");
        break;
    default:
        break;
    }
}

void noticeOutsideChanges() {
    noticeMemoryWrites();
}

bool sessionOver() {
    return session.over;
}

int exitStatus() {
    return session.status;
}

} // namespace tesk::dap
