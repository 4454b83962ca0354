// New input from the operator while the debugger has the machine back in time cuts off the
// recorded future first (replay/reverse.h), as the editors' debuggers do, and says so in one
// line. The places where input reaches the machine call cutFutureBeforeInput just before it
// does: the key queue's and the type-in queue's key presses (frontends/common) and the window's
// own commands that change the machine (a reset, a load, a dropped file). While live it is one
// atomic load and nothing else, so the input paths cost what they did.
//
// The line goes to the notice the front end sets (the window's caption); the console, which
// prints its own answers, calls cutFutureForNewInput itself.
//
// restartReverseRecording is for a jump no record can replay: it starts the record again.
#pragma once

#include <string>

namespace tesk {

// Where the cut's line goes; on the thread that calls cutFutureBeforeInput. Null: nowhere.
void setCutFutureNotice(void (*notice)(const std::string& line));

// Cuts the recorded future when the machine is back in time, and shows the line.
void cutFutureBeforeInput();

// A machine that jumped where the record cannot follow (a snapshot loaded, memory cleared by a
// hard reset): the record starts again here, when one runs. Call it once the rewind ring holds
// nothing newer than the machine (cut the future first while back in time).
void restartReverseRecording();

} // namespace tesk
