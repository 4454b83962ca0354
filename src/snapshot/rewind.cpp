#include "snapshot/rewind.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace tesk {
namespace {

// A compressed entry, made by the ring's thread from a copy.
struct Entry {
    std::uint64_t cycles = 0;
    std::uint32_t tick = 0; // when it was taken, on the wall clock
    std::vector<std::uint8_t> bytes;
};

// A copy slot: the emulation thread fills a free one (filling, outside the lock), hands it over
// (waiting), the ring's thread compresses it (compressing) and frees it once the entry is in the
// ring. A slot dropped while being compressed (a rewind, a load) is freed by the ring's thread
// when it is done with it. Waiting and compressing slots are entries of the ring as much as the
// compressed ones: they are restored from, counted and dropped with them.
enum class SlotUse { free, filling, waiting, compressing, dropped };
struct CopySlot {
    Snapshot machine;
    std::uint64_t cycles = 0;
    std::uint32_t tick = 0;
    std::uint64_t order = 0; // the order in which copies were taken
    SlotUse use = SlotUse::free;
};

// A copy counts as the size of its memory towards the byte limit. The ring's thread is woken
// once this many wait, or once a wall-clock second, not for every copy: waking a thread costs the
// emulation thread more than the copy itself.
constexpr std::size_t copySlots = 16;
constexpr std::size_t copyBatch = 8;
constexpr std::size_t copySize = 0x10000 + 1024;
constexpr std::uint32_t wallSecondMs = 1000;

// Everything below is under ringLock (signalled on ringSignal) but the copies' machines, which
// belong to whoever holds the slot (filling: the emulation thread; compressing: the ring's thread,
// which only reads it), and the schedule, which belongs to whichever thread owns the processor
// (the emulation thread, or the main thread inside a pause). The slots are allocated once, at
// the first start, on the main thread.
SDL_mutex* ringLock = nullptr;
SDL_cond* ringSignal = nullptr;
SDL_Thread* compressor = nullptr;
bool compressorStop = false;
std::unique_ptr<std::array<CopySlot, copySlots>> slots;
std::deque<Entry> ring;
std::size_t ringBytes = 0;  // of the compressed entries
std::size_t copiesHeld = 0; // waiting or compressing
std::uint64_t copiesTaken = 0;
std::atomic<bool> running{false};

struct Schedule {
    std::uint64_t nextDue = 0;    // the next whole emulated second
    std::uint32_t lastTick = 0;   // the wall-clock tick of the last entry
    std::uint64_t lastCycles = 0; // and its trueCycles
};
Schedule schedule;

// The main thread's run of F4 presses: where the last one went, and when.
struct PressRun {
    bool on = false;
    std::uint32_t tick = 0;
    std::uint64_t point = 0;
};
PressRun pressRun;

std::uint64_t secondAfter(std::uint64_t cycles) {
    return (cycles / realCyclesPerSecond + 1) * realCyclesPerSecond;
}

void restartSchedule() {
    schedule = {secondAfter(trueCycles), SDL_GetTicks(), trueCycles};
}

bool heldCopy(const CopySlot& slot) {
    return slot.use == SlotUse::waiting || slot.use == SlotUse::compressing;
}

std::size_t entryCount() {
    return ring.size() + copiesHeld;
}

std::size_t byteCount() {
    return ringBytes + copiesHeld * copySize;
}

void releaseCopy(CopySlot& slot) {
    if (!heldCopy(slot)) return;
    --copiesHeld;
    slot.use = slot.use == SlotUse::compressing ? SlotUse::dropped : SlotUse::free;
}

// Drops the compressed entries at cycles or later; under the lock.
void dropRingFrom(std::uint64_t cycles) {
    while (!ring.empty() && ring.back().cycles >= cycles) {
        ringBytes -= ring.back().bytes.size();
        ring.pop_back();
    }
}

// Drops every entry at cycles or later, copies included; under the lock.
void dropFrom(std::uint64_t cycles) {
    dropRingFrom(cycles);
    if (slots)
        for (CopySlot& slot : *slots)
            if (heldCopy(slot) && slot.cycles >= cycles) releaseCopy(slot);
}

void forgetAll() {
    dropFrom(0);
    pressRun.on = false;
}

// The oldest limits first: the entry count, then the bytes, keeping one.
void trim() {
    while (!ring.empty() &&
           (entryCount() > rewindSeconds || (byteCount() > rewindByteLimit && entryCount() > 1))) {
        ringBytes -= ring.front().bytes.size();
        ring.pop_front();
    }
}

CopySlot* oldestWaiting() {
    CopySlot* oldest = nullptr;
    for (CopySlot& slot : *slots)
        if (slot.use == SlotUse::waiting && (!oldest || slot.order < oldest->order)) oldest = &slot;
    return oldest;
}

// The ring's thread: compresses the oldest waiting copy outside the lock and puts its bytes in
// the ring, unless the copy was dropped meanwhile. Once a wall-clock second it asks the thread
// that runs the processor to look whether an entry is due, which a slice's end alone does not
// do often enough while a program prints at the terminal's pace.
int compressLoop(void*) {
    SDL_mutexP(ringLock);
    std::uint32_t nextAsk = SDL_GetTicks() + wallSecondMs;
    while (!compressorStop) {
        const std::uint32_t now = SDL_GetTicks();
        if (static_cast<std::int32_t>(nextAsk - now) <= 0) {
            requestSliceEndHook();
            nextAsk = now + wallSecondMs;
        }
        CopySlot* copy = oldestWaiting();
        if (!copy) {
            SDL_CondWaitTimeout(ringSignal, ringLock, nextAsk - now);
            continue;
        }
        copy->use = SlotUse::compressing;
        SDL_mutexV(ringLock);
        std::vector<std::uint8_t> bytes =
            encodeSnapshot(copy->machine, SnapshotCompression::bestSpeed);
        SDL_mutexP(ringLock);
        if (copy->use == SlotUse::compressing) {
            --copiesHeld;
            dropRingFrom(copy->cycles); // a machine put back in time replaces what lay ahead of it
            ringBytes += bytes.size();
            ring.push_back({copy->cycles, copy->tick, std::move(bytes)});
            trim();
        }
        copy->use = SlotUse::free;
    }
    SDL_mutexV(ringLock);
    return 0;
}

void stopCompressor() {
    if (!compressor) return;
    SDL_mutexP(ringLock);
    compressorStop = true;
    SDL_CondBroadcast(ringSignal);
    SDL_mutexV(ringLock);
    SDL_WaitThread(compressor, nullptr);
    compressor = nullptr;
    compressorStop = false;
}

// The newest entry that fits (a test of its cycles and its tick): a copy of it into snapshot,
// and its cycles; under the lock.
template <typename Fits>
std::optional<std::uint64_t> newestFitting(const Fits& fits, Snapshot& snapshot) {
    const CopySlot* bestCopy = nullptr;
    const Entry* bestEntry = nullptr;
    std::uint64_t best = 0;
    for (auto entry = ring.rbegin(); entry != ring.rend(); ++entry)
        if (fits(entry->cycles, entry->tick)) {
            bestEntry = &*entry;
            best = entry->cycles;
            break;
        }
    if (slots)
        for (const CopySlot& slot : *slots)
            if (heldCopy(slot) && fits(slot.cycles, slot.tick) &&
                (!(bestEntry || bestCopy) || slot.cycles > best)) {
                bestCopy = &slot;
                bestEntry = nullptr;
                best = slot.cycles;
            }
    if (bestCopy) {
        snapshot = bestCopy->machine;
        return best;
    }
    // The ring's own bytes always decode.
    if (bestEntry &&
        !decodeSnapshot(bestEntry->bytes.data(), bestEntry->bytes.size(), "rewind", snapshot))
        return best;
    return std::nullopt;
}

} // namespace

