/*
 * One loop on the calling thread gives turns to the client and the machine: it handles the
 * messages that wait, checks for the session's end, a quit request and the timeout, then runs one
 * slice or, with the machine stopped, waits for a message. The transport is opened before the
 * session begins and stopped before the session ends.
 */
#include "frontends/dap/headless_adapter.h"

#include "cpu/emulation.h"
#include "debug/core.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/quit.h"
#include "frontends/common/typein.h"
#include "frontends/dap/protocol_session.h"
#include "screen/terminal.h"

#include <chrono>
#include <cstdio>

namespace tesk::dap {
namespace {

// Stops at the message that ends the session, so those queued behind it are not handled.
void serveWaiting() {
    Incoming item;
    while (!sessionOver() && takeIncoming(item, false))
        handleIncoming(item);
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
        serveWaiting();
        if (sessionOver()) {
            status = exitStatus();
            break;
        }
        if (quitRequested()) {
            status = 8;
            break;
        }
        // Checked once a round, so the run can overshoot the limit by a slice or an idle wait.
        if (run.timeoutMs && std::chrono::steady_clock::now() - started >=
                                 std::chrono::milliseconds(*run.timeoutMs)) {
            status = 6;
            break;
        }
        if (machineRuns()) {
            runMachine(nominalSliceCycles); // then a look at the clock, the signals and the queue
        } else {
            // The wait is bounded so that a stopped machine still notices a signal or the timeout.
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

} // namespace tesk::dap
