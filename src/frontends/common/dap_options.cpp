/*
 * Turns --dap and --dap-port into an Endpoint or an error text; a true from takeDapOption means
 * only that the argument was recognised, so the caller must also check problem.
 */
#include "frontends/common/dap_options.h"

#include "frontends/common/option_words.h"

namespace tesk::dap {

std::optional<std::string> parseEndpoint(std::string_view text, Endpoint& endpoint) {
    endpoint = {};
    endpoint.tcp = true;
    std::string_view port = text;
    // The last colon splits host from port, so "[::1]:4711" gives "[::1]" and "4711".
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2); // [::1]:4711
        if (host.empty())
            return "option --dap-port wants [HOST:]PORT, not '" + std::string(text) + "'";
        endpoint.host = std::string(host);
        port = text.substr(colon + 1);
    }
    int value = 0;
    // The limit of five characters keeps the sum within int: "70000" passes the loop and fails the
    // range check below. A value of -1 is never added to, so it still marks bad text there.
    if (port.empty() || port.size() > 5) value = -1;
    for (char c : port) {
        if (c < '0' || c > '9') {
            value = -1;
            break;
        }
        if (value >= 0) value = value * 10 + (c - '0');
    }
    if (value < 0 || value > 65535)
        return "option --dap-port wants a port from 0 to 65535, not '" + std::string(port) + "'";
    endpoint.port = value;
    return std::nullopt;
}

bool takeDapOption(int argc, const char* const* argv, int& i, std::optional<Endpoint>& endpoint,
                   std::optional<std::string>& problem) {
    const std::string_view argument = argv[i];
    if (argument == "--dap") {
        // An endpoint set by an earlier --dap-port stays, so the order of the two options does not
        // matter.
        if (!endpoint) endpoint = Endpoint{};
        return true;
    }
    if (optionName(argument) != "--dap-port") return false;
    const auto value = optionValue(argc, argv, i);
    if (!value) {
        problem = "option --dap-port needs [HOST:]PORT";
        return true;
    }
    Endpoint parsed;
    problem = parseEndpoint(*value, parsed);
    if (!problem) endpoint = parsed;
    return true;
}

} // namespace tesk::dap