void rewindSliceEnd() {
    const std::uint32_t now = SDL_GetTicks();
    const bool emulatedSecond = trueCycles >= schedule.nextDue;
    const bool wallSecond =
        now - schedule.lastTick >= wallSecondMs && trueCycles != schedule.lastCycles;
    if (!emulatedSecond && !wallSecond) return;
    schedule = {secondAfter(trueCycles), now, trueCycles};
    if (!slots || !ringLock) return;
    CopySlot* copy = nullptr;
    SDL_mutexP(ringLock);
    for (CopySlot& slot : *slots)
        if (slot.use == SlotUse::free) {
            copy = &slot;
            copy->use = SlotUse::filling;
            break;
        }
    SDL_mutexV(ringLock);
    if (!copy) return; // every slot waits for the ring's thread: this second is skipped
    captureMachineInto(copy->machine);
    copy->cycles = trueCycles;
    copy->tick = now;
    SDL_mutexP(ringLock);
    copy->order = ++copiesTaken;
    copy->use = SlotUse::waiting;
    ++copiesHeld;
    trim();
    std::size_t waiting = 0;
    for (const CopySlot& slot : *slots)
        waiting += slot.use == SlotUse::waiting ? 1 : 0;
    if (waiting >= copyBatch) SDL_CondBroadcast(ringSignal);
    SDL_mutexV(ringLock);
}

