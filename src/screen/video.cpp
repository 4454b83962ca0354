#include "screen/video.h"

#include "screen/render.h"

#include <SDL.h>

#include <cstdio>

namespace tesk {
namespace {

constexpr Uint32 modeFlags = SDL_HWSURFACE | SDL_DOUBLEBUF;

void storeSettings(const DisplayMode& mode) {
    setPixelSize(mode.pixelSize);
    setScanline(mode.scanline);
    setFullscreen(mode.fullscreen);
}

} // namespace

DisplayMode currentDisplayMode() {
    return {getPixelSize(), getScanline(), getFullscreen()};
}

int changeDisplayMode(const DisplayMode& wanted) {
    lockScreen();
    const DisplayMode previous = currentDisplayMode();
    // The old surface goes away with a successful (or some failed) mode change: keep what is
    // needed to open it again.
    const SDL_Surface* old = SDL_GetVideoSurface();
    const int oldWidth = old ? old->w : 0;
    const int oldHeight = old ? old->h : 0;
    const Uint32 oldFlags = old ? old->flags & (SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN) : 0;

    storeSettings(wanted);
    const int width = 280 * wanted.pixelSize;
    const int height = 192 * wanted.pixelSize;
    const Uint32 flags = modeFlags | (wanted.fullscreen ? SDL_FULLSCREEN : 0);
    int result = 1;
    if (!SDL_SetVideoMode(width, height, 8, flags)) {
        std::fprintf(stderr, "Could not set video mode to %dx%dx8\n", width, height);
        storeSettings(previous);
        if (old && !SDL_GetVideoSurface()) SDL_SetVideoMode(oldWidth, oldHeight, 8, oldFlags);
        result = 0;
    }
    unlockScreen();
    return result;
}

} // namespace tesk
