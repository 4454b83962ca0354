#include "replay/replay.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "replay/input_record.h"
#include "screen/terminal.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tesk {
namespace {

// The replay's own state: the events from the snapshot on, the next one to deliver, and the tape
// levels of the whole record. The processor's thread is the caller's during a replay.
std::vector<InputEvent> events;
std::size_t next = 0;
std::vector<InputEvent> levels;
std::uint64_t present = 0;

// Keys come at the read that first saw them, before the register is loaded.
void deliverKeys() {
    while (next < events.size() && events[next].cycles <= trueCycles &&
           events[next].kind == InputKind::key)
        pressKey(events[next++].value);
}

// The level the card read at cycle: the last change at or before it, or the opposite of the
// first change after it (the changes alternate), or low.
bool replayLevel(std::uint64_t cycle) {
    const auto after =
        std::upper_bound(levels.begin(), levels.end(), cycle,
                         [](std::uint64_t c, const InputEvent& e) { return c < e.cycles; });
    if (after != levels.begin()) return std::prev(after)->value != 0;
    return after != levels.end() && after->value == 0;
}

void replayFlip(std::uint64_t, bool) {}

constexpr AciTape replayTape{replayLevel, replayFlip};

// What comes at a boundary: writes and entries, in their order; a key due here waits for its read.
void deliverAtBoundary() {
    while (next < events.size() && events[next].cycles <= trueCycles) {
        const InputEvent& event = events[next];
        if (event.kind == InputKind::key) {
            if (event.cycles < trueCycles)
                pressKey(event.value); // seen before this boundary
            else
                break;
        } else if (event.kind == InputKind::write) {
            writeByte(event.address, event.value);
        } else if (event.kind == InputKind::rawWrite) {
            pokeMemory(event.address, event.value);
        } else if (event.kind == InputKind::served) {
            if (event.value & static_cast<int>(Served::reset)) cpuReset();
            if (event.value & static_cast<int>(Served::irq)) cpuIrq();
            if (event.value & static_cast<int>(Served::nmi)) cpuNmi();
            irqPending = event.address & 1;
            nmiPending = (event.address >> 1) & 1;
        }
        ++next;
    }
}

} // namespace

namespace {

// The sources a replay puts in place of the live ones, and what they stood for before it.
const AciTape* liveDeck = nullptr;
int liveSpeed = 0;
bool walking = false;
bool cursorValid = false;   // events and next go on from cursorAt
std::uint64_t cursorAt = 0; // where the last replay left the machine

void installSources() {
    setInputRecordPaused(true);
    liveDeck = getAciTape();
    liveSpeed = getTerminalSpeed();
    setTerminalSpeed(0);
    if (aciPlugged()) setAciTape(&replayTape);
    setReplayKeySource(deliverKeys);
    walking = true;
}

} // namespace

bool beginReplay(const Snapshot& start, std::string* problem) {
    const std::uint64_t from = start.processor.trueCycles;
    if (!inputRecording() || inputRecordReach() > from) {
        if (problem) *problem = "the input record does not reach back to the snapshot";
        return false;
    }
    events = inputEventsFrom(from);
    next = 0;
    levels.clear();
    for (const InputEvent& event : inputEventsFrom(0))
        if (event.kind == InputKind::tapeLevel) levels.push_back(event);
    setInputRecordPaused(true);
    restoreMachine(start);
    installSources();
    return true;
}

bool resumeReplay(std::string* problem) {
    if (!cursorValid || cursorAt != trueCycles || !inputRecording()) {
        if (problem) *problem = "the machine has moved since the replay left it";
        return false;
    }
    installSources();
    return true;
}

void deliverReplayInput() {
    deliverAtBoundary();
}

void endReplay() {
    if (!walking) return;
    walking = false;
    setReplayKeySource(nullptr);
    setAciTape(liveDeck);
    setTerminalSpeed(liveSpeed);
    setCpuResetPending(false);
    setInputRecordPaused(false);
    cursorValid = true;
    cursorAt = trueCycles;
}

std::optional<ReplayOutcome> replayFrom(const Snapshot& start, std::uint64_t target,
                                        std::string* problem) {
    const std::uint64_t from = start.processor.trueCycles;
    if (target < from) {
        if (problem) *problem = "the target lies before the snapshot";
        return std::nullopt;
    }
    if (!beginReplay(start, problem)) return std::nullopt;
    ReplayOutcome outcome{from, from, 0};
    while (trueCycles < target) {
        deliverAtBoundary();
        // An interrupt entry moves the boundary on: the instruction after it starts there.
        if (trueCycles >= target) break;
        cpuStep();
        ++outcome.instructions;
    }
    outcome.to = trueCycles;
    endReplay();
    return outcome;
}

std::optional<ReplayOutcome> goBackTo(std::uint64_t target, std::string* problem) {
    pauseEmulation();
    present = std::max(present, trueCycles);
    std::optional<ReplayOutcome> outcome;
    if (auto start = rewindEntryAtOrBefore(target))
        outcome = replayFrom(*start, target, problem);
    else if (problem)
        *problem = "no rewind entry at or before the target";
    resumeEmulation();
    return outcome;
}

std::string cutRecordedFuture() {
    const std::uint64_t now = trueCycles;
    cursorValid = false;
    cutInputRecordAfter(now);
    dropRewindAfter(now);
    present = now;
    return "The recorded future is cut off: new input at this point";
}

std::uint64_t inputRecordPresent() {
    return present;
}

} // namespace tesk
