// The whole life of the program: start-up, the main loop until the window is closed or Ctrl+Q
// is pressed, and the registration of the exit work that shuts everything down afterwards.
#pragma once

#include "shell/command_line.h"

namespace tesk {

// Returns 0 on every path, failed start-ups included; the exit work runs when the process ends.
// The command line's images are loaded once memory is cleared, before the emulation thread
// starts, and its texts are queued for typing in; an empty one changes nothing.
int runEmulator(const CommandLine& line = {});

} // namespace tesk
