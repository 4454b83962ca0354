// The X selections for Tesk: pasting CLIPBOARD or PRIMARY as typed text, and offering the
// screen's text as both.
//
// The module opens an X connection of its own (from DISPLAY), apart from SDL's, on first use,
// and does its X work on a thread of its own, so SDL's events and the screen lock are never
// touched and the window never waits for another program. Without an X display (SDL's dummy
// driver, another video driver, no DISPLAY) every request does nothing.
//
// requestPaste starts a request and returns at once; takePastedText hands over the text once,
// when it has arrived. An owner that does not answer within about a second, or a selection that
// cannot arrive whole, gives nothing (the latter with one line on standard error). offerText
// makes Tesk the owner of CLIPBOARD and PRIMARY with the given text, answering TARGETS,
// UTF8_STRING, STRING and TEXT until another program takes the selection or Tesk exits.
#pragma once

#include <string>

namespace tesk {

enum class PasteSource {
    clipboardThenPrimary, // CLIPBOARD, or PRIMARY when nothing owns CLIPBOARD (Shift+Insert)
    primary,              // PRIMARY only (the middle mouse button)
};

// Starts a paste; does nothing while one is still under way.
void requestPaste(PasteSource source);

// 1 and the text, once, when a requested paste has arrived; 0 otherwise.
int takePastedText(std::string& text);

// 1 while a paste request is under way.
int pasteUnderWay();

// Owns CLIPBOARD and PRIMARY with text (Ctrl+Insert).
void offerText(std::string text);

// Ends the module's thread and closes its connection; registered as exit work on first use.
void stopClipboard();

} // namespace tesk
