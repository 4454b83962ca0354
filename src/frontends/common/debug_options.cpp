#include "frontends/common/debug_options.h"

#include "debug/source_level.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "frontends/common/code_location.h"
#include "rom_files.h"

namespace tesk {
bool takeDebugFlag(std::string_view argument, DebugOptions& options, bool withConsole) {
    if (argument == "--debug" && withConsole) {
        options.console = true;
        return true;
    }
    if (argument == "--break-at-start") {
        options.breakAtStart = true;
        return true;
    }
    return false;
}

bool isDebugValueOption(std::string_view name) {
    return name == "--symbols" || name == "--trace" || name == "--break";
}

void takeDebugValue(std::string_view name, std::string_view value, DebugOptions& options) {
    if (name == "--symbols")
        options.symbolFiles.emplace_back(value);
    else if (name == "--trace")
        options.tracePath = std::string(value);
    else
        options.breaks.emplace_back(value);
}

std::optional<std::string> prepareDebugging(const DebugOptions& options) {
    // The monitor's names first, so that a program's own file may give a name again.
    // A missing or broken copy only costs the names.
    static_cast<void>(loadSymbolFile(romPath("monitor.lbl")));
    if (options.cassetteCard) static_cast<void>(loadSymbolFile(romPath("aci.lbl")));
    for (const std::string& path : options.symbolFiles)
        if (auto problem = loadSymbolFile(path)) return "symbol file " + *problem;
    // A C program's calls keep its C stack pointer from the first instruction on, so that every
    // frame's locals can be found; without C records this changes nothing.
    static_cast<void>(prepareSourceLevel());
    for (const std::string& text : options.breaks) {
        std::string problem;
        const auto location = codeLocationOf(text, &problem);
        if (!location) return "option --break: " + problem;
        for (const Address address : location->addresses)
            addBreakpoint(address);
    }
    if (options.tracePath)
        if (auto problem = startTrace(*options.tracePath)) return *problem;
    return std::nullopt;
}

} // namespace tesk
