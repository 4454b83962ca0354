// The window's low-power main loop (--low-power): the main thread sleeps until it has work,
// instead of polling the window's events without pause.
//
// startLowPower, on the main thread once the window is open and before the emulation thread
// starts, opens the wake (frontends/common/wake.h) and sets the lower layers' hooks to it: a key
// the program takes or its keyboard set up (pia.h), a line handed over for the caption
// (messages.h), the machine stopping or running again under the debugger (debug/core.h), and a
// window update on another thread (screen_lock.h), which may have read SDL's X events there. The
// paste, the drop target, the type-in hand-over, the debug adapter's end and a quit request wake
// the loop themselves. Without a wake or an X connection to wait on, it stays off.
//
// waitForWork, called by the main loop after each pollInput (and by the prompt line between its
// rounds), returns at once while the option is off. Otherwise it returns once there may be work:
// events in SDL's queue or Xlib's, the X connection readable, a wake, or the time of the next
// timed job: the caption's message leaving it, the tape's status while a tape moves or records
// (every 50 ms), SDL's key repeat while a key other than a modifier is held (every millisecond,
// as close as the polling loop comes), and every 4 s SDL's own periodic work in its event pump.
// After a wake it always lets one more round run at once, so that what one round's events set
// going (a toggle the next round's steps act on) is done before it sleeps.
//
// What it leaves alone: without --low-power the main loop is exactly the polling loop.
#pragma once

namespace tesk {

void startLowPower();
bool lowPowerOn();
void waitForWork();

} // namespace tesk