void startRewind() {
    if (running.load(std::memory_order_relaxed)) return;
    static bool stopAtExit = false;
    if (!stopAtExit) {
        // Exit functions run in the reverse order of registration. Start-up starts the ring
        // before it registers the emulation thread's stop, so this one runs after that stop:
        // the thread has ended, the pause does nothing, and only the ring's own thread is left
        // to end. It is correct in the other order too, the pause then stopping the thread.
        std::atexit(stopRewind);
        stopAtExit = true;
    }
    if (!ringLock) ringLock = SDL_CreateMutex();
    if (!ringSignal) ringSignal = SDL_CreateCond();
    if (!ringLock || !ringSignal) return; // rewind stays off
    if (!slots) slots = std::make_unique<std::array<CopySlot, copySlots>>();
    pauseEmulation();
    SDL_mutexP(ringLock);
    forgetAll();
    SDL_mutexV(ringLock);
    compressor = SDL_CreateThread(compressLoop, nullptr); // without it, only the copies are kept
    restartSchedule();
    running.store(true, std::memory_order_relaxed);
    setSliceEndHook(rewindSliceEnd);
    resumeEmulation();
}

void stopRewind() {
    if (!running.load(std::memory_order_relaxed)) return;
    pauseEmulation();
    setSliceEndHook(nullptr);
    running.store(false, std::memory_order_relaxed);
    resumeEmulation();
    stopCompressor();
    SDL_mutexP(ringLock);
    forgetAll();
    SDL_mutexV(ringLock);
}

bool rewindRunning() {
    return running.load(std::memory_order_relaxed);
}

void clearRewind() {
    if (!running.load(std::memory_order_relaxed)) return;
    pauseEmulation();
    SDL_mutexP(ringLock);
    forgetAll();
    SDL_mutexV(ringLock);
    restartSchedule();
    resumeEmulation();
}

std::optional<RewindStep> rewindOneSecond() {
    if (!running.load(std::memory_order_relaxed)) return std::nullopt;
    pauseEmulation();
    const std::uint64_t now = trueCycles;
    const std::uint32_t tick = SDL_GetTicks();
    // In a run of presses, one more entry back from the last press's point; otherwise the
    // newest entry at least half a second old, in emulated time or on the wall clock (at the
    // terminal's pace half an emulated second may never pass).
    const bool inRun = pressRun.on && tick - pressRun.tick < rewindPressRunMs;
    const std::uint64_t point = pressRun.point;
    const auto fits = [&](std::uint64_t cycles, std::uint32_t taken) {
        if (inRun) return cycles < point;
        return cycles <= now &&
               (now - cycles >= realCyclesPerSecond / 2 || tick - taken >= wallSecondMs / 2);
    };
    std::optional<RewindStep> step;
    Snapshot snapshot;
    SDL_mutexP(ringLock);
    if (const auto to = newestFitting(fits, snapshot)) {
        step = RewindStep{now, *to};
        dropFrom(*to);
        pressRun = {true, tick, *to};
    }
    SDL_mutexV(ringLock);
    if (step) {
        restoreMachine(snapshot);
        restartSchedule();
    }
    resumeEmulation();
    return step;
}

RewindFigures rewindFigures() {
    if (!ringLock) return {};
    SDL_mutexP(ringLock);
    RewindFigures figures{entryCount(), copiesHeld, byteCount(), 0, 0};
    bool any = false;
    const auto note = [&](std::uint64_t cycles) {
        figures.oldestCycles = any ? std::min(figures.oldestCycles, cycles) : cycles;
        figures.newestCycles = any ? std::max(figures.newestCycles, cycles) : cycles;
        any = true;
    };
    for (const Entry& entry : ring)
        note(entry.cycles);
    if (slots)
        for (const CopySlot& slot : *slots)
            if (heldCopy(slot)) note(slot.cycles);
    SDL_mutexV(ringLock);
    return figures;
}

void dropRewindAfter(std::uint64_t cycles) {
    if (!ringLock) return;
    SDL_mutexP(ringLock);
    dropFrom(cycles + 1);
    pressRun.on = false;
    SDL_mutexV(ringLock);
}

std::vector<std::uint64_t> rewindEntryCycles() {
    std::vector<std::uint64_t> cycles;
    if (!ringLock) return cycles;
    SDL_mutexP(ringLock);
    for (const Entry& entry : ring)
        cycles.push_back(entry.cycles);
    if (slots)
        for (const CopySlot& slot : *slots)
            if (heldCopy(slot)) cycles.push_back(slot.cycles);
    SDL_mutexV(ringLock);
    std::sort(cycles.begin(), cycles.end());
    return cycles;
}

std::optional<Snapshot> rewindEntryAtOrBefore(std::uint64_t cycles) {
    if (!ringLock) return std::nullopt;
    Snapshot snapshot;
    SDL_mutexP(ringLock);
    const auto found = newestFitting(
        [&](std::uint64_t entry, std::uint32_t) { return entry <= cycles; }, snapshot);
    SDL_mutexV(ringLock);
    if (!found) return std::nullopt;
    return snapshot;
}

} // namespace tesk
