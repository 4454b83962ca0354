#include "snapshot/rewind.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <atomic>
#include <deque>
#include <vector>

namespace tesk {
namespace {

struct Entry {
    std::uint64_t cycles;
    std::vector<std::uint8_t> bytes;
};

// The entries and their byte count, under ringLock; nextDue belongs to whichever thread owns
// the processor (the emulation thread, or the main thread inside a pause).
SDL_mutex* ringLock = nullptr;
std::deque<Entry> ring;
std::size_t ringBytes = 0;
std::uint64_t nextDue = 0;
std::atomic<bool> running{false};

std::uint64_t secondAfter(std::uint64_t cycles) {
    return (cycles / realCyclesPerSecond + 1) * realCyclesPerSecond;
}

void lock() {
    if (ringLock) SDL_mutexP(ringLock);
}
void unlock() {
    if (ringLock) SDL_mutexV(ringLock);
}

void forgetAll() {
    lock();
    ring.clear();
    ringBytes = 0;
    unlock();
}

// Drops the entries at cycles or later; under the lock.
void dropFrom(std::uint64_t cycles) {
    while (!ring.empty() && ring.back().cycles >= cycles) {
        ringBytes -= ring.back().bytes.size();
        ring.pop_back();
    }
}

} // namespace

void rewindSliceEnd() {
    if (trueCycles < nextDue) return;
    Entry entry{trueCycles, encodeSnapshot(captureMachine(), SnapshotCompression::bestSpeed)};
    nextDue = secondAfter(trueCycles);
    lock();
    dropFrom(entry.cycles); // a machine put back in time replaces what lay ahead of it
    ringBytes += entry.bytes.size();
    ring.push_back(std::move(entry));
    while (ring.size() > rewindSeconds || (ringBytes > rewindByteLimit && ring.size() > 1)) {
        ringBytes -= ring.front().bytes.size();
        ring.pop_front();
    }
    unlock();
}

void startRewind() {
    if (running.load(std::memory_order_relaxed)) return;
    pauseEmulation();
    if (!ringLock) ringLock = SDL_CreateMutex();
    forgetAll();
    nextDue = secondAfter(trueCycles);
    running.store(true, std::memory_order_relaxed);
    setSliceEndHook(rewindSliceEnd);
    resumeEmulation();
}

void stopRewind() {
    if (!running.load(std::memory_order_relaxed)) return;
    pauseEmulation();
    setSliceEndHook(nullptr);
    running.store(false, std::memory_order_relaxed);
    forgetAll();
    resumeEmulation();
}

bool rewindRunning() {
    return running.load(std::memory_order_relaxed);
}

void clearRewind() {
    pauseEmulation();
    forgetAll();
    nextDue = secondAfter(trueCycles);
    resumeEmulation();
}

std::optional<RewindStep> rewindOneSecond() {
    if (!running.load(std::memory_order_relaxed)) return std::nullopt;
    pauseEmulation();
    const std::uint64_t now = trueCycles;
    std::optional<RewindStep> step;
    Snapshot snapshot;
    lock();
    for (auto entry = ring.rbegin(); entry != ring.rend(); ++entry) {
        if (entry->cycles + realCyclesPerSecond / 2 > now) continue; // too recent
        // The ring's own bytes always decode; a failure would leave the machine alone.
        if (!decodeSnapshot(entry->bytes.data(), entry->bytes.size(), "rewind", snapshot))
            step = RewindStep{now, entry->cycles};
        break;
    }
    if (step) dropFrom(step->to);
    unlock();
    if (step) {
        restoreMachine(snapshot);
        nextDue = secondAfter(trueCycles);
    }
    resumeEmulation();
    return step;
}

RewindFigures rewindFigures() {
    lock();
    RewindFigures figures{ring.size(), ringBytes, ring.empty() ? 0 : ring.front().cycles,
                          ring.empty() ? 0 : ring.back().cycles};
    unlock();
    return figures;
}

} // namespace tesk
