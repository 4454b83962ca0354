// The deck's keys in the window, and what the caption says about the tape.
//
//   F5  play or pause the loaded tape     F6  rewind it (it plays again from the next read)
//   F7  record to a new WAV file, asked for on the prompt line; F7 again stops the recording
//   F8  choose the tape file on the prompt line      F9  full speed on or off
//
// F7 and F8 plug the cassette card in when it is not yet (as --cassette does). While a tape
// plays the machine runs unpaced (setFullSpeed), so a load takes a moment; F9 holds full speed
// on as well. showTapeStatus, called from the main loop, keeps the caption's tape part
// ("tape NAME m:ss/m:ss playing", paused or recording) and its " - full speed" up to date, and
// sets the speed; with no tape, no recording and F9 never pressed it changes nothing at all.
// chooseTape is F8 once it has its answer, for a tape named another way (a file dropped on the
// window, drop.h): the card plugged in, the file loaded. A problem of F7, F8 or chooseTape is
// told as the dialogues tell theirs: a line on standard error, the caption, and the prompt line
// until Return or Escape (name_prompt.h). A recording that the deck stopped because its file
// could not be written shows its reason in the caption. Everything here runs on the main thread,
// never while the prompt line is open.
#pragma once

#include <SDL.h>

#include <string>

namespace tesk {

// Carries out key when it is one of the five; returns whether it was.
bool handleTapeKey(const SDL_keysym& key);
// Plugs the card in when it is not yet and loads path as the tape, or says why not, as F8 does.
void chooseTape(const std::string& path);
void showTapeStatus();

} // namespace tesk
