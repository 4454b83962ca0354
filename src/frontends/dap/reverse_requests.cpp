// Running backwards: stepBack, reverseContinue and restartFrame through the reverse engine
// (replay/reverse.h), the run requests going forward through the recorded input while the
// machine is back in time, and the recorded future cut off when new input arrives then.
//
// The engine's commands run here, on the session's thread, and return once the machine stands
// again; the response goes first, then the stopped event of the outcome (or nothing, when a
// continue reached the present and runs on live). The engine's stops carry no serial of the
// core's, so noticeStop never tells them a second time.
#include "debug/source_level.h"
#include "debug/symbols.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"
#include "machine/pia.h"
#include "replay/reverse.h"

#include <algorithm>

namespace tesk::dap::detail {
namespace {

// A line of the engine's for the debug console.
void tell(const std::string& line) {
    if (line.empty() || !session.client) return;
    flushOutput();
    send(event("output", {{"category", "console"}, {"output", line + "\n"}}));
}

// For as long as it lives, the display is not watched: a re-run prints again what the program
// printed when it first ran, and the client has that text already.
struct QuietReplay {
    QuietReplay() {
        flushOutput();
        setPiaWatcher(nullptr);
    }
    ~QuietReplay() { watchDisplay(); }
    QuietReplay(const QuietReplay&) = delete;
    QuietReplay& operator=(const QuietReplay&) = delete;
};

// The note of the outcome, then its stop (reason overrides the stop's own when given).
void tellOutcome(const ReverseOutcome& outcome, const char* reason = nullptr) {
    resumed();
    tell(outcome.note);
    if (outcome.runningOn) return;
    StopEvent stop = outcome.stop;
    // The engine's watchpoint stop stands right after the access: what the byte holds now.
    stop.storedValue = stop.accessWrite ? peekByte(stop.accessAddress) : stop.accessValue;
    Json body = stoppedBody(stop);
    if (reason) body["reason"] = reason;
    if (outcome.atRecordStart) body["description"] = "the start of the record: no hit before it";
    flushOutput();
    send(event("stopped", body));
}

// The PCs of the frames the stack trace shows, innermost first: the C view's when the stack
// holds a C frame, else the machine's PC and the call site of every call not yet returned from.
std::vector<Address> shownFramePcs() {
    std::vector<Address> pcs{PC};
    if (!cFunctions().empty()) {
        const std::vector<CFrame> frames = cFrames();
        if (std::any_of(frames.begin(), frames.end(), [](const CFrame& f) { return f.c; })) {
            for (std::size_t i = 1; i < frames.size(); ++i)
                pcs.push_back(frames[i].pc);
            return pcs;
        }
    }
    const std::vector<Frame> record = callRecord();
    for (auto frame = record.rbegin(); frame != record.rend(); ++frame)
        pcs.push_back(frame->callSite);
    return pcs;
}

// How many calls a step back to frame's call leaves: each frame above it and the frame's own.
// The frames are matched to the call record by their call sites, innermost first; the
// outermost frame's call is the next one down, when the record holds one.
std::optional<std::size_t> callsToLeave(std::size_t frame) {
    const std::vector<Address> pcs = shownFramePcs();
    if (frame >= pcs.size()) return std::nullopt;
    const std::vector<Frame> record = callRecord();
    std::size_t cursor = record.size();
    for (std::size_t j = 0; j < frame && j + 1 < pcs.size(); ++j) {
        while (cursor > 0 && record[cursor - 1].callSite != pcs[j + 1])
            --cursor;
        if (cursor == 0) return std::nullopt;
        --cursor;
    }
    if (frame + 1 < pcs.size()) {
        while (cursor > 0 && record[cursor - 1].callSite != pcs[frame + 1])
            --cursor;
    }
    if (cursor == 0) return std::nullopt;
    return record.size() - (cursor - 1);
}

// The frame index a frameId names: the stack trace's ids count from 1000.
constexpr long long firstFrameId = 1000;

// A step by source line going forward through the record: by instruction, again while the
// machine stays on the line it started from or is in code without lines, up to the present.
std::optional<ReverseOutcome> forwardByLine(StepKind kind, std::string* problem) {
    const auto lineOf = [](Address address) { return shownLineAt(address); };
    const auto start = lineOf(PC);
    // A line longer than this many steps is given up on where it stands.
    constexpr int stepLimit = 100000;
    std::optional<ReverseOutcome> outcome;
    for (int i = 0; i < stepLimit; ++i) {
        outcome = kind == StepKind::out    ? forwardFinish(problem)
                  : kind == StepKind::over ? forwardNext(1, problem)
                                           : forwardStep(1, problem);
        if (!outcome || outcome->live || outcome->stop.reason != StopReason::step ||
            kind == StepKind::out || !start)
            return outcome;
        const auto here = lineOf(PC);
        if (here && (here->file != start->file || here->line != start->line)) return outcome;
    }
    return outcome;
}

bool refuseWhileRunning(const Request& request) {
    if (stopped()) return false;
    fail(request, "notStopped");
    return true;
}

} // namespace

void startRecordingFromHere() {
    if (reverseRecording()) stopReverseRecording();
    startReverseRecording();
}

void stopRecording() {
    cutFutureBeforeInput();
    if (reverseRecording()) stopReverseRecording();
}

void cutFutureBeforeInput() {
    tell(cutFutureForNewInput());
}

bool goForwardWhileBack(StepKind kind, bool byInstruction) {
    if (!isBackInTime()) return false;
    std::string problem;
    std::optional<ReverseOutcome> outcome;
    const QuietReplay quiet;
    if (kind == StepKind::none)
        outcome = forwardContinue(&problem);
    else if (byInstruction || kind == StepKind::out)
        outcome = kind == StepKind::out    ? forwardFinish(&problem)
                  : kind == StepKind::over ? forwardNext(1, &problem)
                                           : forwardStep(1, &problem);
    else
        outcome = forwardByLine(kind, &problem);
    if (!outcome) {
        resumed();
        tell("cannot go forward: " + problem);
        return true;
    }
    tellOutcome(*outcome);
    return true;
}

bool canRestartFrame(std::size_t frame) {
    return reverseRecording() && callsToLeave(frame).has_value();
}

// stepBack: by instruction one instruction back, into the calls it returned from; otherwise the
// reverse of next, one instruction of the frame back with a call it made taken whole. Neither
// the engine nor the C records offer a step back by C line, so a C frame goes back the same way.
void stepBack(const Request& request) {
    requiredThread(request.arguments);
    const bool byInstruction = optionalString(request.arguments, "granularity") == "instruction";
    if (refuseWhileRunning(request)) return;
    std::string problem;
    const QuietReplay quiet;
    const auto outcome = byInstruction ? reverseStep(1, &problem) : reverseNext(1, &problem);
    if (!outcome) {
        fail(request, problem);
        return;
    }
    send(successResponse(request));
    tellOutcome(*outcome);
}

// reverseContinue: back to the last breakpoint or data breakpoint hit before now, told with
// that breakpoint's reason; with none, to the record's start, told as a step with a description.
void reverseContinueRequest(const Request& request) {
    requiredThread(request.arguments);
    if (refuseWhileRunning(request)) return;
    std::string problem;
    const QuietReplay quiet;
    const auto outcome = reverseContinue(&problem);
    if (!outcome) {
        fail(request, problem);
        return;
    }
    send(successResponse(request));
    tellOutcome(*outcome);
}

// restartFrame: back to the call of the frame, standing on its JSR, by one step out backwards
// for each call left; told with the reason "restart".
void restartFrame(const Request& request) {
    const long long frameId = requiredInteger(request.arguments, "frameId");
    if (refuseWhileRunning(request)) return;
    const long long index = frameId - firstFrameId;
    const auto calls =
        index >= 0 ? callsToLeave(static_cast<std::size_t>(index)) : std::optional<std::size_t>();
    if (!calls) {
        fail(request, "frameId " + std::to_string(frameId) + " is no frame whose call is recorded");
        return;
    }
    std::optional<ReverseOutcome> outcome;
    std::string problem;
    const QuietReplay quiet;
    for (std::size_t i = 0; i < *calls; ++i) {
        auto back = reverseFinish(&problem);
        if (!back) {
            fail(request, problem);
            if (outcome) tellOutcome(*outcome); // the calls left so far stay left
            return;
        }
        outcome = std::move(back);
    }
    send(successResponse(request));
    tellOutcome(*outcome, "restart");
}

} // namespace tesk::dap::detail
