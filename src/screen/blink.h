// The cursor blink thread: while blinkCursor is on it draws the cursor glyph in the cursor cell,
// waits 500 ms, clears the cell, waits 500 ms, and so on, always under the screen lock.
//
// Code that repaints the screen or opens a prompt brackets its drawing with suspendCursorBlink
// and resumeCursorBlink; a suspended thread draws nothing, keeps its phase and sleeps until it is
// resumed, then goes on at once. Suspensions are not counted: one resume ends any number of them.
//
// startCursorBlink and stopCursorBlink run on the main thread (start-up, the blink key, exit
// work); a second start while the thread runs does nothing. A stop ends the thread only where it
// holds no lock: before a pass or during its wait, which it cuts short. The blink lock, which
// guards only the suspension flag, is created by the first start and lives until
// stopBlinkAndDestroyBlinkLock, which stops the thread first; it is part of the exit work
// (screen_lock.h) after every other thread has stopped, so no thread can ever use a destroyed
// lock.
#pragma once

namespace tesk {

void startCursorBlink();
void stopCursorBlink();
void suspendCursorBlink();
void resumeCursorBlink();
void stopBlinkAndDestroyBlinkLock();

void setBlinkCursor(int value);
int getBlinkCursor();

} // namespace tesk
