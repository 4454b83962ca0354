// The cursor blink thread.
#pragma once

namespace tesk {

void startCursorBlink();
void stopCursorBlink();
void suspendCursorBlink();
void resumeCursorBlink();

void setBlinkCursor(int value);
int getBlinkCursor();

} // namespace tesk
