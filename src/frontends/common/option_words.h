// The words of a command line as every parser here reads them: "--name=value" or "--name value",
// the quoting of a name in an error line, and the line for an argument no option takes. The
// window's and the headless runner's parsers, and the tape and adapter options, use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesk {

// text between single quotes, as the error lines name files and arguments.
std::string quoted(std::string_view text);

// An option's name: what comes before the '=' of "--name=value", or the whole argument.
std::string_view optionName(std::string_view argument);
// The value of the option at argv[i]: after its '=', or the next argument (i then moves past
// it); nothing when there is neither.
std::optional<std::string_view> optionValue(int argc, const char* const* argv, int& i);
// The error line for an argument that no option takes: an unknown option, or a stray argument.
std::string notAnOption(std::string_view argument);

} // namespace tesk
