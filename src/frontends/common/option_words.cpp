/*
 * Splits command-line words without copying them: names and values are views into the caller's
 * text, and only quoted and error texts are new strings.
 */
#include "frontends/common/option_words.h"

namespace tesk {

std::string quoted(std::string_view text) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + string.
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

std::string_view optionName(std::string_view argument) {
    return argument.substr(0, argument.starts_with("--") ? argument.find('=') : argument.npos);
}

std::optional<std::string_view> optionValue(int argc, const char* const* argv, int& i) {
    const std::string_view argument = argv[i];
    const std::string_view name = optionName(argument);
    // A name shorter than the argument means an '=' was found, so "--name=" yields an empty value,
    // not nullopt, and i stays put.
    if (name.size() < argument.size()) return argument.substr(name.size() + 1);
    if (i + 1 < argc) return std::string_view(argv[++i]);
    return std::nullopt;
}

std::string notAnOption(std::string_view argument) {
    // A lone "-" is too short to be an option and counts as a stray argument.
    if (argument.size() > 1 && argument[0] == '-') return "unknown option " + quoted(argument);
    return "unexpected argument " + quoted(argument);
}

} // namespace tesk
