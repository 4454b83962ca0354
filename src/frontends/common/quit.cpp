/*
 * Keeps the quit request in one lock-free flag that a signal handler and ordinary threads set
 * alike, and wakes the main loop after each request.
 */
#include "frontends/common/quit.h"

#include "frontends/common/wake.h"

#include <atomic>
#include <csignal>

namespace tesk {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void quitOnSignal(int) {
    requestQuit();
}

} // namespace

void catchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = quitOnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes an interrupted read instead of failing it with EINTR; poll is still
    // interrupted.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void requestQuit() {
    // Stored before the wake, so a loop woken by it finds the flag set.
    requested.store(true, std::memory_order_release);
    wakeMainLoop(); // safe in a signal handler too
}

bool quitRequested() {
    return requested.load(std::memory_order_acquire);
}

void clearQuitRequest() {
    requested.store(false, std::memory_order_relaxed);
}

} // namespace tesk
