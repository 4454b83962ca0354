// The X selections for Tesk: pasting CLIPBOARD or PRIMARY as typed text, and offering the
// screen's text as both.
//
// The module opens an X connection of its own (from DISPLAY), apart from SDL's, on first use,
// and does its X work on a thread of its own, so SDL's events and the screen lock are never
// touched and the window never waits for another program. Only while SDL's video runs on its X
// driver is there an X display to use; otherwise (SDL's dummy driver, another video driver, video
// not started, no DISPLAY, or a DISPLAY that cannot be opened) every request does nothing, quietly.
// Until the first request the module starts no thread and adds no exit work; the window's
// start-up makes one at once, acceptDrops.
//
// requestPaste starts a request and returns at once; takePastedText hands over the text once,
// when it has arrived. An owner that does not answer within about a second, or a selection that
// cannot arrive whole, gives nothing (the latter with one line on standard error): a selection is
// taken whole, delivered at once or incrementally (INCR), up to typeInLimit bytes. offerText
// makes Tesk the owner of CLIPBOARD and PRIMARY with the given text, answering TARGETS,
// UTF8_STRING, STRING and TEXT until another program takes the selection or Tesk exits.
// acceptDrops makes the same connection the window's drop target (drop_target.h), and
// takeDroppedFiles hands over what was dropped. The functions are for the main thread.
#pragma once

#include <string>
#include <vector>

namespace tesk {

enum class PasteSource {
    clipboardThenPrimary, // CLIPBOARD, or PRIMARY when nothing owns CLIPBOARD (Shift+Insert)
    primary,              // PRIMARY only (the middle mouse button)
};

// Starts a paste and returns at once; does nothing while one is still under way.
void requestPaste(PasteSource source);

// 1 and the text, once, when a requested paste has arrived; 0 otherwise.
int takePastedText(std::string& text);

// 1 from requestPaste until its text has been taken or the paste has given nothing.
int pasteUnderWay();

// Owns CLIPBOARD and PRIMARY with text (Ctrl+Insert).
void offerText(std::string text);

// Makes the window a target for files dropped on it (drop_target.h), on this module's
// connection and thread; the files arrive through takeDroppedFiles. Does nothing without an X
// display, as the other requests.
void acceptDrops();

// 1 and the paths of the files dropped since the last call, oldest first; 0 when there are none.
int takeDroppedFiles(std::vector<std::string>& paths);

// Ends the module's thread and closes its connection, which gives up an offer; registered as exit
// work on first use. The module is then as at start-up, and the next request starts it again.
void stopClipboard();

} // namespace tesk
