// Tesk, an Apple 1 emulator. The command line (command_line.h) is read whole before anything
// starts: a bad one ends the program with one line on standard error and status 2, before SDL
// is initialised and so without writing the settings file.
#include "frontends/common/command_files.h"
#include "frontends/headless/run.h"
#include "frontends/window/life.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (tesk::headlessRequested(argc, argv)) return tesk::runHeadless(argc, argv);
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
    return tesk::runEmulator(line);
}
