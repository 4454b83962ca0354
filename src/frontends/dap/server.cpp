#include "frontends/dap/server.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "frontends/dap/session.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"
#include "frontends/common/typein.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace tesk::dap {
namespace {

// Cycles run between two looks at the clock, the signal flag and the queue.
constexpr std::uint64_t runBudget = 50'000;
// How long a wait for a message lasts before the flags are looked at again.
constexpr unsigned idleWaitMs = 100;

std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void requestDapStop(int) {
    terminationRequested.store(true, std::memory_order_relaxed);
}

SDL_Thread* windowThread = nullptr;
std::atomic<bool> windowStop{false};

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
    if (sessionOver()) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return 0;
}

} // namespace

int runHeadlessDap(const HeadlessDapRun& run) {
    struct sigaction action {};
    action.sa_handler = requestDapStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    setTerminalSpeed(0);
    resetTerminal();
    clearMemory();
    resetPia();
    runLoads(run.loads);
    cpuReset();
    cancelTypeIn();
    for (const TypeInText& typeIn : run.typeIns)
        queueTypeIn(typeIn.text, typeIn.source.c_str());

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
        serveWaiting();
        if (sessionOver()) {
            status = exitStatus();
            break;
        }
        if (terminationRequested.load(std::memory_order_relaxed)) {
            status = 8;
            break;
        }
        if (run.timeoutMs && std::chrono::steady_clock::now() - started >=
                                 std::chrono::milliseconds(*run.timeoutMs)) {
            status = 6;
            break;
        }
        if (machineRuns()) {
            runMachine(runBudget);
        } else {
            Incoming item;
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
    stopDapTransport();
    endSession();
}

bool takeDapOption(int argc, const char* const* argv, int& i, std::optional<Endpoint>& endpoint,
                   std::optional<std::string>& problem) {
    const std::string_view argument = argv[i];
    if (argument == "--dap") {
        if (!endpoint) endpoint = Endpoint{};
        return true;
    }
    std::string_view value;
    if (argument.starts_with("--dap-port=")) {
        value = argument.substr(11);
    } else if (argument == "--dap-port") {
        if (i + 1 >= argc) {
            problem = "option --dap-port needs [HOST:]PORT";
            return true;
        }
        value = argv[++i];
    } else {
        return false;
    }
    Endpoint parsed;
    problem = parseEndpoint(value, parsed);
    if (!problem) endpoint = parsed;
    return true;
}

} // namespace tesk::dap
