/*
 * Keeps a ring of input events stamped with trueCycles, filled by callbacks installed in the
 * keyboard, tape, memory and interrupt code, and hands copies of it to a replay. The callbacks
 * that record check that recording is on and not paused, then append through add, which drops the
 * oldest event when the ring is full. The key source is called even while paused, because a replay
 * pauses the recorder and feeds its keys through that source. The ring's indexes have no lock, so
 * queries and cuts rely on the caller owning the machine.
 */
#include "replay/input_record.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"

#include <atomic>
#include <memory>

namespace tesk {
namespace {

// The ring and its state belong to the machine's owner (input_record.h); only the two flags are
// read across threads.
std::unique_ptr<InputEvent[]> ring;
std::size_t first = 0; // the oldest event's index
std::size_t count = 0;
std::uint64_t reach = 0;
bool lastLevel = false; // the tape level last recorded
std::atomic<bool> recording{false};
std::atomic<bool> paused{false};
std::atomic<void (*)()> keySource{nullptr};

bool taking() {
    return recording.load(std::memory_order_relaxed) && !paused.load(std::memory_order_relaxed);
}

// The true cycles of an interrupt entry (cpu.h).
constexpr std::uint64_t entryCycles = 7;

void add(InputKind kind, Byte value, Address address, std::uint64_t cycles = trueCycles) {
    const InputEvent event{cycles, kind, value, address};
    if (count == inputRecordCapacity) {
        reach = ring[first].cycles; // every event after this one is still held
        first = (first + 1) % inputRecordCapacity;
        --count;
    }
    // The index wraps: with first at 524287 and count 2, the event goes to slot 1.
    ring[(first + count) % inputRecordCapacity] = event;
    ++count;
}

void keySeen(Byte c) {
    if (taking()) add(InputKind::key, c, 0);
}

void levelRead(bool high) {
    // While paused, lastLevel stays as it was too, so a replay's tape reads don't disturb the
    // comparison for the next live read.
    if (!taking() || high == lastLevel) return;
    lastLevel = high;
    add(InputKind::tapeLevel, high ? 1 : 0, 0);
}

void outsideWrite(Address address, Byte value, bool raw) {
    if (taking()) add(raw ? InputKind::rawWrite : InputKind::write, value, address);
}

void served(int mask) {
    if (!taking()) return;
    const auto pending = static_cast<Address>((irqPending ? 1 : 0) | (nmiPending ? 2 : 0));
    // Told after the entries, which moved trueCycles: the boundary they were made at is before.
    const std::uint64_t entries = ((mask & static_cast<int>(Served::irq)) ? 1 : 0) +
                                  ((mask & static_cast<int>(Served::nmi)) ? 1 : 0);
    // With both IRQ and NMI in the mask, a call at trueCycles 1014 is recorded at 1000. A reset in
    // the mask subtracts nothing.
    add(InputKind::served, static_cast<Byte>(mask), pending, trueCycles - entries * entryCycles);
}

void beforeKeyRead() {
    // One load serves both the test and the call, so a source cleared in between can't lead to a
    // call through null.
    if (auto* source = keySource.load(std::memory_order_relaxed)) source();
}

constexpr PiaInputHooks piaHooks{beforeKeyRead, keySeen};

} // namespace

void startInputRecord() {
    if (recording.load(std::memory_order_relaxed)) return;
    if (!ring) ring = std::make_unique<InputEvent[]>(inputRecordCapacity);
    first = 0;
    count = 0;
    reach = trueCycles;
    lastLevel = false;
    paused.store(false, std::memory_order_relaxed);
    recording.store(true, std::memory_order_relaxed);
    // The hooks go in last, when the ring exists and its indexes are reset, since add writes to
    // the ring without testing it.
    setPiaInputHooks(&piaHooks);
    setAciInputWatcher(levelRead);
    setOutsideWriteWatcher(outsideWrite);
    setServedWatcher(served);
}

void stopInputRecord() {
    if (!recording.load(std::memory_order_relaxed)) return;
    pauseEmulation();
    setPiaInputHooks(nullptr);
    setAciInputWatcher(nullptr);
    setOutsideWriteWatcher(nullptr);
    setServedWatcher(nullptr);
    recording.store(false, std::memory_order_relaxed);
    // This forgets the events but keeps the ring's memory for the next start.
    count = 0;
    resumeEmulation();
}

bool inputRecording() {
    return recording.load(std::memory_order_relaxed);
}

void setReplayKeySource(void (*source)()) {
    keySource.store(source, std::memory_order_relaxed);
}

void setInputRecordPaused(bool on) {
    paused.store(on, std::memory_order_relaxed);
}

std::uint64_t inputRecordReach() {
    return reach;
}

std::vector<InputEvent> inputEventsFrom(std::uint64_t from) {
    std::vector<InputEvent> events;
    for (std::size_t i = 0; i < count; ++i) {
        const InputEvent& event = ring[(first + i) % inputRecordCapacity];
        if (event.cycles >= from) events.push_back(event);
    }
    return events;
}

void cutInputRecordAfter(std::uint64_t cycles) {
    // Events exactly at cycles stay: cutting 100, 200, 200, 300 at 200 drops only the last.
    // Without restoring lastLevel afterwards, levelRead could miss the first change after the cut.
    while (count > 0 && ring[(first + count - 1) % inputRecordCapacity].cycles > cycles)
        --count;
    // The level as of the cut: the last change still held, or low before any.
    lastLevel = false;
    // i stays one above the position examined, so the unsigned counter ends at 0 without wrapping.
    for (std::size_t i = count; i > 0; --i) {
        const InputEvent& event = ring[(first + i - 1) % inputRecordCapacity];
        if (event.kind == InputKind::tapeLevel) {
            lastLevel = event.value != 0;
            break;
        }
    }
}

InputRecordFigures inputRecordFigures() {
    return {count, ring ? inputRecordCapacity * inputEventBytes : 0, reach};
}

} // namespace tesk
