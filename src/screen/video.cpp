#include "screen/video.h"

#include "screen/geometry.h"
#include "screen/render.h"
#include "screen/screen_lock.h"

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

SDL_Surface* openVideoMode(int pixelSize, Uint32 flags) {
    const int width = screenWidth * pixelSize;
    const int height = screenHeight * pixelSize;
    SDL_Surface* surface = SDL_SetVideoMode(width, height, videoDepth, flags);
    if (!surface) std::fprintf(stderr, "Could not set video mode to %dx%dx8\n", width, height);
    return surface;
}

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
    const Uint32 flags = modeFlags | (wanted.fullscreen ? SDL_FULLSCREEN : 0);
    int result = 1;
    if (!openVideoMode(wanted.pixelSize, flags)) {
        storeSettings(previous);
        if (old && !SDL_GetVideoSurface())
            SDL_SetVideoMode(oldWidth, oldHeight, videoDepth, oldFlags);
        result = 0;
    }
    unlockScreen();
    return result;
}

} // namespace tesk
