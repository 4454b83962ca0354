// The window-event step of the main loop.
#pragma once

namespace tesk {

// Handles the waiting window events without blocking; 0 means the program is to end.
int pollInput();

} // namespace tesk
