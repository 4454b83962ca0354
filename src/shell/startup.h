// The whole life of the program: start-up, the main loop until the window is closed or Ctrl+Q
// is pressed, and the registration of the exit work that shuts everything down afterwards.
#pragma once

namespace tesk {

// Returns 0 on every path, failed start-ups included; the exit work runs when the process ends.
int runEmulator();

} // namespace tesk
