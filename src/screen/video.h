// Opening the window's video mode, at start-up and while the emulator runs (the full-screen key
// and the pixel-size prompt).
//
// A display mode is the three settings that decide the shape of the video surface: the scale
// factor n, the scan-line look and full screen. openVideoMode opens a mode of 280n x 192n pixels
// at 8 bits per pixel with the given SDL flags, and prints "Could not set video mode to %dx%dx8"
// with the size when that fails. changeDisplayMode stores the wanted settings and opens the
// mode with a hardware, double-buffered surface, full screen when asked. Every drawing thread
// fetches the surface afresh, so the replacement happens under the screen lock (taken here; it
// is re-entrant, so a prompt that holds it may call this).
//
// When the mode cannot be set, the window keeps the mode it had: the message is printed, the
// previous settings are put back and, should the failed attempt have taken the old surface away,
// the old mode is set again. The caller redraws afterwards in either case.
//
// A mode change also leaves no key but the modifiers held in SDL's keyboard state
// (releaseHeldKeys): a key that was down when the mode changed (the Return that answered the
// prompt) counts as released, as SDL's own reset at the change made it, so that its next press is
// seen.
#pragma once

#include <SDL.h>

namespace tesk {

struct DisplayMode {
    int pixelSize;
    int scanline;
    int fullscreen;
};

// The surface, or nullptr after printing the message.
SDL_Surface* openVideoMode(int pixelSize, Uint32 flags);

// The display settings as they are now.
DisplayMode currentDisplayMode();

// Returns 1 when the wanted mode is in force, 0 when the previous one was kept.
int changeDisplayMode(const DisplayMode& wanted);

// Marks every key released in SDL's keyboard state except the modifiers (Shift, Ctrl, Alt and
// the like), which keep their state, so that a Ctrl held through a mode change still counts and
// a stale one ends at its next release. A release still to come changes nothing. Main thread.
void releaseHeldKeys();

} // namespace tesk
