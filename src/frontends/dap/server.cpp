/*
 * Drives a debug adapter session in one of two ways. Headless, a single loop on the calling thread
 * alternates between handling messages and running slices of the machine, until the session, a
 * signal or the timeout ends it. Beside a window, a thread of its own just handles messages, while
 * the machine runs elsewhere. Both open the transport before beginning the session, and at the end
 * stop the transport before clearing the session.
 */
#include "frontends/dap/server.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/quit.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "frontends/dap/session.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"
#include "frontends/common/typein.h"
#include "frontends/common/wake.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tesk::dap {
namespace {

// How long a wait for a message lasts before the flags are looked at again.
constexpr unsigned idleWaitMs = 100;

SDL_Thread* windowThread = nullptr;
std::atomic<bool> windowStop{false};

// Empties the queue without blocking. A message that ends the session stops the loop, so what is
// queued behind it stays unhandled.
void serveWaiting() {
    Incoming item;
    while (!sessionOver() && takeIncoming(item, false))
        handleIncoming(item);
}

int windowSession(void*) {
    Incoming item;
    while (!windowStop.load(std::memory_order_relaxed) && !sessionOver()) {
        if (takeIncoming(item, true, idleWaitMs)) handleIncoming(item);
    }
    // Skipped when stopWindowDap ended the loop, as the program is then already on its way out.
    if (sessionOver()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        wakeMainLoop(); // SDL's queue is not what a sleeping window loop waits on
    }
    return 0;
}

} // namespace

int runHeadlessDap(const HeadlessDapRun& run) {
    catchTerminationSignals();

    setTerminalSpeed(0);
    // No display is watched here for an --after text, so each type-in starts at once.
    std::vector<TypeInText> typeIns = run.typeIns;
    for (TypeInText& typeIn : typeIns)
        typeIn.after.clear();
    startMachine({nullptr, &run.loads, &typeIns});

    if (auto problem = openDapTransport(run.endpoint)) {
        std::fprintf(stderr, "tesk: %s\n", problem->c_str());
        return 1;
    }
    resetDebugger();
    SessionConfig config;
    config.displayAsOutput = true;
    config.holdUntilConfigured = !run.endpoint.tcp;
    config.singleSession = !run.endpoint.tcp;
    beginSession(config);

    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        // Messages come before the signal check, so a disconnect already queued decides the exit
        // status even if a signal has arrived too.
        serveWaiting();
        if (sessionOver()) {
            status = exitStatus();
            break;
        }
        if (quitRequested()) {
            status = 8;
            break;
        }
        // The time counts from the session's start and goes on while the machine is stopped at a
        // breakpoint; a limit of 0 ends the run on the first pass.
        if (run.timeoutMs && std::chrono::steady_clock::now() - started >=
                                 std::chrono::milliseconds(*run.timeoutMs)) {
            status = 6;
            break;
        }
        if (machineRuns()) {
            runMachine(nominalSliceCycles); // then a look at the clock, the signals and the queue
        } else {
            Incoming item;
            // A held or stopped machine has nothing to run, so this blocks instead of spinning,
            // for 100 ms at most before signals and timeout are checked again.
            if (takeIncoming(item, true, idleWaitMs)) handleIncoming(item);
        }
    }
    stopDapTransport();
    endSession();
    resetDebugger();
    cancelTypeIn();
    return status;
}

void prepareWindowDap() {
    resetDebugger();
    attachDebugger();
}

std::optional<std::string> startWindowDap(const Endpoint& endpoint) {
    if (auto problem = openDapTransport(endpoint)) return problem;
    SessionConfig config;
    config.displayAsOutput = false;
    config.holdUntilConfigured = false;
    config.singleSession = !endpoint.tcp;
    beginSession(config);
    // Cleared before the thread exists; a flag left set by an earlier stop would end the new
    // thread at once.
    windowStop.store(false);
    windowThread = SDL_CreateThread(windowSession, nullptr);
    if (!windowThread) return std::string("cannot start the debug adapter's session");
    return std::nullopt;
}

void stopWindowDap() {
    // Makes a second call, or one after a failed start, do nothing.
    if (!windowThread) return;
    windowStop.store(true);
    // The session thread uses the state that endSession clears, so it must have finished first.
    SDL_WaitThread(windowThread, nullptr);
    windowThread = nullptr;
    stopDapTransport();
    endSession();
}

void serveWindowDap(const Endpoint& endpoint) {
    if (const auto problem = startWindowDap(endpoint))
        std::fprintf(stderr, "tesk: %s\n", problem->c_str());
    std::atexit(stopWindowDap);
}

} // namespace tesk::dap
