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
// A new mode also leaves no key held in SDL's keyboard state: a key that was down when the mode
// changed (the Return that answered the prompt) is taken as released, so that its next press is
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

} // namespace tesk
