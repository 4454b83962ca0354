#include "frontends/window/low_power.h"

#include "debug/core.h"
#include "frontends/common/wake.h"
#include "frontends/window/caption.h"
#include "frontends/window/x11/sdl_connection.h"
#include "machine/aci.h"
#include "machine/pia.h"
#include "media/tape_deck.h"
#include "messages.h"
#include "screen/screen_lock.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tesk {
namespace {

constexpr int tapeFollowMs = 50; // the tape keys' own refresh (tape_keys.cpp)
constexpr int keyRepeatMs = 1;   // SDL repeats a held key from its event pump
constexpr int housekeepingMs = 4000;

bool on = false;
int xDescriptor = -1;
Uint32 mainThread = 0;
bool roundOwed = false; // a wake was taken: one more round before sleeping

void wakeFromDrawing() {
    // The main thread's own updates happen before its check of Xlib's queue.
    if (SDL_ThreadID() != mainThread) wakeMainLoop();
}

// SDL repeats the last key pressed, modifiers and lock keys excepted, while it is held.
bool repeatableKeyHeld() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    if (!keys) return false;
    for (int key = 0; key < count; ++key)
        if (keys[key] && (key < SDLK_NUMLOCK || key > SDLK_COMPOSE)) return true;
    return false;
}

bool tapeMoving() {
    if (!aciPlugged()) return false;
    const TapeState state = tapeState();
    // A cued tape starts by itself at the program's first read of the card.
    return state == TapeState::cued || state == TapeState::playing || tapeRecording();
}

// Milliseconds to sleep at most: until the earliest timed job.
int timeout() {
    int ms = housekeepingMs;
    const auto sooner = [&ms](int due) {
        if (due >= 0) ms = std::min(ms, due);
    };
    sooner(captionChangesInMs());
    if (tapeMoving()) sooner(tapeFollowMs);
    if (repeatableKeyHeld()) sooner(keyRepeatMs);
    return ms;
}

bool sdlEventsQueued() {
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

} // namespace

void startLowPower() {
    xDescriptor = sdlXDescriptor();
    if (xDescriptor < 0 || !openWake()) return;
    mainThread = SDL_ThreadID();
    setKeyboardHook(wakeMainLoop);
    setHandOverHook(wakeMainLoop);
    setRunStateHook(wakeMainLoop);
    setScreenUnlockHook(wakeFromDrawing);
    on = true;
}

bool lowPowerOn() {
    return on;
}

void waitForWork() {
    if (!on) return;
    if (roundOwed) {
        roundOwed = false;
        return;
    }
    // Taken first, so that a wake from now on is kept for the poll.
    if (takeWake() || sdlEventsQueued() || sdlXEventsWaiting()) {
        roundOwed = true;
        return;
    }
    std::array<pollfd, 2> sources{{{wakeDescriptor(), POLLIN, 0}, {xDescriptor, POLLIN, 0}}};
    const int ready = poll(sources.data(), sources.size(), timeout());
    if (ready < 0 && errno != EINTR) return;
    takeWake();
    roundOwed = true;
}

} // namespace tesk
