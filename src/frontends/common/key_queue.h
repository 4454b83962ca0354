// The operator's typed keys, held in order while the running program has not yet taken the one
// before, so that keys typed faster than the program reads them are not lost.
//
// The keyboard register holds one key. A key offered while the register is free (no key of ours
// waiting untaken) is pressed at once, exactly as before: KBD, then KBDCR. A key offered while
// the previous one waits joins a short queue of keyQueueLimit keys; keyQueueStep, called from the
// window's event loop, presses the next one once the program has taken the previous one (the
// PIA's keysTaken, the gate the type-in queue uses too) or once the latch is empty however it was
// emptied (keyLatchEmpty), and while KBDCR is configured and no prompt is open. A key offered to
// a full queue is dropped and counted; takeDroppedKeys hands the count over.
//
// Auto-repeat: a held key repeats as further presses with no release between them. Such a press
// is delivered when the register is free but never queued behind an untaken key, so that a held
// key cannot pile up behind a busy program. isRepeatPress tells the two apart from the press and
// release events the window sees.
//
// What it leaves alone: which keys count as typed characters and how they are folded (input.h);
// the type-in queue (typein.h). clearKeyQueue drops what waits (Ctrl+R, Ctrl+H). Main thread
// only.
#pragma once

#include "types.h"

#include <cstddef>
#include <cstdint>

namespace tesk {

inline constexpr std::size_t keyQueueLimit = 32;

// Presses c now when the register is free, queues it otherwise (a repeat is then dropped, as is
// any key once keyQueueLimit wait).
void offerKey(Byte c, bool repeat);

// Presses the next queued key once the program has taken the last one.
void keyQueueStep();
// What else holds the queue back while it returns non-zero: the window's prompt (it sets
// promptIsOpen), so that a queued key never goes into the prompt's answer. Nothing by default.
void setKeyQueueHold(int (*held)());

// Drops every queued key and stops waiting for the one pressed (a reset clears the register).
void clearKeyQueue();

// Keys waiting in the queue, the one in the register not counted.
std::size_t queuedKeys();

// Keys dropped by a full queue (repeats of a held key not counted) since they were last taken,
// handed over once the typing has stopped (no key offered for keyTypingPauseMs); 0 until then.
inline constexpr std::uint32_t keyTypingPauseMs = 500;
std::size_t takeDroppedKeys();

// Call with every key press: true when the key (its symbol) is already held down, that is, the
// press is an auto-repeat. noteKeyRelease with every release; forgetHeldKeys when releases may
// have been lost (a video mode change).
bool isRepeatPress(int keySymbol);
void noteKeyRelease(int keySymbol);
void forgetHeldKeys();

} // namespace tesk
