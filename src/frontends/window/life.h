// The whole life of the program: start-up, the main loop until the window is closed or Ctrl+Q
// is pressed, and the registration of the exit work that shuts everything down afterwards.
#pragma once

#include "frontends/common/command_files.h"

namespace tesk {

// The exit status of a start-up that failed (no SDL, no video mode, a missing ROM image): its
// one line has been printed, and the settings file is still written back when it was read.
inline constexpr int startUpFailed = 1;

// Returns 0 once the window is closed or Ctrl+Q pressed, startUpFailed when the start failed;
// the exit work runs when the process ends.
// The command line's images are loaded once memory is cleared, before the emulation thread
// starts, and its texts are queued for typing in; an empty one changes nothing.
int runEmulator(const CommandLine& line = {});

} // namespace tesk
