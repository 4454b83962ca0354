// The window's snapshot keys: F2 saves the machine to a file, F3 loads one, F4 steps back one
// second of emulated time (rewind.h).
//
// F2 takes the machine at the moment of the press, then asks for the file name on the prompt
// line ("Enter snapshot to save:"), as Ctrl+S asks, and writes it (snapshot_file.h: a temporary
// file, then a rename). F3 asks "Enter snapshot to load:", reads and checks the whole file and
// only then puts the machine back as it was saved; the rewind ring is emptied and a type-in
// under way ends. An empty answer or Escape does nothing. Success shows in the caption for four
// seconds ("Saved NAME", "Loaded NAME"). A failure shows in the caption, goes to standard error
// as one line ("Could not write NAME", "NAME is not a Tesk snapshot", "NAME was made by a newer
// Tesk", ...) and stays on the prompt line until Return or Escape. A line the restore adds (the
// snapshot's tape that no longer opens) follows "Loaded NAME" in the caption.
//
// F4 goes back to the newest second of the ring at least half a second old, or, pressed again
// within a few seconds, one more second back from the last press's point (rewindOneSecond), and
// runs on from there; the caption says to which second, or that there is nothing to go back to (an
// empty ring, or rewind turned off with --no-rewind). A type-in under way ends.
//
// loadSnapshotNamed is F3 once it has its answer, for a snapshot named another way (a file
// dropped on the window, drop.h): the same checks, restore, messages and emptied ring.
//
// All of it runs on the main thread, from pollInput, never while the prompt line is open.
#pragma once

#include <SDL.h>

#include <string>

namespace tesk {

// Handles F2, F3 and F4 (whatever the modifiers) and says so; any other key is left alone.
bool handleSnapshotKey(const SDL_keysym& key);

// Reads, checks and restores the snapshot at path, or reports why not, as F3 does.
void loadSnapshotNamed(const std::string& path);

} // namespace tesk
