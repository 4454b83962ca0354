// Running backwards in the debugger: the reverse commands and the way forward again, over the
// rewind ring (snapshot/rewind.h), the input record (input_record.h) and its replay (replay.h).
//
// Recording. startReverseRecording starts the input record (and the rewind ring when it is not
// running) and keeps a copy of the machine as it stands, so that going back reaches the record's
// very start before the ring's first entry. A front end calls it when a debugger session
// starts (attached, machine stopped or running); stopReverseRecording when it ends. Cost: the
// record's ring, 6 MiB allocated at the start (input_record.h), one machine copy (about 70 KiB)
// for the start and one for the present while back in time, and during a search one emulated
// second's list of instruction boundaries (16 bytes an instruction, about 5 MiB). With no
// debugger session nothing of this runs.
//
// Going back. Each reverse command needs a machine stopped in the debugger (machineStopped).
// It finds its target by re-running the machine from the rewind entries before now with the
// recorded input, one instruction at a time, without the debugger's runner (no breakpoint or
// watchpoint fires on the way, and none counts a hit); then it restores the nearest entry at or
// before the target and re-runs to it, and tells the debug core that the machine was replaced
// (its history and call record start again there). The outcome's stop is what the front end
// announces: a step for reverseStep, reverseNext and reverseFinish; the breakpoint or watchpoint
// hit for reverseContinue, or a step at the record's start when there was none. Going back
// reaches as far as the rewind ring does (two minutes) and no further than the record's start.
// Call depth is counted by JSR, BRK and interrupt entries against RTS and RTI; a routine that
// leaves by another way (PLA PLA JMP) makes the count wrong from there.
//
// Back in time. While isBackInTime, the run commands go through forwardContinue, forwardStep,
// forwardNext and forwardFinish: they re-run from where the machine stands with the recorded
// input, stopping at breakpoints and watchpoints (a hit rule counts as always; a temporary
// breakpoint goes at its stop) and at the step's end, up to the present, where the machine is
// put back exactly as it was (the record's own check: a re-run that comes out different says
// so in the outcome's note) and is live again; a continue then runs on live through the core.
// Live, each of them is the core's own command. They run on the caller's thread and return
// when the machine stands again. New input while back in time (a key, a write, a load, a run
// command of the core's own) first calls cutFutureForNewInput, which makes the present here and
// returns the line to show.
//
// Everything here runs on a front end's thread, never on the emulation thread; it pauses the
// emulation thread for the time it works. Two front-end threads (the console's and the window's)
// may call: the calls take one lock, so one waits for the other. isBackInTime takes no lock: one
// atomic load, for the input paths that test it on every key.
#pragma once

#include "debug/core.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tesk {

void startReverseRecording();
void stopReverseRecording();
bool reverseRecording();

struct ReverseOutcome {
    StopEvent stop;             // what to announce (serial 0: it is not one of the core's stops)
    std::uint64_t rerun = 0;    // instructions re-run, search and landing together
    bool live = false;          // the machine stands at the present again
    bool runningOn = false;     // a continue that reached the present runs on live
    bool atRecordStart = false; // reverseContinue found no hit before now
    std::string note;           // one line to show, when there is one
};

// The problem's text, and the machine left where it stood, when the command cannot go.
std::optional<ReverseOutcome> reverseStep(std::uint64_t count = 1, std::string* problem = nullptr);
std::optional<ReverseOutcome> reverseNext(std::uint64_t count = 1, std::string* problem = nullptr);
std::optional<ReverseOutcome> reverseFinish(std::string* problem = nullptr);
std::optional<ReverseOutcome> reverseContinue(std::string* problem = nullptr);

// Back to the first boundary at or after cycles, or to the reach when cycles lies before it
// (the window's step back of one second while the debugger holds the machine); a step stop.
std::optional<ReverseOutcome> reverseTo(std::uint64_t cycles, std::string* problem = nullptr);

bool isBackInTime();
// The trueCycles of the present while back in time; of the machine as it stands otherwise.
std::uint64_t reversePresent();
// The earliest trueCycles going back can reach: the oldest rewind entry the record covers, or
// the record's start (0 and no reach while nothing records).
std::optional<std::uint64_t> reverseReach();

std::optional<ReverseOutcome> forwardContinue(std::string* problem = nullptr);
std::optional<ReverseOutcome> forwardStep(std::uint64_t count = 1, std::string* problem = nullptr);
std::optional<ReverseOutcome> forwardNext(std::uint64_t count = 1, std::string* problem = nullptr);
std::optional<ReverseOutcome> forwardFinish(std::string* problem = nullptr);

// New input while back in time: drops the recorded future and makes this point the present;
// the line to show. Empty, and nothing done, while live.
std::string cutFutureForNewInput();

} // namespace tesk
