/*
 * Runs the debug session on a thread of its own, beside the window's main loop. Starting opens the
 * transport, begins the session and then creates the thread, which passes queued items to
 * handleIncoming until it is told to stop or the session is over. Stopping goes the other way and
 * waits for the thread first.
 */
#include "frontends/dap/window_adapter.h"

#include "debug/core.h"
#include "frontends/common/wake.h"
#include "frontends/dap/protocol_session.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tesk::dap {
namespace {

SDL_Thread* windowThread = nullptr;
std::atomic<bool> windowStop{false};

int windowSession(void*) {
    Incoming item;
    while (!windowStop.load(std::memory_order_relaxed) && !sessionOver()) {
        if (takeIncoming(item, true, idleWaitMs)) handleIncoming(item);
        // Runs every round, whether or not an item came.
        noticeOutsideChanges();
    }
    if (sessionOver()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        wakeMainLoop(); // SDL's queue is not what a sleeping window loop waits on
    }
    return 0;
}

} // namespace

void prepareWindowDap() {
    resetDebugger();
    attachDebugger();
}

std::optional<std::string> startWindowDap(const Endpoint& endpoint) {
    if (auto problem = openDapTransport(endpoint)) return problem;
    SessionConfig config;
    config.displayAsOutput = false;
    config.holdUntilConfigured = false;
    // Standard input and output cannot be connected a second time.
    config.singleSession = !endpoint.tcp;
    beginSession(config);
    windowStop.store(false);
    windowThread = SDL_CreateThread(windowSession, nullptr);
    if (!windowThread) return std::string("cannot start the debug adapter's session");
    return std::nullopt;
}

void stopWindowDap() {
    if (!windowThread) return;
    windowStop.store(true);
    SDL_WaitThread(windowThread, nullptr);
    windowThread = nullptr;
    // Must follow the wait above, since takeIncoming on that thread uses the locks destroyed here.
    stopDapTransport();
    endSession();
}

void serveWindowDap(const Endpoint& endpoint) {
    if (const auto problem = startWindowDap(endpoint))
        std::fprintf(stderr, "tesk: %s\n", problem->c_str());
    std::atexit(stopWindowDap);
}

} // namespace tesk::dap
