// The debug console of the client: evaluate answers an expression (a register, a flag, [ADDR]
// or an address), and a line of the console that is none runs as a command of the debugger
// console's command language. The run commands are the session's own, so that they go on
// without the machine being waited for here.
#include "cpu/emulation.h"
#include "debug/symbols.h"
#include "frontends/common/command_files.h"
#include "frontends/common/console_commands.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"
#include "replay/reverse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tesk::dap::detail {
namespace {

// The first word of a console line and the rest.
std::pair<std::string, std::string> splitCommand(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const std::size_t end = line.find_first_of(" \t", start);
    const std::string word = line.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t rest = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
    return {word, rest == std::string::npos ? std::string() : line.substr(rest)};
}

// A decimal count from 1, or 1 when none is given; nothing when it is no count.
std::optional<std::uint64_t> countArgument(const std::string& text) {
    if (text.empty()) return 1;
    return parseCount(text);
}

// What the console prints for line, run on this thread.
std::string consoleAnswer(const std::string& line) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (!out) return "error: no memory for the answer";
    runConsoleLine(line, out);
    std::fclose(out);
    std::string answer(text, size);
    std::free(text);
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

// Reads the argument of a run command (continue, step, next, finish, until) and lets the
// machine go; the problem's text.
std::optional<std::string> runCommand(const std::string& word, const std::string& rest) {
    std::optional<std::string> problem;
    std::optional<std::uint64_t> count;
    std::optional<Address> address;
    if (word == "until") {
        std::string why;
        address = addressOf(rest, &why);
        if (!address) problem = "error: " + why;
    } else if (word != "continue" && word != "c" && word != "finish" && word != "fin") {
        count = countArgument(rest);
        if (!count) problem = "error: bad count '" + rest + "'";
    }
    if (!problem) {
        const EmulationPause paused;
        resumed();
        if (word == "continue" || word == "c")
            problem = debugContinue();
        else if (word == "finish" || word == "fin")
            problem = debugFinish();
        else if (word == "until")
            problem = debugUntil(*address);
        else if (word == "step" || word == "s")
            problem = debugStep(*count);
        else
            problem = debugNext(*count);
    }
    return problem;
}

} // namespace

void evaluate(const Request& request) {
    if (evaluateCVariable(request)) return;
    const std::string expression = requiredString(request.arguments, "expression");
    const std::string context = optionalString(request.arguments, "context");
    const bool hex = hexFormat(request.arguments);
    std::string problem;
    const auto value = evaluateExpression(expression, problem);
    if (!value && context == "repl" && !trimmed(expression).empty()) {
        consoleCommand(request, expression);
        return;
    }
    if (!value) {
        Json response = errorResponse(request.seq, request.command, problem);
        if (context == "hover") response["body"]["error"]["showUser"] = false;
        send(response);
        return;
    }
    Json body = {{"result", valueText(*value, expression, hex)}, {"variablesReference", 0}};
    if (value->isAddress)
        body["memoryReference"] = memoryReference(static_cast<Address>(value->value));
    send(successResponse(request, body));
}

void consoleCommand(const Request& request, const std::string& line) {
    if (!session.config.consoleCommands) {
        fail(request, "no console here");
        return;
    }
    const auto [word, rest] = splitCommand(line);
    static const std::vector<std::string> runCommands = {
        "continue", "c", "step", "s", "next", "n", "finish", "fin", "until", "pause", "quit"};
    // The console's commands that change the machine or run it themselves: new input.
    static const std::vector<std::string> inputCommands = {
        "set",      "write", "fill", "load",  "reset", "hardreset",
        "snapshot", "stepi", "si",   "nexti", "ni"};
    if (std::find(runCommands.begin(), runCommands.end(), word) == runCommands.end()) {
        if (std::find(inputCommands.begin(), inputCommands.end(), word) != inputCommands.end())
            cutFutureBeforeInput();
        const EmulationPause paused;
        send(
            successResponse(request, {{"result", consoleAnswer(line)}, {"variablesReference", 0}}));
        session.framePcs.clear(); // set pc, reset, snapshot load: the stack is read again
        return;
    }
    if (word == "quit") {
        send(successResponse(request, {{"result", ""}, {"variablesReference", 0}}));
        send(event("terminated"));
        return;
    }
    if (word == "pause") {
        send(successResponse(request, {{"result", ""}, {"variablesReference", 0}}));
        if (session.running && !machineStopped()) requestDebugPause();
        return;
    }
    if (!stopped()) {
        fail(request, "error: the machine is running");
        return;
    }
    if (isBackInTime() && word != "until") {
        // Back in time the run commands go forward through the recorded input.
        if (!countArgument(rest)) {
            fail(request, "error: bad count '" + rest + "'");
            return;
        }
        send(successResponse(request, {{"result", ""}, {"variablesReference", 0}}));
        const StepKind kind = word == "continue" || word == "c"   ? StepKind::none
                              : word == "finish" || word == "fin" ? StepKind::out
                              : word == "step" || word == "s"     ? StepKind::into
                                                                  : StepKind::over;
        goForwardWhileBack(kind, false);
        return;
    }
    cutFutureBeforeInput(); // until: a run of the core's own
    const std::optional<std::string> problem = runCommand(word, rest);
    if (problem) {
        fail(request, problem->starts_with("error:") ? *problem : "error: " + *problem);
        return;
    }
    send(successResponse(request, {{"result", ""}, {"variablesReference", 0}}));
    send(event("continued", {{"threadId", threadId}, {"allThreadsContinued", true}}));
}

} // namespace tesk::dap::detail
