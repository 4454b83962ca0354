// The rewind ring: a snapshot of the machine for each second of the last two minutes, kept in
// memory, and a step back of about one second at a time.
//
// startRewind hangs a function on the processor's stop points (setSliceEndHook, emulation.h):
// at the end of every slice, and once a wall-clock second between two instructions
// (requestSliceEndHook, asked by the ring's own thread, since a slice lasts seconds while a
// program prints at the terminal's pace). It takes an entry when trueCycles has passed the next
// whole emulated second (realCyclesPerSecond cycles), or when a wall-clock second has gone since
// the last entry and the machine has moved: whichever comes first, so that at full speed there
// is one per emulated second and at the terminal's pace one per second the user saw.
//
// The emulation thread never allocates: it copies the machine into one of a fixed set of slots
// allocated at the first start (captureMachineInto, snapshot.h), or skips that second when
// every slot still waits for the ring's thread. That thread compresses the copies into snapshot
// files' bytes (fastest zlib level) and frees their slots. The ring holds at most rewindSeconds
// entries and rewindByteLimit bytes (a copy not yet compressed counts as its 64 KiB); the oldest
// goes first. stopRewind takes the function off, ends the thread and forgets every entry; it
// also runs at exit.
//
// rewindOneSecond, on the main thread, pauses the machine, restores an entry (the cassette card
// and its tape with it), forgets that entry and every newer one, and lets the machine run on from
// there. A press within rewindPressRunMs of the last successful one goes to the newest entry
// before that press's point, so presses in a row go back one second each, however little the
// machine ran in between; any other press goes to the newest entry at least half a second older
// than the machine now is, in emulated time or on the wall clock. clearRewind forgets everything,
// for a machine that has jumped elsewhere (a snapshot loaded from a file).
//
// The ring has a lock of its own, so rewindFigures, rewindEntryCycles and rewindEntryAtOrBefore
// may be called while the machine runs; the hook runs on the thread that runs the processor,
// the compression on the ring's thread, everything else on the main thread.
#pragma once

#include "snapshot/snapshot_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesk {

inline constexpr std::size_t rewindSeconds = 120;
inline constexpr std::size_t rewindByteLimit = 16u << 20;
inline constexpr std::uint32_t rewindPressRunMs = 3000; // presses closer than this go on back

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

// Forgets the entries taken after cycles (a machine back in time that takes new input).
void dropRewindAfter(std::uint64_t cycles);

// The trueCycles of every entry, oldest first.
std::vector<std::uint64_t> rewindEntryCycles();
// A copy of the newest entry taken at or before cycles; nothing when there is none. It leaves
// the ring and the machine alone (the replay, input_record.h, restores it).
std::optional<Snapshot> rewindEntryAtOrBefore(std::uint64_t cycles);

// The work of the stop-point function: takes an entry when one is due. For benchmarks and tests
// that run slices themselves.
void rewindSliceEnd();

} // namespace tesk
