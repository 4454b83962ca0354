// The machine's start and hard reset, as every front end does them, so that the window, the
// headless runner, the debugger console and the debug adapter start one and the same machine.
//
// clearMachine is the hard reset of everything but the processor: the terminal is emptied, the
// PIA reset and RAM (0x0000-0xFEFF) cleared; the ROM page stays. Each front end then resets the
// processor its own way (the window by restarting the emulation thread, the debugger through
// its core, so that a stopped machine stays stopped).
//
// startMachine, for a machine that is not running yet: clearMachine, then the snapshot (when
// given) in place of the processor's reset, the command line's images on top, and the type-ins
// queued. Front ends with their own start-up order (the window sets its pacing between the two)
// call the pieces.
#pragma once

#include "frontends/common/command_files.h"
#include "snapshot/snapshot_file.h"

#include <vector>

namespace tesk {

void clearMachine();

// Empties the type-in queue, then queues each text in order.
void queueTypeIns(const std::vector<TypeInText>& typeIns);

struct MachineStart {
    const Snapshot* snapshot = nullptr;
    const std::vector<LoadRequest>* loads = nullptr;
    const std::vector<TypeInText>* typeIns = nullptr;
};

void startMachine(const MachineStart& start);

// For the front ends with no window (the headless runner, and the debug adapter with it): SDL
// for its clock alone, with none of its signal handlers, and the monitor ROM. False, with its
// line on standard error, when either fails.
bool startWithoutWindow();

} // namespace tesk
