#include "replay/reverse.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/memory.h"
#include "replay/input_record.h"
#include "replay/replay.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <SDL.h>
#include <SDL_mutex.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace tesk {
namespace {

// One instruction boundary of the past: trueCycles where the instruction starts (after any
// interrupt entry made at that boundary), the call depth before it (counted from the walk's
// start), its address and the cycles of the entries made just before it.
struct Step {
    std::uint64_t cycles = 0;
    std::int32_t depth = 0;
    Address pc = 0;
    Byte entry = 0;
};
static_assert(sizeof(Step) == 16);

struct Hit {
    std::uint64_t cycles = 0; // where the machine stands for its stop
    StopEvent event;
};

// What a walk from a start to an end found.
struct Segment {
    std::uint64_t from = 0;
    std::uint64_t until = 0;
    std::vector<Step> steps;
    std::int32_t endDepth = 0; // the depth at until
    std::optional<Hit> lastHit;
    std::uint64_t rerun = 0;
};

// The session's state, on whichever front-end thread calls: the console's and the window's
// main thread may both call, one at a time under the lock (SDL's mutexes are recursive, so an
// entry point may call another). back is also read without the lock, by isBackInTime, so that
// the window's input path tests it for the cost of one load.
SDL_mutex* const lock = SDL_CreateMutex();
struct Locked {
    Locked() { SDL_mutexP(lock); }
    ~Locked() { SDL_mutexV(lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

std::optional<Snapshot> base; // the machine at the record's start
std::atomic<bool> back{false};
std::uint64_t present = 0;
Snapshot presentMachine;
Segment cache; // the last walk, for the steps it knows (the past does not change)

constexpr std::uint64_t entryCycles = 7;

int depthChange(Byte opcode) {
    switch (opcode) {
    case 0x20: // JSR
    case 0x00: // BRK
        return 1;
    case 0x60: // RTS
    case 0x40: // RTI
        return -1;
    default:
        return 0;
    }
}

// The enabled breakpoints, for the tests a walk makes at each boundary.
struct Breaks {
    std::vector<Breakpoint> points;
    std::vector<bool> at = std::vector<bool>(0x10000);

    Breaks() {
        for (const Breakpoint& point : breakpoints())
            if (point.enabled && !point.watch) {
                points.push_back(point);
                at[point.first] = true;
            }
    }

    // The ids whose condition holds at pc, the machine as it stands.
    std::vector<int> hitsAt(Address pc) const {
        std::vector<int> ids;
        if (!at[pc]) return ids;
        for (const Breakpoint& point : points)
            if (point.first == pc && (!point.condition || conditionHolds(*point.condition)))
                ids.push_back(point.id);
        return ids;
    }
};

StopEvent stepStop() {
    StopEvent event;
    event.reason = StopReason::step;
    event.pc = PC;
    return event;
}

// The watchpoint's stop after the instruction at pc made the access.
StopEvent watchStop(const WatchAccess& access, Byte before, Address pc) {
    StopEvent event;
    event.reason = StopReason::watchpoint;
    event.pc = PC;
    event.watchpoint = access.id;
    event.accessAddress = access.address;
    event.accessWrite = access.write;
    event.accessValue = access.write ? peekByte(access.address) : before;
    event.storedValue = event.accessValue; // the byte written is known only as it was stored
    event.instructionPc = pc;
    return event;
}

// The points a walk may start from, oldest first: the rewind entries the record reaches and
// the record's start.
std::vector<std::uint64_t> starts() {
    std::vector<std::uint64_t> all;
    if (!inputRecording()) return all;
    const std::uint64_t reach = inputRecordReach();
    for (const std::uint64_t c : rewindEntryCycles())
        if (c >= reach) all.push_back(c);
    if (base && base->processor.trueCycles >= reach) all.push_back(base->processor.trueCycles);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::optional<Snapshot> snapshotAt(std::uint64_t cycles) {
    if (base && base->processor.trueCycles == cycles) return base;
    auto entry = rewindEntryAtOrBefore(cycles);
    if (entry && entry->processor.trueCycles == cycles) return entry;
    return std::nullopt;
}

// The depth at cycles in a segment's own count: the step's there, or the segment's end.
std::int32_t depthAt(const Segment& segment, std::uint64_t cycles) {
    const auto at =
        std::lower_bound(segment.steps.begin(), segment.steps.end(), cycles,
                         [](const Step& step, std::uint64_t c) { return step.cycles < c; });
    if (at == segment.steps.end()) return segment.endDepth;
    if (at->cycles == cycles) return at->depth; // standing after the entries made there
    return at->depth - static_cast<std::int32_t>(at->entry / entryCycles);
}

// Re-runs from the start at from to the boundary at or after until, noting every boundary and,
// with breaks, the last breakpoint or watchpoint hit whose stop lies before hitLimit. Leaves the
// machine at until. A walk without breaks that the cache covers is not run again.
std::optional<Segment> walk(std::uint64_t from, std::uint64_t until, const Breaks* breaks,
                            std::uint64_t hitLimit, std::string* problem) {
    if (!breaks && cache.from == from && cache.until >= until && !cache.steps.empty()) {
        Segment known;
        known.from = from;
        known.until = until;
        const auto end =
            std::lower_bound(cache.steps.begin(), cache.steps.end(), until,
                             [](const Step& step, std::uint64_t c) { return step.cycles < c; });
        known.steps.assign(cache.steps.begin(), end);
        known.endDepth = depthAt(cache, until);
        return known;
    }
    const auto start = snapshotAt(from);
    if (!start) {
        if (problem) *problem = "the rewind entry is gone";
        return std::nullopt;
    }
    if (!beginReplay(*start, problem)) return std::nullopt;
    Segment segment;
    segment.from = from;
    segment.until = until;
    segment.steps.reserve(400000);
    std::int32_t depth = 0;
    while (trueCycles < until) {
        const std::uint64_t boundary = trueCycles;
        deliverReplayInput();
        const std::uint64_t entered = trueCycles - boundary;
        depth += static_cast<std::int32_t>(entered / entryCycles);
        if (trueCycles >= until) break;
        const Address pc = PC;
        segment.steps.push_back(
            {trueCycles, depth, pc, static_cast<Byte>(std::min<std::uint64_t>(entered, 255))});
        std::optional<WatchAccess> watched;
        Byte before = 0;
        if (breaks) {
            std::vector<int> ids = breaks->hitsAt(pc);
            if (!ids.empty() && trueCycles < hitLimit) {
                StopEvent event;
                event.reason = StopReason::breakpoint;
                event.pc = pc;
                event.breakpoints = std::move(ids);
                segment.lastHit = Hit{trueCycles, std::move(event)};
            }
            watched = watchpointAhead();
            if (watched) before = peekByte(watched->address);
        }
        const Byte opcode = peekMemory(pc);
        cpuStep();
        ++segment.rerun;
        depth += depthChange(opcode);
        if (watched && trueCycles < hitLimit)
            segment.lastHit = Hit{trueCycles, watchStop(*watched, before, pc)};
    }
    segment.endDepth = depth;
    endReplay();
    cache = segment;
    cache.lastHit.reset();
    return segment;
}

// What a search settles on: where to go and what to announce there.
struct Target {
    std::uint64_t cycles = 0;
    StopEvent event;
    bool atRecordStart = false;
};

// A search looks at one segment at a time, newest first: given the segment (ending at the point
// the previous one started from, or at now), it returns the target when the segment holds it.
using Search = std::function<std::optional<Target>(const Segment&)>;

std::optional<Target> searchBack(std::uint64_t now, const Breaks* breaks, const Search& search,
                                 std::uint64_t& rerun, std::string* problem) {
    const std::vector<std::uint64_t> points = starts();
    std::uint64_t until = now;
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        if (*point >= until) continue;
        auto segment = walk(*point, until, breaks, now, problem);
        if (!segment) return std::nullopt;
        rerun += segment->rerun;
        if (auto target = search(*segment)) return target;
        until = *point;
    }
    if (problem) *problem = "the recorded past does not reach that far back";
    return std::nullopt;
}

std::optional<ReverseOutcome> refuse(std::string* problem, const char* why) {
    if (problem) *problem = why;
    return std::nullopt;
}

const char* cannotGo() {
    if (!machineStopped()) return "the machine is running: stop it first";
    if (!inputRecording()) return "nothing is recorded: going back needs a debugger session";
    return nullptr;
}

// The newest start at or before cycles.
std::optional<Snapshot> startBefore(std::uint64_t cycles) {
    std::optional<std::uint64_t> best;
    for (const std::uint64_t c : starts())
        if (c <= cycles) best = c;
    if (!best) return std::nullopt;
    return snapshotAt(*best);
}

// Re-runs to cycles from the newest start before it; false, the machine anywhere, when that
// cannot be done.
bool replayTo(std::uint64_t cycles, std::uint64_t& rerun, std::string* problem) {
    const auto start = startBefore(cycles);
    if (!start) {
        if (problem) *problem = "the rewind entry is gone";
        return false;
    }
    const auto run = replayFrom(*start, cycles, problem);
    if (!run) return false;
    rerun += run->instructions;
    return true;
}

// Puts the machine at target; without one, or when the re-run fails, back where it stood
// (origin), the replay's cursor with it while back in time.
std::optional<ReverseOutcome> landAt(const std::optional<Target>& target, const Snapshot& origin,
                                     std::uint64_t rerun, std::string* problem) {
    ReverseOutcome outcome;
    outcome.rerun = rerun;
    if (!target || !replayTo(target->cycles, outcome.rerun, problem)) {
        std::uint64_t ignored = 0;
        if (!back || !replayTo(origin.processor.trueCycles, ignored, nullptr))
            restoreMachine(origin);
        debugMachineReplaced();
        return std::nullopt;
    }
    back = trueCycles < present;
    debugMachineReplaced();
    outcome.stop = target->event;
    outcome.stop.pc = PC;
    outcome.atRecordStart = target->atRecordStart;
    if (outcome.atRecordStart) outcome.note = "At the start of the record: no hit before it";
    return outcome;
}

// The frame of every reverse command: the checks, the pause, the present kept when leaving it,
// the search and the landing.
std::optional<ReverseOutcome> goBack(const Breaks* breaks, const Search& search,
                                     std::string* problem,
                                     std::optional<std::uint64_t> known = std::nullopt) {
    if (const char* why = cannotGo()) return refuse(problem, why);
    EmulationPause paused;
    const std::uint64_t now = trueCycles;
    const Snapshot origin = captureMachine();
    if (!back) {
        presentMachine = origin;
        present = now;
    }
    std::uint64_t rerun = 0;
    const auto target = known ? std::optional<Target>(Target{*known, stepStop(), false})
                              : searchBack(now, breaks, search, rerun, problem);
    return landAt(target, origin, rerun, problem);
}

// A step back of count boundaries at depth at most the current one's (all of them with
// anyDepth), or to the last boundary shallower than now (finish).
enum class Back : std::uint8_t { step, next, finish };

std::optional<ReverseOutcome> reverseBy(Back kind, std::uint64_t count, std::string* problem) {
    if (count == 0) return refuse(problem, "a step count must be 1 or more");
    std::uint64_t left = count;
    bool first = true;
    std::int32_t level = 0; // in the current segment's count
    std::uint64_t now = 0;
    const Search search = [&](const Segment& segment) -> std::optional<Target> {
        if (first) {
            now = segment.until;
            level = depthAt(segment, now);
            first = false;
        } else {
            level += segment.endDepth; // the next segment's count starts at this one's end
        }
        for (auto step = segment.steps.rbegin(); step != segment.steps.rend(); ++step) {
            if (step->cycles >= now) continue;
            if (kind == Back::finish) {
                // The instruction or the entry that made the depth what it is now.
                if (step->depth < level) return Target{step->cycles, stepStop(), false};
                const std::int32_t beforeEntry =
                    step->depth - static_cast<std::int32_t>(step->entry / entryCycles);
                if (beforeEntry < level)
                    return Target{step->cycles - step->entry, stepStop(), false};
                continue;
            }
            if (kind == Back::next && step->depth > level) continue;
            level = step->depth;
            if (--left == 0) return Target{step->cycles, stepStop(), false};
        }
        return std::nullopt;
    };
    // The core's history knows a step back that it holds (live, it holds the last 65 536): no
    // search is re-run for it.
    std::optional<std::uint64_t> known;
    if (kind == Back::step && count <= historyCapacity) {
        const std::vector<HistoryEntry> entries = history(static_cast<std::size_t>(count));
        if (entries.size() == count && entries.front().cycles >= reverseReach().value_or(~0ull))
            known = entries.front().cycles;
    }
    return goBack(nullptr, search, problem, known);
}

} // namespace

void startReverseRecording() {
    const Locked locked;
    EmulationPause paused;
    if (!rewindRunning()) startRewind();
    if (inputRecording()) return;
    startInputRecord();
    base = captureMachine();
    back = false;
    cache = Segment{};
}

void stopReverseRecording() {
    const Locked locked;
    EmulationPause paused;
    stopInputRecord();
    base.reset();
    back = false;
    cache = Segment{};
}

bool reverseRecording() {
    return inputRecording();
}

std::optional<ReverseOutcome> reverseStep(std::uint64_t count, std::string* problem) {
    const Locked locked;
    return reverseBy(Back::step, count, problem);
}

std::optional<ReverseOutcome> reverseNext(std::uint64_t count, std::string* problem) {
    const Locked locked;
    return reverseBy(Back::next, count, problem);
}

std::optional<ReverseOutcome> reverseFinish(std::string* problem) {
    const Locked locked;
    return reverseBy(Back::finish, 1, problem);
}

std::optional<ReverseOutcome> reverseContinue(std::string* problem) {
    const Locked locked;
    const Breaks breaks;
    const std::vector<std::uint64_t> points = starts();
    const std::uint64_t oldest = points.empty() ? 0 : points.front();
    const Search search = [oldest](const Segment& segment) -> std::optional<Target> {
        if (segment.lastHit) return Target{segment.lastHit->cycles, segment.lastHit->event, false};
        // No hit anywhere: the start of the record.
        if (segment.from == oldest) return Target{oldest, stepStop(), true};
        return std::nullopt;
    };
    return goBack(&breaks, search, problem);
}

bool isBackInTime() {
    return back.load(std::memory_order_acquire);
}

std::uint64_t reversePresent() {
    const Locked locked;
    return back ? present : trueCycles;
}

std::optional<ReverseOutcome> reverseTo(std::uint64_t cycles, std::string* problem) {
    const Locked locked;
    if (const char* why = cannotGo()) return refuse(problem, why);
    const auto reach = reverseReach();
    if (!reach || *reach >= trueCycles)
        return refuse(problem, "the recorded past does not reach further back");
    return goBack(nullptr, Search{}, problem, std::max(cycles, *reach));
}

std::optional<std::uint64_t> reverseReach() {
    const Locked locked;
    const std::vector<std::uint64_t> points = starts();
    if (points.empty()) return std::nullopt;
    return points.front();
}

namespace {

enum class Forward : std::uint8_t { run, step, next, finish };

// Re-runs from here with the recorded input under the rule, to its stop or the present.
std::optional<ReverseOutcome> forwardBy(Forward rule, std::uint64_t count, std::string* problem) {
    if (!back) {
        std::optional<std::string> error;
        switch (rule) {
        case Forward::run:
            error = debugContinue();
            break;
        case Forward::step:
            error = debugStep(count);
            break;
        case Forward::next:
            error = debugNext(count);
            break;
        case Forward::finish:
            error = debugFinish();
            break;
        }
        if (error) {
            if (problem) *problem = *error;
            return std::nullopt;
        }
        ReverseOutcome outcome;
        outcome.live = true;
        outcome.runningOn = true;
        return outcome;
    }
    if (count == 0) return refuse(problem, "a step count must be 1 or more");
    if (!machineStopped()) return refuse(problem, "the machine is running: stop it first");
    EmulationPause paused;
    if (!resumeReplay(problem)) return std::nullopt;
    const Breaks breaks;
    ReverseOutcome outcome;
    std::int32_t depth = 0;
    std::int32_t level = 0;
    std::uint64_t left = count;
    bool first = true; // a resume goes past the instruction it stands at
    std::optional<StopEvent> stop;
    while (!stop && trueCycles < present) {
        const std::uint64_t boundary = trueCycles;
        deliverReplayInput();
        depth += static_cast<std::int32_t>((trueCycles - boundary) / entryCycles);
        if (trueCycles >= present) break;
        const Address pc = PC;
        if (!first) {
            std::vector<int> ids = breaks.hitsAt(pc);
            if (!ids.empty()) {
                StopEvent event;
                event.reason = StopReason::breakpoint;
                event.pc = pc;
                event.breakpoints = std::move(ids);
                stop = std::move(event);
                break;
            }
        }
        first = false;
        const std::optional<WatchAccess> watched = watchpointAhead();
        const Byte before = watched ? peekByte(watched->address) : 0;
        const Byte opcode = peekMemory(pc);
        cpuStep();
        ++outcome.rerun;
        depth += depthChange(opcode);
        if (watched) {
            stop = watchStop(*watched, before, pc);
            break;
        }
        switch (rule) {
        case Forward::run:
            break;
        case Forward::step:
            if (--left == 0) stop = stepStop();
            break;
        case Forward::next:
            if (depth <= level) {
                level = depth;
                if (--left == 0) stop = stepStop();
            }
            break;
        case Forward::finish:
            if (depth < 0) stop = stepStop();
            break;
        }
    }
    endReplay();
    if (stop && trueCycles < present) {
        for (const int id : stop->breakpoints)
            if (const auto point = findBreakpoint(id); point && point->temporary)
                deleteBreakpoint(id);
        debugMachineReplaced();
        outcome.stop = *stop;
        return outcome;
    }
    // The present: the machine as it was, checked against the re-run.
    const bool same = PC == presentMachine.processor.pc && A == presentMachine.processor.a &&
                      X == presentMachine.processor.x && Y == presentMachine.processor.y &&
                      S == presentMachine.processor.s && P == presentMachine.processor.p &&
                      copyMemoryRange(0x0000, 0xFFFF) == presentMachine.memory;
    restoreMachine(presentMachine);
    back = false;
    debugMachineReplaced();
    outcome.live = true;
    outcome.stop = stop ? *stop : stepStop();
    outcome.stop.pc = PC;
    outcome.note = same ? "The present again: the machine is live"
                        : "The present again: the re-run differed from the record, the machine "
                          "is put back as it was";
    if (rule == Forward::run && !stop) {
        if (const auto error = debugContinue()) {
            if (problem) *problem = *error;
            return std::nullopt;
        }
        outcome.runningOn = true;
    }
    return outcome;
}

} // namespace

std::optional<ReverseOutcome> forwardContinue(std::string* problem) {
    const Locked locked;
    return forwardBy(Forward::run, 1, problem);
}

std::optional<ReverseOutcome> forwardStep(std::uint64_t count, std::string* problem) {
    const Locked locked;
    return forwardBy(Forward::step, count, problem);
}

std::optional<ReverseOutcome> forwardNext(std::uint64_t count, std::string* problem) {
    const Locked locked;
    return forwardBy(Forward::next, count, problem);
}

std::optional<ReverseOutcome> forwardFinish(std::string* problem) {
    const Locked locked;
    return forwardBy(Forward::finish, 1, problem);
}

std::string cutFutureForNewInput() {
    const Locked locked;
    if (!back.load(std::memory_order_relaxed)) return {};
    EmulationPause paused;
    back = false;
    cache = Segment{};
    return cutRecordedFuture();
}

} // namespace tesk
