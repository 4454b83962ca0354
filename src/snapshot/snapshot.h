// Taking the whole machine into a Snapshot and putting it back, between two instructions.
//
// captureMachine and restoreMachine work on the machine as it stands; the caller must own it:
// the emulation thread between two slices, any thread while no emulation thread runs, or the
// main thread inside pauseEmulation/resumeEmulation. takeSnapshot and restoreSnapshot do the
// pause themselves (nothing when no thread runs), so the main thread can call them at any time
// except while the prompt line is open: the prompt holds the screen lock, which the emulation
// thread may be waiting for, and a pause would then wait for ever.
//
// A restore puts back the registers, the pending interrupt and reset requests, both cycle
// counts, all 64 KiB (ROM page included, straight into the array: no protection and no PIA
// register sees it), the PIA, the terminal (then redrawn) and the two memory protections. It
// does not touch the count of keys taken (keysTaken, a process-wide progress count), the window,
// the settings that tesk.cfg keeps beside the protections, nor anything being typed in.
//
// The cassette card comes back as it was: a snapshot taken with the card plugged in plugs it in
// with its ROM and flip-flop, connects the deck and puts the tape back where it stood
// (media/tape_deck.h); one taken without the card unplugs it, empties the deck and ends a
// recording, so that 0xC000-0xC1FF is the memory that was saved. A tape whose file no longer
// opens leaves the deck empty and the rest of the machine restored, and one line says so
// (reportLine, messages.h: standard error, and the window's caption).
//
// saveSnapshot takes and writes a file; loadSnapshot reads and checks the whole file first and
// restores only when all of it is good, so a bad file leaves the machine as it was.
#pragma once

#include "snapshot/snapshot_file.h"

#include <optional>
#include <string>

namespace tesk {

Snapshot captureMachine();
// The same into a snapshot the caller keeps, reusing its storage, without the metadata: no
// allocation once it has held a machine (the rewind ring's copies on the emulation thread).
void captureMachineInto(Snapshot& snapshot);
void restoreMachine(const Snapshot& snapshot);

Snapshot takeSnapshot();
void restoreSnapshot(const Snapshot& snapshot);

std::optional<SnapshotError> saveSnapshot(const std::string& path);
std::optional<SnapshotError> loadSnapshot(const std::string& path);

} // namespace tesk
