#include "screen/blink.h"

#include "screen/render.h"
#include "screen/screen_lock.h"
#include "screen/terminal.h"

#include <SDL.h>

#include <atomic>

namespace tesk {
namespace {

constexpr Uint32 halfPeriodMs = 500;

std::atomic<int> blinkCursor{1};

// blinkLock and the two conditions exist from the first start until stopBlinkAndDestroyBlinkLock.
// resumed wakes a suspended thread; stopSignal cuts its half-period wait short. Resumes come with
// every redraw, so they do not disturb the half-period wait.
std::atomic<SDL_mutex*> blinkLock{nullptr};
std::atomic<SDL_cond*> resumed{nullptr};
std::atomic<SDL_cond*> stopSignal{nullptr};
std::atomic<int> blinkSuspended{0};
bool stopRequested = false; // guarded by blinkLock

SDL_Thread* blinkThread = nullptr; // touched by the main thread only

// Sets the suspension flag; takes the blink lock when it exists, so that a waiting thread sees
// the change and wakes.
void setSuspended(int value) {
    SDL_mutex* lock = blinkLock.load();
    if (!lock) {
        blinkSuspended.store(value);
        // The first start may have published the lock meanwhile, and its thread may be waiting
        // already: then wake it as below. (Sequentially consistent, so that otherwise the new
        // thread is sure to see the flag as stored here.)
        lock = blinkLock.load();
        if (!lock) return;
    }
    SDL_mutexP(lock);
    blinkSuspended.store(value, std::memory_order_relaxed);
    if (!value) SDL_CondBroadcast(resumed.load(std::memory_order_relaxed));
    SDL_mutexV(lock);
}

// Waits under the blink lock until the thread may draw; false when it is to stop instead.
bool awaitDrawing(SDL_mutex* lock) {
    SDL_mutexP(lock);
    while (!stopRequested && blinkSuspended.load(std::memory_order_relaxed))
        SDL_CondWait(resumed.load(std::memory_order_relaxed), lock);
    const bool draw = !stopRequested;
    SDL_mutexV(lock);
    return draw;
}

// The half-period wait, made again after a spurious wake-up. False when a stop cut it short.
bool awaitHalfPeriod(SDL_mutex* lock) {
    const Uint32 start = SDL_GetTicks();
    SDL_mutexP(lock);
    for (;;) {
        const Uint32 elapsed = SDL_GetTicks() - start;
        if (stopRequested || elapsed >= halfPeriodMs) break;
        SDL_CondWaitTimeout(stopSignal.load(std::memory_order_relaxed), lock,
                            halfPeriodMs - elapsed);
    }
    const bool goOn = !stopRequested;
    SDL_mutexV(lock);
    return goOn;
}

int cursorBlinkLoop(void*) {
    SDL_mutex* lock = blinkLock.load(std::memory_order_acquire);
    bool drawPhase = true;
    while (awaitDrawing(lock)) {
        lockScreen();
        if (SDL_Surface* surface = SDL_GetVideoSurface()) {
            const int n = getPixelSize();
            const int x = glyphWidth * n * getCursorColumn();
            const int y = glyphHeight * n * getCursorRow();
            if (drawPhase) {
                drawGlyph(x, y, textColour.red, textColour.green, textColour.blue, cursorGlyph());
            } else {
                SDL_Rect cell{static_cast<Sint16>(x), static_cast<Sint16>(y),
                              static_cast<Uint16>(glyphWidth * n),
                              static_cast<Uint16>(glyphHeight * n)};
                SDL_FillRect(surface, &cell, backgroundPixel);
            }
            SDL_UpdateRect(surface, 0, 0, 0, 0);
        }
        drawPhase = !drawPhase;
        unlockScreen();
        if (!awaitHalfPeriod(lock)) break;
    }
    return 0;
}

} // namespace

void startCursorBlink() {
    if (blinkThread) return;
    if (!blinkLock.load(std::memory_order_acquire)) {
        SDL_cond* onResume = SDL_CreateCond();
        SDL_cond* onStop = SDL_CreateCond();
        SDL_mutex* lock = SDL_CreateMutex();
        if (!onResume || !onStop || !lock) { // no blinking; the next start tries again
            if (onResume) SDL_DestroyCond(onResume);
            if (onStop) SDL_DestroyCond(onStop);
            if (lock) SDL_DestroyMutex(lock);
            return;
        }
        resumed.store(onResume, std::memory_order_relaxed);
        stopSignal.store(onStop, std::memory_order_relaxed);
        blinkLock.store(lock); // published last, with the others
    }
    SDL_mutex* lock = blinkLock.load(std::memory_order_relaxed);
    SDL_mutexP(lock);
    stopRequested = false;
    SDL_mutexV(lock);
    blinkThread = SDL_CreateThread(cursorBlinkLoop, nullptr);
}

void stopCursorBlink() {
    if (!blinkThread) return;
    SDL_mutex* lock = blinkLock.load(std::memory_order_relaxed);
    SDL_mutexP(lock);
    stopRequested = true;
    SDL_CondBroadcast(resumed.load(std::memory_order_relaxed));
    SDL_CondBroadcast(stopSignal.load(std::memory_order_relaxed));
    SDL_mutexV(lock);
    SDL_WaitThread(blinkThread, nullptr);
    blinkThread = nullptr;
}

void suspendCursorBlink() {
    setSuspended(1);
}

void resumeCursorBlink() {
    setSuspended(0);
}

void stopBlinkAndDestroyBlinkLock() {
    stopCursorBlink();
    SDL_mutex* lock = blinkLock.exchange(nullptr, std::memory_order_acq_rel);
    if (!lock) return;
    SDL_DestroyMutex(lock);
    SDL_DestroyCond(resumed.exchange(nullptr, std::memory_order_relaxed));
    SDL_DestroyCond(stopSignal.exchange(nullptr, std::memory_order_relaxed));
}

void setBlinkCursor(int value) {
    blinkCursor.store(value, std::memory_order_relaxed);
}
int getBlinkCursor() {
    return blinkCursor.load(std::memory_order_relaxed);
}

} // namespace tesk
