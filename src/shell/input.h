// The window-event step of the main loop: the operator's keyboard.
//
// pollInput takes the waiting events without blocking. The close event ends the program. A key
// pressed with either Control key (other modifiers do not matter) is one of fourteen commands
// when its letter is one of B C E F H L N P Q R S T V W; a command is carried out at once and
// pollInput returns, leaving the events behind it queued for the next call. Every other key press
// that carries a character below 0x80 (key symbol below 128, so not the keypad) is offered to the
// emulated keyboard once the program has configured KBDCR: lower-case letters are folded to upper
// case and codes from 0x60 up are dropped; there is no key buffer.
#pragma once

namespace tesk {

// Returns 0 when the program is to end (close event or Ctrl+Q), 1 otherwise.
int pollInput();

} // namespace tesk
