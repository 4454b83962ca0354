#include "snapshot/rewind.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace tesk {
namespace {

// An entry is taken raw on the emulation thread and compressed later by the ring's own thread,
// so that the emulation thread only copies the machine; raw is dropped once bytes holds it.
struct Entry {
    std::uint64_t cycles = 0;
    std::shared_ptr<const Snapshot> raw;
    std::vector<std::uint8_t> bytes;
};

// A raw entry counts as the size of its memory towards the byte limit. When this many wait for
// the compressor, the emulation thread compresses its new entry itself, so none is ever lost.
// The compressor is woken once this many wait, not for every one: waking a thread costs the
// emulation thread more than the copy itself.
constexpr std::size_t rawEntrySize = 0x10000 + 1024;
constexpr std::size_t rawEntryLimit = 16;
constexpr std::size_t rawEntryBatch = 8;

// The entries, their bytes and the compressor's state, under ringLock (signalled on ringSignal);
// nextDue belongs to whichever thread owns the processor (the emulation thread, or the main
// thread inside a pause).
SDL_mutex* ringLock = nullptr;
SDL_cond* ringSignal = nullptr;
SDL_Thread* compressor = nullptr;
bool compressorStop = false;
std::deque<Entry> ring;
std::size_t ringBytes = 0;
std::size_t rawEntries = 0;
std::uint64_t nextDue = 0;
std::atomic<bool> running{false};

std::uint64_t secondAfter(std::uint64_t cycles) {
    return (cycles / realCyclesPerSecond + 1) * realCyclesPerSecond;
}

std::size_t sizeOf(const Entry& entry) {
    return entry.raw ? rawEntrySize : entry.bytes.size();
}

void add(Entry entry) {
    ringBytes += sizeOf(entry);
    if (entry.raw) ++rawEntries;
    ring.push_back(std::move(entry));
}

void removeFront() {
    ringBytes -= sizeOf(ring.front());
    if (ring.front().raw) --rawEntries;
    ring.pop_front();
}

void removeBack() {
    ringBytes -= sizeOf(ring.back());
    if (ring.back().raw) --rawEntries;
    ring.pop_back();
}

// Drops the entries at cycles or later; under the lock.
void dropFrom(std::uint64_t cycles) {
    while (!ring.empty() && ring.back().cycles >= cycles)
        removeBack();
}

void forgetAll() {
    while (!ring.empty())
        removeBack();
}

// The ring's thread: compresses the oldest raw entry, outside the lock, and puts the bytes in its
// place unless the entry went meanwhile (a rewind, a load).
int compressLoop(void*) {
    SDL_mutexP(ringLock);
    for (;;) {
        while (!compressorStop && rawEntries == 0)
            SDL_CondWait(ringSignal, ringLock); // a batch wakes it; then it compresses them all
        if (compressorStop) break;
        std::shared_ptr<const Snapshot> raw;
        for (const Entry& entry : ring)
            if (entry.raw) {
                raw = entry.raw;
                break;
            }
        SDL_mutexV(ringLock);
        std::vector<std::uint8_t> bytes = encodeSnapshot(*raw, SnapshotCompression::bestSpeed);
        SDL_mutexP(ringLock);
        for (Entry& entry : ring)
            if (entry.raw == raw) {
                ringBytes -= rawEntrySize;
                --rawEntries;
                entry.raw.reset();
                entry.bytes = std::move(bytes);
                ringBytes += entry.bytes.size();
                break;
            }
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

} // namespace

void rewindSliceEnd() {
    if (trueCycles < nextDue) return;
    Entry entry;
    entry.cycles = trueCycles;
    entry.raw = std::make_shared<const Snapshot>(captureMachine());
    nextDue = secondAfter(trueCycles);
    SDL_mutexP(ringLock);
    const bool compressHere = !compressor || rawEntries >= rawEntryLimit;
    SDL_mutexV(ringLock);
    if (compressHere) {
        entry.bytes = encodeSnapshot(*entry.raw, SnapshotCompression::bestSpeed);
        entry.raw.reset();
    }
    SDL_mutexP(ringLock);
    dropFrom(entry.cycles); // a machine put back in time replaces what lay ahead of it
    add(std::move(entry));
    while (ring.size() > rewindSeconds || (ringBytes > rewindByteLimit && ring.size() > 1))
        removeFront();
    if (rawEntries >= rawEntryBatch) SDL_CondBroadcast(ringSignal);
    SDL_mutexV(ringLock);
}

void startRewind() {
    if (running.load(std::memory_order_relaxed)) return;
    static bool stopAtExit = false;
    if (!stopAtExit) {
        // Registered after the emulation thread's stop, so it runs before it.
        std::atexit(stopRewind);
        stopAtExit = true;
    }
    if (!ringLock) ringLock = SDL_CreateMutex();
    if (!ringSignal) ringSignal = SDL_CreateCond();
    if (!ringLock || !ringSignal) return; // rewind stays off
    pauseEmulation();
    SDL_mutexP(ringLock);
    forgetAll();
    SDL_mutexV(ringLock);
    compressor = SDL_CreateThread(compressLoop, nullptr); // without it, entries compress at once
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
    nextDue = secondAfter(trueCycles);
    resumeEmulation();
}

std::optional<RewindStep> rewindOneSecond() {
    if (!running.load(std::memory_order_relaxed)) return std::nullopt;
    pauseEmulation();
    const std::uint64_t now = trueCycles;
    std::optional<RewindStep> step;
    Snapshot snapshot;
    SDL_mutexP(ringLock);
    for (auto entry = ring.rbegin(); entry != ring.rend(); ++entry) {
        if (entry->cycles + realCyclesPerSecond / 2 > now) continue; // too recent
        if (entry->raw) {
            snapshot = *entry->raw;
            step = RewindStep{now, entry->cycles};
        } else if (!decodeSnapshot(entry->bytes.data(), entry->bytes.size(), "rewind", snapshot)) {
            step = RewindStep{now, entry->cycles}; // the ring's own bytes always decode
        }
        break;
    }
    if (step) dropFrom(step->to);
    SDL_mutexV(ringLock);
    if (step) {
        restoreMachine(snapshot);
        nextDue = secondAfter(trueCycles);
    }
    resumeEmulation();
    return step;
}

RewindFigures rewindFigures() {
    if (!ringLock) return {};
    SDL_mutexP(ringLock);
    const RewindFigures figures{ring.size(), rawEntries, ringBytes,
                                ring.empty() ? 0 : ring.front().cycles,
                                ring.empty() ? 0 : ring.back().cycles};
    SDL_mutexV(ringLock);
    return figures;
}

} // namespace tesk
