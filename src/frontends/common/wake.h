// Waking a main loop that sleeps until it has work (the window's --low-power), instead of asking
// again and again whether there is any.
//
// openWake, on the main thread before it first waits, makes the wake descriptor (an eventfd)
// that the loop polls beside its other sources (wakeDescriptor). wakeMainLoop, from any thread
// and from a signal handler, makes the descriptor readable: a thread that gives the main loop
// work (a key taken, a line for the caption, text handed over, a quit request) calls it once the
// work is in place. Wakes that come while the loop is busy cost one atomic exchange each and are
// taken together. takeWake, on the main thread, reports whether a wake came since the last take
// and clears it; the loop takes one before each check for work, so a wake that comes after the
// check is kept for its next wait.
//
// Until openWake nothing is opened and wakeMainLoop only loads one atomic, so the lower layers'
// hooks and the calls in frontends/common cost nothing to a loop that polls.
#pragma once

namespace tesk {

// False when no descriptor could be made (the loop then has nothing to wait on).
bool openWake();
// The descriptor to poll for reading; -1 before openWake.
int wakeDescriptor();

void wakeMainLoop();
bool takeWake();

} // namespace tesk
