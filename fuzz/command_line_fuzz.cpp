// The two command lines, the window's and the headless mode's, on arbitrary arguments: the
// input's bytes split at each zero byte, in a scratch directory that holds a few files for the
// arguments to name, with standard input empty. Whatever comes, a parse either names a problem
// or gives options that keep their rules: counts from 1, texts to wait for that are not empty
// and in upper case, --after only before a --type, --real-speed and --terminal-speed only with
// --paced, loads that fit below 0x10000.
#include "frontends/headless/run.h"
#include "frontends/window/command_line.h"
#include "fuzz_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool hasLowerCase(const std::string& text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// A binary load must fit between its address and 0xFFFF.
void checkLoads(const std::vector<tesk::LoadRequest>& loads) {
    for (const tesk::LoadRequest& load : loads) {
        if (!load.start) continue;
        struct stat status {};
        if (stat(load.path.c_str(), &status) != 0) tesk::fuzz::fail("a load of no file passed");
        if (static_cast<std::uintmax_t>(status.st_size) + *load.start > 0x10000)
            tesk::fuzz::fail("a binary load past FFFF passed");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tesk::fuzz::enterScratchDirectory();
    const std::uint8_t text[] = "0300: A9 01\n";
    tesk::fuzz::writeInput("a.txt", text, sizeof text - 1);
    const std::vector<std::uint8_t> page(256, 0xEA);
    tesk::fuzz::writeInput("page.bin", page.data(), page.size());
    // "--type -" reads standard input to its end: let that be an empty one.
    if (!std::freopen("/dev/null", "r", stdin)) tesk::fuzz::fail("no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"tesk"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const int argc = static_cast<int>(argv.size());

    tesk::CommandLine line;
    if (const auto problem = tesk::parseCommandLine(argc, argv.data(), line)) {
        if (problem->empty()) tesk::fuzz::fail("an empty problem line");
    } else if (!line.help && !line.version) {
        checkLoads(line.loads);
    }

    tesk::HeadlessOptions options;
    if (const auto problem = tesk::parseHeadlessCommandLine(argc, argv.data(), options)) {
        if (problem->empty()) tesk::fuzz::fail("an empty problem line");
        return 0;
    }
    if (options.help) return 0;
    checkLoads(options.loads);
    for (const std::string& until : options.untilTexts)
        if (until.empty() || hasLowerCase(until)) tesk::fuzz::fail("an --until text kept as given");
    for (const auto* count :
         {&options.maxInstructions, &options.maxCycles, &options.idleCycles, &options.timeoutMs})
        if (*count && **count == 0) tesk::fuzz::fail("a count of 0 passed");
    if ((options.realSpeed || options.terminalSpeed != 60) && !options.paced)
        tesk::fuzz::fail("a pacing option without --paced passed");
    if (options.terminalSpeed < 0) tesk::fuzz::fail("a negative terminal speed passed");
    return 0;
}
