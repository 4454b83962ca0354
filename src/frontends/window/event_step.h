// The window-event step of the main loop: the operator's keyboard.
//
// pollInput takes the waiting events without blocking. The close event ends the program. A key
// pressed with either Control key (other modifiers do not matter) is one of fourteen commands
// when its letter is one of B C E F H L N P Q R S T V W; a command is carried out at once and
// pollInput returns, leaving the events behind it queued for the next call. Every other key press
// that carries a character below 0x80 (key symbol below 128, so not the keypad) is offered to the
// emulated keyboard once the program has configured KBDCR: lower-case letters are folded to upper
// case and codes from 0x60 up are dropped. A key offered while the program has not yet taken the
// one before waits in the key queue (key_queue.h), which each call steps and which Ctrl+R and
// Ctrl+H empty.
//
// Added to that: each call first lets the type-in queue (typein.h) press its next key and shows a
// long type-in's progress in the caption. A key press that types a character (Escape included)
// ends a type-in and is then handled as usual, and so do Ctrl+R and Ctrl+H; other commands and
// modifier keys alone leave it running. Shift+Insert pastes the X clipboard (or PRIMARY when
// nothing owns it) and the middle button PRIMARY (clipboard.h), both typed in through the queue
// and ignored while a type-in runs; Ctrl+Insert offers the screen's text as both selections.
// F2, F3 and F4 save, load and rewind snapshots (snapshot_keys.h).
// F5 to F9 are the tape deck's keys (tape_keys.h), which neither type nor end a type-in.
#pragma once

namespace tesk {

// Returns 0 when the program is to end (close event or Ctrl+Q), 1 otherwise.
int pollInput();

} // namespace tesk
