// Logpoints: a breakpoint with a logMessage prints the message, with each {expression} part
// replaced by its value as evaluate gives it, as an output event, and the machine goes on. Its
// condition and hit count are the core's, as for any breakpoint.
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"

namespace tesk::dap::detail {
namespace {

// The message with its {expression} parts evaluated; "{{" and "}}" stand for the braces.
std::string interpolated(std::string_view message) {
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if ((c == '{' || c == '}') && i + 1 < message.size() && message[i + 1] == c) {
            text += c;
            ++i;
            continue;
        }
        const std::size_t close = c == '{' ? message.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            text += c;
            continue;
        }
        const std::string_view expression = message.substr(i + 1, close - i - 1);
        std::string problem;
        const auto value = evaluateExpression(expression, problem);
        text += value ? valueText(*value, trimmed(expression)) : "<" + problem + ">";
        i = close;
    }
    return text;
}

} // namespace

bool logpointsOnly(const StopEvent& stop) {
    bool others = false;
    bool logged = false;
    for (int coreId : stop.breakpoints) {
        const DapBreakpoint* breakpoint = byCoreId(coreId);
        const std::string message =
            breakpoint ? stringArgument(breakpoint->request, "logMessage") : std::string();
        if (message.empty()) {
            others = true;
            continue;
        }
        flushOutput(); // what the program printed before comes first
        send(event("output", {{"category", "console"}, {"output", interpolated(message) + "\n"}}));
        logged = true;
    }
    return logged && !others;
}

} // namespace tesk::dap::detail
