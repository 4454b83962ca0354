// SDL's own X connection, for a main loop that sleeps until the window has events.
//
// sdlXDescriptor gives the connection's file descriptor, to poll for reading, or -1 when SDL's
// video does not run on its X driver. sdlXEventsWaiting sends what Xlib has buffered and tells
// whether events wait in Xlib's queue, read already or readable now: those would not make the
// descriptor readable again, so a loop must take them (SDL_PollEvent) before it polls. Main
// thread, with the video mode set; nothing here reads or removes an event.
#pragma once

namespace tesk {

int sdlXDescriptor();
bool sdlXEventsWaiting();

} // namespace tesk
