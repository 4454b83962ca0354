// Running the machine and stopping it: continue, the steps (by source line or by instruction)
// and pause; the run between messages; and the stopped event, told once for each stop that is
// the client's (an entry stop without stopOnEntry, a data breakpoint whose condition or hit count
// does not hold, and a line step still on its line go on without one).
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/symbols.h"
#include "frontends/common/typein.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"

namespace tesk::dap {
namespace detail {
namespace {

// Whether the stop is the client's to hear of; the ones that are not go on at once.
bool stopStands(const StopEvent& stop) {
    if (stop.reason == StopReason::entry && !session.stopOnEntry) {
        debugContinue();
        return false;
    }
    if (stop.reason == StopReason::breakpoint && logpointsOnly(stop)) {
        debugContinue();
        return false;
    }
    if (stop.reason == StopReason::watchpoint) {
        DapBreakpoint* breakpoint = byCoreId(stop.watchpoint);
        if (breakpoint && !dataBreakpointStops(*breakpoint)) {
            debugContinue(); // not this time: on, as if it had not stopped
            return false;
        }
    }
    return true;
}

// Whether a line step in progress goes on from this stop, still on its line or in code without
// lines that it stepped into.
bool lineStepGoesOn(const StopEvent& stop) {
    const LineStep& step = session.lineStep;
    if (step.kind == StepKind::none ||
        (stop.reason != StopReason::step && stop.reason != StopReason::until))
        return false;
    const auto here = sourceLineAt(PC);
    bool goesOn = false;
    if (step.kind != StepKind::out) {
        if (!here) {
            if (callRecord().size() > step.depth) {
                goesOn = !debugFinish(); // into code without lines: back out of it
            }
        } else if (here->file == step.file && here->line == step.line) {
            goesOn = !(step.kind == StepKind::over ? debugNext(1) : debugStep(1));
        }
    }
    return goesOn;
}

} // namespace

Json stoppedBody(const StopEvent& stop) {
    Json body = {{"threadId", threadId}, {"allThreadsStopped", true}};
    Json hit = Json::array();
    std::string reason;
    switch (stop.reason) {
    case StopReason::entry:
        reason = "entry";
        break;
    case StopReason::step:
    case StopReason::until:
        reason = "step";
        break;
    case StopReason::pause:
        reason = "pause";
        break;
    case StopReason::breakpoint: {
        reason = "breakpoint";
        for (int coreId : stop.breakpoints) {
            const DapBreakpoint* breakpoint = byCoreId(coreId);
            if (!breakpoint) continue;
            if (hit.empty()) reason = stopReason(breakpoint->kind);
            hit.push_back(breakpoint->id);
        }
        break;
    }
    case StopReason::watchpoint: {
        reason = "data breakpoint";
        if (const DapBreakpoint* breakpoint = byCoreId(stop.watchpoint))
            hit.push_back(breakpoint->id);
        const std::string stored = stop.storedValue != stop.accessValue
                                       ? ", stored as " + hexByte(stop.storedValue) + ","
                                       : "";
        body["description"] = std::string(stop.accessWrite ? "write of " : "read of ") +
                              hexByte(stop.accessValue) + (stop.accessWrite ? " to " : " from ") +
                              hexWord(stop.accessAddress) + stored + " by the instruction at " +
                              hexWord(stop.instructionPc);
        break;
    }
    case StopReason::halt:
        reason = "exception";
        body["text"] = "halting opcode";
        body["description"] = "halted: opcode " + hexByte(stop.opcode) + " at " + hexWord(stop.pc);
        break;
    case StopReason::brk:
        reason = "exception";
        body["text"] = "BRK";
        body["description"] = "BRK at " + hexWord(stop.pc);
        break;
    }
    body["reason"] = reason;
    if (!hit.empty()) body["hitBreakpointIds"] = hit;
    return body;
}

namespace {

void stepRequest(const Request& request, StepKind kind) {
    requiredThread(request.arguments);
    const bool byInstruction = optionalString(request.arguments, "granularity") == "instruction";
    send(successResponse(request));
    if (!session.running || !machineStopped()) return;
    if (goForwardWhileBack(kind, byInstruction)) return;
    resumed();
    if (!byInstruction && startCLineStep(kind)) return;
    const auto here = sourceLineAt(PC);
    if (!byInstruction && here)
        session.lineStep = {kind, here->file, here->line, callRecord().size()};
    const EmulationPause paused;
    switch (kind) {
    case StepKind::over:
        debugNext(1);
        break;
    case StepKind::into:
        debugStep(1);
        break;
    case StepKind::out:
        if (debugFinish()) debugStep(1); // at top level there is nothing to come back to
        break;
    case StepKind::none:
        break;
    }
}

} // namespace

void announce(const StopEvent& stop) {
    if (!stopStands(stop) || lineStepGoesOn(stop) || cLineStepGoesOn(stop)) return;
    session.lineStep = {};
    flushOutput();
    send(event("stopped", stoppedBody(stop)));
}

// Looks for a stop not yet dealt with.
void noticeStop() {
    noticeMemoryWrites();
    if (!session.client || !session.running || !machineStopped()) return;
    const auto stop = lastStop();
    if (!stop || stop->serial == session.announcedSerial) return;
    session.announcedSerial = stop->serial;
    session.framePcs.clear();
    if (!session.configured) {
        session.stopDeferred = true;
        return;
    }
    announce(*stop);
}

void resumed() {
    session.framePcs.clear();
    session.lineStep = {};
}

void continueRequest(const Request& request) {
    requiredThread(request.arguments);
    send(successResponse(request, {{"allThreadsContinued", true}}));
    if (!session.running || !machineStopped()) return;
    if (goForwardWhileBack(StepKind::none, false)) return;
    resumed();
    const EmulationPause paused;
    debugContinue();
}

void next(const Request& request) {
    stepRequest(request, StepKind::over);
}

void stepIn(const Request& request) {
    stepRequest(request, StepKind::into);
}

void stepOut(const Request& request) {
    stepRequest(request, StepKind::out);
}

void pause(const Request& request) {
    requiredThread(request.arguments);
    send(successResponse(request));
    if (session.running && !machineStopped()) requestDebugPause();
}

} // namespace detail

using namespace detail;

bool machineRuns() {
    return session.running && !machineStopped() && !session.over;
}

std::uint64_t runMachine(std::uint64_t cyclesBudget) {
    cycleCount = 0; // this loop owns the slice; only the data-sheet count goes on
    const std::uint64_t start = trueCycles;
    // The budget and the queue are looked at every few instructions, the stops after each.
    constexpr int batch = 64;
    bool going = true;
    while (going && trueCycles - start < cyclesBudget && !incomingWaiting()) {
        for (int i = 0; i < batch; ++i) {
            typeInStep();
            if (!debugExecute() || machineStopped()) {
                going = false;
                break;
            }
        }
    }
    callSliceEndHook(); // the rewind ring's entries, as the emulation thread's slices take them
    noticeStop();
    return trueCycles - start;
}

} // namespace tesk::dap
