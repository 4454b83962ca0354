#include "frontends/window/x11/sdl_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace tesk {
namespace {

// SDL's display and the lock SDL keeps around its own use of it; nothing without the X driver.
bool sdlX(SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

} // namespace

int sdlXDescriptor() {
    SDL_SysWMinfo info;
    return sdlX(info) ? ConnectionNumber(info.info.x11.display) : -1;
}

bool sdlXEventsWaiting() {
    SDL_SysWMinfo info;
    if (!sdlX(info)) return false;
    info.info.x11.lock_func();
    // After a flush, reads what the connection has without waiting for more.
    const int queued = XEventsQueued(info.info.x11.display, QueuedAfterFlush);
    info.info.x11.unlock_func();
    return queued > 0;
}

} // namespace tesk
