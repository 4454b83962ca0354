// The requests an editor's debugger offers beside the basic ones: set the next statement
// (gotoTargets, goto), the places a breakpoint can go on a range of lines (breakpointLocations),
// completions in the debug console, what a stop on BRK or a halting opcode was (exceptionInfo),
// changing a watched expression (setExpression) and the sources of the debug files
// (loadedSources).
#include "cpu/emulation.h"
#include "debug/symbols.h"
#include "frontends/common/console_commands.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tesk::dap::detail {
namespace {

// A goto target's id is its address plus one, so that none is 0.
constexpr long long targetBase = 1;

bool requireStopped(const Request& request) {
    if (stopped()) return true;
    fail(request, "notStopped");
    return false;
}

// A line of a request as this side counts them, from 1.
long long ownLine(long long line) {
    return conventions().linesStartAt1 ? line : line + 1;
}

// The recorded file of a request's source; none when the debug files do not name it.
std::optional<std::string> requestFile(const Request& request) {
    const std::string path = optionalString(requiredObject(request.arguments, "source"), "path");
    auto recorded = recordedFileFor(path);
    return recorded;
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

void gotoTargets(const Request& request) {
    const long long line = ownLine(requiredInteger(request.arguments, "line"));
    const auto file = requestFile(request);
    Json targets = Json::array();
    if (file && line >= 1 && line <= 10'000'000)
        for (Address address : addressesOfLine(*file, static_cast<int>(line))) {
            targets.push_back({{"id", address + targetBase},
                               {"label", describeAddress(address)},
                               {"line", clientLine(static_cast<int>(line))},
                               {"instructionPointerReference", memoryReference(address)}});
            break; // the line's first instruction: where a step onto it stops
        }
    send(successResponse(request, {{"targets", targets}}));
}

void gotoRequest(const Request& request) {
    requiredThread(request.arguments);
    const long long target = requiredInteger(request.arguments, "targetId") - targetBase;
    if (target < 0 || target > 0xFFFF) {
        fail(request, "no such target: " + std::to_string(target + targetBase));
        return;
    }
    if (!requireStopped(request)) return;
    cutFutureBeforeInput();
    static_cast<void>(setRegister("PC", static_cast<unsigned>(target)));
    resumed();
    send(successResponse(request));
    send(event("stopped",
               {{"reason", "goto"}, {"threadId", threadId}, {"allThreadsStopped", true}}));
}

void breakpointLocations(const Request& request) {
    const long long first = ownLine(requiredInteger(request.arguments, "line"));
    const long long last =
        std::min(ownLine(optionalInteger(request.arguments, "endLine", first)), first + 100'000);
    const auto file = requestFile(request);
    Json locations = Json::array();
    if (file)
        for (long long line = std::max(first, 1LL); line <= last; ++line)
            if (!addressesOfLine(*file, static_cast<int>(line)).empty())
                locations.push_back({{"line", clientLine(static_cast<int>(line))}});
    send(successResponse(request, {{"breakpoints", locations}}));
}

// The word before the cursor, completed: at the start of the line from the console's commands,
// the registers and the labels; after it, or within [ ], from the registers and the labels.
void completions(const Request& request) {
    const std::string text = requiredString(request.arguments, "text");
    const long long column = requiredInteger(request.arguments, "column");
    const long long cursor = std::clamp(column - (conventions().columnsStartAt1 ? 1 : 0), 0LL,
                                        static_cast<long long>(text.size()));
    const std::string_view before(text.data(), static_cast<std::size_t>(cursor));
    const std::size_t wordStart = before.find_last_of(" \t[") + 1; // npos + 1 is 0
    const std::string_view word = before.substr(wordStart);
    const bool firstWord = trimmed(before.substr(0, wordStart)).empty();
    std::set<std::string> seen;
    Json targets = Json::array();
    const auto offer = [&](const std::string& label, const char* type) {
        if (!startsWithFolded(label, word) || !seen.insert(label).second) return;
        targets.push_back({{"label", label},
                           {"type", type},
                           {"start", clientColumn(static_cast<int>(wordStart) + 1)},
                           {"length", word.size()}});
    };
    if (firstWord && session.config.consoleCommands)
        for (const std::string& command : consoleCommandNames())
            offer(command, "keyword");
    for (const char* name : {"A", "X", "Y", "S", "P", "PC", "N", "V", "B", "D", "I", "Z", "C"})
        offer(name, "variable");
    for (const NamedAddress& symbol : allSymbols())
        offer(symbol.name, "reference");
    send(successResponse(request, {{"targets", targets}}));
}

void exceptionInfo(const Request& request) {
    requiredThread(request.arguments);
    if (!requireStopped(request)) return;
    const auto stop = lastStop();
    if (!stop || (stop->reason != StopReason::brk && stop->reason != StopReason::halt)) {
        fail(request, "the machine did not stop on an exception");
        return;
    }
    const bool brk = stop->reason == StopReason::brk;
    const std::string description =
        brk ? "BRK at " + hexWord(stop->pc)
            : "halted: opcode " + hexByte(stop->opcode) + " at " + hexWord(stop->pc);
    send(successResponse(
        request,
        {{"exceptionId", brk ? "brk" : "halt"},
         {"description", description},
         {"breakMode", "always"},
         {"details", {{"message", description}, {"typeName", brk ? "BRK" : "halting opcode"}}}}));
}

// A register or a flag takes the value; [ADDR] and a label or an address take it as the byte
// stored there, as a watch on a variable is edited.
void setExpression(const Request& request) {
    const std::string expression(trimmed(requiredString(request.arguments, "expression")));
    const std::string text = requiredString(request.arguments, "value");
    const bool hex = hexFormat(request.arguments);
    if (!requireStopped(request)) return;
    const auto value = readValue(text);
    if (!value) {
        fail(request, "'" + text + "' is not a value ($hh, 0xhh, %bits, #decimal or hex)");
        return;
    }
    if (registerValue(expression)) {
        cutFutureBeforeInput();
        if (auto problem = setRegister(expression, *value)) {
            fail(request, *problem);
            return;
        }
        resumed(); // a new PC or S: the frames are read again
        send(successResponse(request,
                             {{"value", valueText(*registerValue(expression), expression, hex)}}));
        return;
    }
    std::string where = expression;
    if (where.size() >= 2 && where.front() == '[' && where.back() == ']')
        where = std::string(trimmed(std::string_view(where).substr(1, where.size() - 2)));
    std::string problem;
    const auto address = addressOf(where, &problem);
    if (!address) {
        fail(request, problem);
        return;
    }
    if (*value > 0xFF) {
        fail(request, "'" + text + "' does not fit in a byte");
        return;
    }
    cutFutureBeforeInput();
    pokeByte(*address, static_cast<Byte>(*value));
    send(successResponse(
        request, {{"value", valueText(Value{peekByte(*address), false, true}, expression, hex)}}));
}

void loadedSources(const Request& request) {
    Json sources = Json::array();
    std::set<std::string> paths;
    for (const std::string& file : sourceFiles()) {
        Json source = sourceFor(file);
        if (paths.insert(source.value("path", "")).second) sources.push_back(std::move(source));
    }
    send(successResponse(request, {{"sources", sources}}));
}

} // namespace tesk::dap::detail
