#include "screen/screen_lock.h"

#include "screen/blink.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace tesk {
namespace {

// Destroyed by the exit work after the other threads have ended. SDL's mutex may be taken again
// by its holder.
std::atomic<SDL_mutex*> screenLock{nullptr};
std::atomic<void (*)()> unlockHook{nullptr};

} // namespace

void createScreenLock() {
    // Should SDL fail to make the lock, drawing goes on without it and the next call tries
    // again; the exit work is registered once either way.
    static bool exitWorkRegistered = false;
    if (!screenLock.load(std::memory_order_acquire))
        screenLock.store(SDL_CreateMutex(), std::memory_order_release);
    if (!exitWorkRegistered) {
        std::atexit(stopBlinkAndDestroyDrawingLocks);
        exitWorkRegistered = true;
    }
}

void lockScreen() {
    if (SDL_mutex* lock = screenLock.load(std::memory_order_acquire)) SDL_mutexP(lock);
}

void unlockScreen() {
    if (SDL_mutex* lock = screenLock.load(std::memory_order_acquire)) SDL_mutexV(lock);
    if (void (*hook)() = unlockHook.load(std::memory_order_relaxed)) hook();
}

void setScreenUnlockHook(void (*unlocked)()) {
    unlockHook.store(unlocked, std::memory_order_relaxed);
}

void stopBlinkAndDestroyDrawingLocks() {
    // The blink thread draws under the screen lock, and a redraw on the emulation thread may use
    // the blink lock at any time until that thread has ended; both have ended now.
    stopBlinkAndDestroyBlinkLock();
    if (SDL_mutex* lock = screenLock.exchange(nullptr, std::memory_order_acq_rel))
        SDL_DestroyMutex(lock);
}

} // namespace tesk
