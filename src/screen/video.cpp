#include "screen/video.h"

#include "messages.h"
#include "screen/geometry.h"
#include "screen/render.h"
#include "screen/screen_lock.h"

#include <string>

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
    if (!surface)
        reportLine("Could not set video mode to " + std::to_string(width) + "x" +
                   std::to_string(height) + "x8");
    return surface;
}

// Setting a video mode makes SDL release every held key (it posts their key-up events), but its
// window system driver may then read the keyboard afresh while the key that answered a prompt
// is still down, and that key's release may never arrive. SDL would then take the key's next
// press for no change and drop it. SDL's own driver keeps the state in the array that
// SDL_GetKeyState returns, and so does this.
void releaseHeldKeys() {
    int count = 0;
    Uint8* keys = SDL_GetKeyState(&count);
    if (!keys) return;
    for (int key = 0; key < count; ++key) {
        const bool modifier = key >= SDLK_NUMLOCK && key <= SDLK_COMPOSE;
        if (!modifier) keys[key] = SDL_RELEASED;
    }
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
    releaseHeldKeys();
    unlockScreen();
    return result;
}

} // namespace tesk
