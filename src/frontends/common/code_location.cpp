/*
 * Turns the text of a place in a program into addresses. Text that is exactly a loaded symbol
 * skips the FILE:LINE reading; other text is split at its last colon and goes to the C line
 * resolver or to the assembler line lookup, by the file's ending. Text that does not split is
 * tried as a C function's name and then as an address expression. Each failure passes through one
 * lambda, which fills the caller's problem text when there is one.
 */
#include "frontends/common/code_location.h"

#include "debug/source_level.h"

#include <algorithm>

namespace tesk {
namespace {

// FILE:LINE split at the last colon, when what follows it is a decimal line number from 1.
std::optional<std::pair<std::string_view, int>> fileAndLine(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    // A colon in front or a doubled colon makes no FILE:LINE, so ":5" and "a::5" go on to the
    // address reading.
    if (colon == text.npos || colon == 0 || text[colon - 1] == ':') return std::nullopt;
    const std::string_view digits = text.substr(colon + 1);
    // Six digits at most keep the sum below at 999999 or less, well inside an int.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int line = 0;
    for (const char c : digits)
        line = line * 10 + (c - '0');
    if (line == 0) return std::nullopt;
    return std::pair{text.substr(0, colon), line};
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool knownSourceFile(std::string_view file) {
    for (const std::string& name : sourceFiles()) {
        const std::size_t slash = name.find_last_of('/');
        // "src/count.s" matches as a whole or as "count.s", but not as a part of either.
        if (name == file || (slash != name.npos && name.substr(slash + 1) == file)) return true;
    }
    return false;
}

} // namespace

std::optional<CodeLocation> codeLocationOf(std::string_view text, std::string* problem) {
    const auto fail = [&](std::string why) -> std::optional<CodeLocation> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const auto split = findSymbol(text) ? std::nullopt : fileAndLine(text);
    if (!split) {
        // A C function by its C name ("fact" for the label "_fact"), before hex: "add" is a
        // function when the program has one of that name.
        for (const CFunction& function : cFunctions())
            if (function.name == text) return CodeLocation{{function.entry}, std::nullopt};
        std::string why;
        const auto address = addressOf(text, &why);
        if (!address) return fail(why);
        return CodeLocation{{*address}, std::nullopt};
    }
    const auto [file, line] = *split;
    if (endsWith(file, ".c")) {
        std::string why;
        auto resolved = resolveCLine(file, line, &why);
        if (!resolved) return fail(why);
        return CodeLocation{std::move(resolved->addresses), std::move(resolved->line)};
    }
    if (!knownSourceFile(file))
        return fail("no source file '" + std::string(file) + "' in the loaded debug files");
    std::vector<Address> addresses = addressesOfLine(file, line);
    if (addresses.empty())
        return fail(std::string(file) + ":" + std::to_string(line) + ": no code on this line");
    return CodeLocation{std::move(addresses), SourceLine{std::string(file), line}};
}

} // namespace tesk
