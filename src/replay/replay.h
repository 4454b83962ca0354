// Going back: a snapshot and the input record (input_record.h) give the machine at any later
// instruction again, the same instruction for instruction.
//
// A point in the machine's past is a trueCycles value (cpu.h) at an instruction boundary: every
// instruction takes at least two cycles, so the count names one boundary, and the instruction
// that starts there. replayFrom restores a snapshot and runs the processor forward to the first
// boundary at or after the target, delivering the recorded input where it came the first time:
// keys at the program's read that first saw them, tape levels at the card's reads, outside
// writes and interrupt, NMI and reset entries at their boundaries. It runs the processor itself,
// instruction by instruction, without the debugger's runner, so breakpoints, watchpoints and the
// debugger's history see nothing of the way; the terminal shows what the program prints on the
// way at once (no pacing), the tape deck neither plays nor records meanwhile (it stands at its
// restored position and follows the processor's time on from there), the rewind ring takes no
// entry, and the record itself is left as it was.
//
// How a front end drives it, on the main thread:
//   - goBackTo(target): pauses the machine, restores the newest rewind entry at or before the
//     target (rewind.h), replays to the target and resumes (the machine stays held if the
//     debugger holds it). Then tell the debugger that the machine was replaced
//     (debugMachineReplaced in debug/core.h), so its history and call record start again.
//   - While back in time, a continue replays again to any later point with goBackTo (or
//     replayFrom), up to inputRecordPresent, where the machine is live again.
//   - New input while back in time (a key, a write, a load) cuts off the recorded future first:
//     cutRecordedFuture drops the record's events and the rewind entries after the machine's
//     present, and says so in one line for the front end to show.
// The record must reach back to the snapshot (inputRecordReach), or the replay refuses.
#pragma once

#include "snapshot/snapshot_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tesk {

struct ReplayOutcome {
    std::uint64_t from = 0;         // the snapshot's trueCycles
    std::uint64_t to = 0;           // where the machine now stands
    std::uint64_t instructions = 0; // run on the way
};

// The caller owns the machine (paused, held, or no thread running). Nothing happens, and the
// reason comes back, when the target lies before the snapshot or the record does not reach it.
std::optional<ReplayOutcome> replayFrom(const Snapshot& start, std::uint64_t target,
                                        std::string* problem = nullptr);

// A replay that its caller walks one instruction at a time, testing each (the reverse commands,
// reverse.h). beginReplay restores start and puts the replay's sources in place of the live
// ones (keys, the tape's level, the terminal's pace, the recorder paused); then, for each
// instruction, deliverReplayInput (the writes and entries the record holds for this boundary:
// an entry moves PC and trueCycles) and cpuStep; endReplay puts the live sources back.
// resumeReplay goes on from where the last replay left the machine, and refuses when the
// machine has moved since (or the future was cut). The caller owns the machine throughout.
bool beginReplay(const Snapshot& start, std::string* problem = nullptr);
bool resumeReplay(std::string* problem = nullptr);
void deliverReplayInput();
void endReplay();

// The whole step back, as above; on the main thread, while the machine runs or is held.
std::optional<ReplayOutcome> goBackTo(std::uint64_t target, std::string* problem = nullptr);

// Drops the recorded input and the rewind entries after the machine's present trueCycles;
// returns the line to show. The caller owns the machine.
std::string cutRecordedFuture();

// The newest point the record knows: the trueCycles of the machine when it was last live, kept
// by goBackTo before it went back (0 before any).
std::uint64_t inputRecordPresent();

} // namespace tesk
