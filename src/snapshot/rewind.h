// The rewind ring: a snapshot of the machine for each emulated second of the last two minutes,
// kept in memory, and a step back of about one second at a time.
//
// startRewind hangs a function on the end of every slice (setSliceEndHook, emulation.h): once
// trueCycles has passed the next whole emulated second (realCyclesPerSecond cycles), it copies
// the machine and keeps the copy. A thread of the ring's own compresses the copies into snapshot
// files' bytes (fastest zlib level), a batch at a time, so the emulation thread pays only for
// the copy; should that thread fall behind, the emulation thread compresses its entry itself.
// The ring holds at most rewindSeconds entries and rewindByteLimit bytes (a copy not yet
// compressed counts as its 64 KiB); the oldest goes first. stopRewind takes the function off,
// ends the thread and forgets every entry; it also runs at exit.
//
// rewindOneSecond, on the main thread, pauses the machine, restores the newest entry at least
// half a second older than the machine now is (the cassette card and its tape with it), forgets
// that entry and every newer one, and lets the machine run on from there; so presses in a row go
// back one second each. clearRewind forgets everything, for a machine that has jumped elsewhere (a
// snapshot loaded from a file).
//
// The ring has a lock of its own, so rewindFigures may be read while the machine runs; the hook
// runs on the emulation thread, the compression on the ring's thread, everything else on the
// main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tesk {

inline constexpr std::size_t rewindSeconds = 120;
inline constexpr std::size_t rewindByteLimit = 16u << 20;

void startRewind();
void stopRewind();
bool rewindRunning();
void clearRewind();

// Where a step back went from and to, in trueCycles; nothing when the ring held no entry old
// enough (or rewind is off) and the machine was left alone.
struct RewindStep {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};
std::optional<RewindStep> rewindOneSecond();

struct RewindFigures {
    std::size_t entries = 0;
    std::size_t uncompressed = 0; // entries the ring's thread has not compressed yet
    std::size_t bytes = 0;
    std::uint64_t oldestCycles = 0;
    std::uint64_t newestCycles = 0;
};
RewindFigures rewindFigures();

// The work of the slice-end function: takes an entry when one is due. For benchmarks and tests
// that run slices themselves.
void rewindSliceEnd();

} // namespace tesk
