// Changing the window's video mode while the emulator runs (the full-screen key and the
// pixel-size prompt; start-up opens the first mode itself).
//
// A display mode is the three settings that decide the shape of the video surface: the scale
// factor n, the scan-line look and full screen. changeDisplayMode stores the wanted settings and
// opens a mode of 280n x 192n pixels at 8 bits per pixel, with a hardware, double-buffered
// surface, full screen when asked. Every drawing thread fetches the surface afresh, so the
// replacement happens under the screen lock (taken here; it is re-entrant, so a prompt that holds
// it may call this).
//
// When the mode cannot be set, the window keeps the mode it had: "Could not set video mode to
// %dx%dx8" is printed with the size that failed, the previous settings are put back and, should
// the failed attempt have taken the old surface away, the old mode is set again. The caller
// redraws afterwards in either case.
#pragma once

namespace tesk {

struct DisplayMode {
    int pixelSize;
    int scanline;
    int fullscreen;
};

// The display settings as they are now.
DisplayMode currentDisplayMode();

// Returns 1 when the wanted mode is in force, 0 when the previous one was kept.
int changeDisplayMode(const DisplayMode& wanted);

} // namespace tesk
