// The screen lock: it serialises every drawing into the video surface, every update of the
// window and every change of video mode, on whichever thread they run.
//
// The thread holding it may take it again (a redraw nested in an open prompt does); it is free
// once released as often as taken. createScreenLock makes it, on the first reset of the terminal,
// before any other thread exists; lockScreen and unlockScreen do nothing while there is no lock.
//
// The first createScreenLock also registers stopBlinkAndDestroyDrawingLocks as exit work. It
// runs after the emulation thread has stopped (which was registered later, so runs first): it
// stops the blink thread, destroys the blink lock, then destroys the screen lock.
#pragma once

namespace tesk {

void createScreenLock();
void lockScreen();
void unlockScreen();

void stopBlinkAndDestroyDrawingLocks();

// Called by unlockScreen, after the release, on the thread that drew: a window update may have
// read the window system's events on that thread, and a main loop that sleeps until it has work
// must then look at them. Null, the default, calls nothing.
void setScreenUnlockHook(void (*unlocked)());

} // namespace tesk
