// One request to end the program, shared by every front end: a termination signal (SIGTERM, or
// SIGINT from the terminal Tesk was started from), the debugger console's quit or the end of its
// input, and a headless run's stopHeadlessRun all set it; the window's main loop, the headless
// runner and the debug adapter look at it and end as their own way of quitting does (the window
// as Ctrl+Q, a headless run with its status for a signal).
//
// catchTerminationSignals installs the handler once, before anything else starts: it only sets
// the flag, so a signal that lands while SDL holds a lock cannot deadlock, and SDL, finding a
// handler in place, installs none of its own. The console later takes SIGINT over for its own
// Ctrl+C, which stops the running machine instead.
#pragma once

namespace tesk {

void catchTerminationSignals();

// Safe in a signal handler. Release: what the requester did before is seen by whoever acts on it.
void requestQuit();
bool quitRequested();
// A headless run that ended on the request has taken it; the next run starts afresh.
void clearQuitRequest();

} // namespace tesk
