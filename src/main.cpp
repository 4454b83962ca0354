// Tesk, an Apple 1 emulator. main chooses the front ends from the command line and starts them:
// the window, alone or with the debugger console or the debug adapter beside it; or the headless
// runner, alone or driven by the debug adapter. The command line is read whole before anything
// starts: a bad one ends the program with one line on standard error and status 2, before SDL
// is initialised and so without writing the settings file.
#include "frontends/common/machine_start.h"
#include "frontends/common/quit.h"
#include "frontends/console/console.h"
#include "frontends/dap/headless_adapter.h"
#include "frontends/dap/window_adapter.h"
#include "frontends/headless/options.h"
#include "frontends/headless/run.h"
#include "frontends/window/command_line.h"
#include "frontends/window/life.h"

#include <cstdio>

namespace {

int headless(int argc, char** argv) {
    // Before the command line, whose --record creates its file: a signal from then on ends the
    // run through its usual end, which closes the recording.
    tesk::catchTerminationSignals();
    tesk::HeadlessOptions options;
    if (const auto problem = tesk::parseHeadlessCommandLine(argc, argv, options)) {
        std::fprintf(stderr, "tesk: %s (try 'tesk --headless --help')\n", problem->c_str());
        return tesk::headlessBadInput;
    }
    if (options.help) {
        std::fputs(tesk::headlessUsageText(), stdout);
        return 0;
    }
    if (!tesk::startWithoutWindow()) return tesk::headlessCannotStart;
    if (options.dap)
        return tesk::dap::runHeadlessDap(
            {*options.dap, options.loads, options.typeIns, options.timeoutMs});
    return tesk::runHeadless(options);
}

int window(int argc, char** argv) {
    tesk::CommandLine line;
    if (const auto problem = tesk::parseCommandLine(argc, argv, line)) {
        std::fprintf(stderr, "tesk: %s (try 'tesk --help')\n", problem->c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(tesk::usageText(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s\n", tesk::versionText());
        return 0;
    }
    tesk::WindowCompanions companions;
    if (line.dap) {
        companions.beforeEmulation = tesk::dap::prepareWindowDap;
        companions.whileRunning = [&line] { tesk::dap::serveWindowDap(*line.dap); };
    } else if (line.debug.consoleWanted()) {
        companions.debugKeys = true;
        companions.whileRunning = [&line] { tesk::startConsole(line.debug.stopExpected()); };
    }
    return tesk::runWindow(line, companions);
}

} // namespace

int main(int argc, char** argv) {
    if (tesk::headlessRequested(argc, argv)) return headless(argc, argv);
    return window(argc, argv);
}
