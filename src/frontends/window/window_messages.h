// The operator's messages (messages.h) shown in the window's caption, after its parts, as
// " - MESSAGE" for the time each was given; then the caption is as it was without them.
//
// startWindowMessages, on the main thread once the window is open, turns the hand-over on and
// has the prompt line (prompt.h) keep the caption going while it is open. showWindowMessages,
// called from the main loop before the caption is refreshed, puts what was handed over since
// its last call into the caption; lines that came together are shown together, joined by "; ",
// for the longest of their times. Standard error is left to messages.h: nothing here writes.
#pragma once

namespace tesk {

void startWindowMessages();
void showWindowMessages();

} // namespace tesk
