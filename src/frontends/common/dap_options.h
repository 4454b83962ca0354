// The debug adapter's options, as the window's and the headless runner's command lines take
// them: --dap (the Debug Adapter Protocol over standard input and output) and --dap-port
// [HOST:]PORT (over TCP, on 127.0.0.1 unless a host is given). frontends/dap serves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tesk::dap {

struct Endpoint {
    bool tcp = false;
    std::string host = "127.0.0.1";
    int port = 0;
};

// "[HOST:]PORT" into endpoint (tcp set); the error line's text when it is no such thing.
std::optional<std::string> parseEndpoint(std::string_view text, Endpoint& endpoint);

// The error line for --dap with the console's options: the editor gives symbols and breakpoints.
inline constexpr const char* optionsClash =
    "--dap and --dap-port take no --debug, --symbols, --trace, --break or --break-at-start: "
    "the editor's launch gives symbols and breakpoints";

// --dap or --dap-port at argv[i] (and its value after it) into endpoint; i is moved past what was
// taken. Nothing when the argument is neither; the error line's text in problem on a bad value.
bool takeDapOption(int argc, const char* const* argv, int& i, std::optional<Endpoint>& endpoint,
                   std::optional<std::string>& problem);

} // namespace tesk::dap
