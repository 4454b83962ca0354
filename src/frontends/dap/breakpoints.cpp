// The breakpoints of every kind the client sets: by source line, by function name, by
// instruction address and on data (the watchpoints), with their conditions and hit counts, and
// the exception filters. Each is kept as the client sent it, so that a new launch, with new
// symbols, resolves it again; what the client was last told is kept too, so that only a changed
// answer is sent as a breakpoint event.
#include "cpu/emulation.h"
#include "debug/symbols.h"
#include "frontends/common/code_location.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tesk::dap::detail {
namespace {

namespace fs = std::filesystem;

// A source line is looked for this far past the requested one when the file cannot be read.
constexpr int lineSearchLimit = 10'000;
// No source file is longer; a line past it is taken as this one.
constexpr int maxSourceLine = 10'000'000;

std::optional<HitRule> hitRuleFromText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    HitRule rule;
    if (text.empty()) return rule;
    rule.kind = HitRule::Kind::atLeast;
    bool plusOne = false;
    if (text.starts_with("%")) {
        rule.kind = HitRule::Kind::multiple;
        text.remove_prefix(1);
    } else if (text.starts_with("==")) {
        rule.kind = HitRule::Kind::equal;
        text.remove_prefix(2);
    } else if (text.starts_with(">=")) {
        text.remove_prefix(2);
    } else if (text.starts_with(">")) {
        plusOne = true;
        text.remove_prefix(1);
    } else if (text.starts_with("=")) {
        rule.kind = HitRule::Kind::equal;
        text.remove_prefix(1);
    }
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    rule.count = count + (plusOne ? 1 : 0);
    if (rule.count == 0) return std::nullopt;
    return rule;
}

// The condition and hit rule of a request; the problem's text when either does not read.
std::optional<std::string> breakpointOptions(const Json& request, BreakpointOptions& options) {
    const std::string condition = stringArgument(request, "condition");
    if (!condition.empty()) {
        std::string problem;
        options.condition = conditionFromText(condition, &problem);
        if (!options.condition) return "bad condition '" + condition + "': " + problem;
    }
    const std::string hits = stringArgument(request, "hitCondition");
    const auto rule = hitRuleFromText(hits);
    if (!rule) return "bad hit count '" + hits + "': give N (from the Nth hit on), ==N, >N or %N";
    options.hitRule = *rule;
    return std::nullopt;
}

Json unverified(int id, std::string message, bool pending = false) {
    Json reported = {{"id", id}, {"verified", false}, {"message", std::move(message)}};
    reported["reason"] = pending ? "pending" : "failed";
    return reported;
}

Json verifiedAt(int id, Address address) {
    Json reported = {
        {"id", id}, {"verified", true}, {"instructionReference", memoryReference(address)}};
    if (const auto line = shownLineAt(address)) {
        reported["source"] = sourceFor(line->file);
        reported["line"] = clientLine(line->line);
    }
    return reported;
}

} // namespace

std::optional<std::string> recordedFileFor(const std::string& path) {
    const std::string wanted = normalPath(path);
    const std::vector<std::string> files = sourceFiles();
    for (const std::string& file : files)
        if (normalPath(resolvedAgainst(session.sourceRoot, file)) == wanted) return file;
    const std::string base = fs::path(path).filename().string();
    for (const std::string& file : files)
        if (fs::path(file).filename().string() == base) return file;
    return std::nullopt;
}

namespace {

// The lines of the source file at path, counted up to lineSearchLimit past first; 0 when it is
// no regular file (a device such as /dev/zero would never end).
int lineCount(const std::string& path, int first) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return 0;
    std::ifstream file(path);
    int lines = 0;
    std::string line;
    while (lines < first + lineSearchLimit && std::getline(file, line))
        ++lines;
    return lines;
}

void removeFromCore(DapBreakpoint& breakpoint) {
    if (breakpoint.coreId) deleteBreakpoint(breakpoint.coreId);
    for (const int coreId : breakpoint.moreCoreIds)
        deleteBreakpoint(coreId);
    breakpoint.coreId = 0;
    breakpoint.moreCoreIds.clear();
}

// Places breakpoint in the core at address, with its condition and hit rule.
Json placeAt(DapBreakpoint& breakpoint, Address address, const BreakpointOptions& options) {
    breakpoint.coreId = addBreakpoint(address, options);
    return verifiedAt(breakpoint.id, address);
}

// A source breakpoint goes on the first line at or after the requested one that has code.
Json resolveSourceLine(DapBreakpoint& breakpoint, const BreakpointOptions& options) {
    const Json& request = breakpoint.request;
    const std::string path = stringArgument(request, "path");
    const auto recorded = recordedFileFor(path);
    if (!recorded)
        return unverified(breakpoint.id,
                          "no debug information for " + fs::path(path).filename().string(),
                          !session.launchSeen);
    if (recorded->ends_with(".c")) return resolveCLineBreakpoint(breakpoint, options, *recorded);
    const int first = std::clamp(request.value("line", 1), 1, maxSourceLine);
    const int count = lineCount(path, first);
    const int last = count > 0 ? count : first + lineSearchLimit;
    std::optional<Address> address;
    for (int line = first; line <= last && !address; ++line) {
        const std::vector<Address> addresses = addressesOfLine(*recorded, line);
        if (!addresses.empty()) address = addresses.front();
    }
    if (!address)
        return unverified(breakpoint.id, "no code at or after line " + std::to_string(first) +
                                             " of " + fs::path(path).filename().string());
    return placeAt(breakpoint, *address, options);
}

Json resolveFunction(DapBreakpoint& breakpoint, const BreakpointOptions& options) {
    const std::string name = stringArgument(breakpoint.request, "name");
    std::string problem;
    const auto location = codeLocationOf(name, &problem); // a C function's name too
    if (!location) return unverified(breakpoint.id, problem, !session.launchSeen);
    return placeAt(breakpoint, afterEntryPush(location->addresses.front()), options);
}

Json resolveInstruction(DapBreakpoint& breakpoint, const BreakpointOptions& options) {
    const Json& request = breakpoint.request;
    const auto base = readMemoryReference(stringArgument(request, "instructionReference"));
    const long long at = base ? *base + request.value("offset", 0LL) : -1;
    if (at < 0 || at > 0xFFFF)
        return unverified(breakpoint.id,
                          "no such address: " + stringArgument(request, "instructionReference"));
    return placeAt(breakpoint, static_cast<Address>(at), options);
}

// A data breakpoint watches the bytes of its dataId ("0x0300:2"); its condition and hit rule
// stay on this side, which tests them at each of its stops.
Json resolveData(DapBreakpoint& breakpoint) {
    const Json& request = breakpoint.request;
    const std::string dataId = stringArgument(request, "dataId");
    const std::size_t colon = dataId.find(':');
    const auto first = readMemoryReference(dataId.substr(0, colon));
    long long length = 1;
    if (colon != std::string::npos) {
        const auto given = readMemoryReference(dataId.substr(colon + 1));
        length = given ? *given : 0;
    }
    if (!first || *first < 0 || *first > 0xFFFF || length < 1 || *first + length - 1 > 0xFFFF)
        return unverified(breakpoint.id, "no such data: " + dataId);
    const std::string access = stringArgument(request, "accessType");
    const WatchKind kind = access == "read"        ? WatchKind::read
                           : access == "readWrite" ? WatchKind::readWrite
                                                   : WatchKind::write;
    BreakpointOptions options;
    if (auto problem = breakpointOptions(request, options))
        return unverified(breakpoint.id, *problem);
    breakpoint.coreId = addWatchpoint(static_cast<Address>(*first),
                                      static_cast<Address>(*first + length - 1), kind);
    breakpoint.condition = options.condition;
    breakpoint.hitRule = options.hitRule;
    breakpoint.hits = 0;
    Json reported = {{"id", breakpoint.id},
                     {"verified", true},
                     {"instructionReference", memoryReference(static_cast<Address>(*first))}};
    return reported;
}

// Places breakpoint in the core from its request; what to tell the client. A data breakpoint
// reads its condition and hit rule once its bytes are known, the others before anything else.
Json resolve(DapBreakpoint& breakpoint) {
    removeFromCore(breakpoint);
    if (breakpoint.kind == BreakpointKind::data) return resolveData(breakpoint);
    BreakpointOptions options;
    if (auto problem = breakpointOptions(breakpoint.request, options))
        return unverified(breakpoint.id, *problem);
    if (breakpoint.kind == BreakpointKind::source) return resolveSourceLine(breakpoint, options);
    if (breakpoint.kind == BreakpointKind::function) return resolveFunction(breakpoint, options);
    return resolveInstruction(breakpoint, options);
}

// Replaces the breakpoints of kind (and, for source breakpoints, of the file at path) by those
// of requests; answers with one entry for each, in order.
Json replaceBreakpoints(BreakpointKind kind, const std::string& path, const Json& requests) {
    auto& all = session.breakpoints;
    for (auto it = all.begin(); it != all.end();) {
        if (it->kind == kind &&
            (kind != BreakpointKind::source || stringArgument(it->request, "path") == path)) {
            removeFromCore(*it);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    Json answered = Json::array();
    if (!requests.is_array()) return answered;
    for (const Json& item : requests) {
        DapBreakpoint breakpoint;
        breakpoint.id = session.nextBreakpointId++;
        breakpoint.kind = kind;
        breakpoint.request = item.is_object() ? item : Json::object();
        if (kind == BreakpointKind::source) {
            breakpoint.request["path"] = path;
            // Lines as this side counts them, from 1.
            const int line = std::clamp(breakpoint.request.value("line", 0), -1, maxSourceLine);
            breakpoint.request["line"] = session.conventions.linesStartAt1 ? line : line + 1;
        }
        breakpoint.reported = resolve(breakpoint);
        answered.push_back(breakpoint.reported);
        all.push_back(std::move(breakpoint));
    }
    return answered;
}

void setKindBreakpoints(const Request& request, BreakpointKind kind) {
    const Json& requests = requiredArray(request.arguments, "breakpoints");
    const EmulationPause paused;
    send(successResponse(request,
                         {{"breakpoints", replaceBreakpoints(kind, std::string(), requests)}}));
}

} // namespace

// After a launch has loaded new symbols: places every breakpoint again and tells the client of
// those whose answer changed.
void resolveAgain() {
    for (DapBreakpoint& breakpoint : session.breakpoints) {
        Json reported = resolve(breakpoint);
        if (reported != breakpoint.reported) {
            breakpoint.reported = reported;
            send(event("breakpoint", {{"reason", "changed"}, {"breakpoint", reported}}));
        }
    }
}

DapBreakpoint* byCoreId(int coreId) {
    for (DapBreakpoint& breakpoint : session.breakpoints)
        if (breakpoint.coreId == coreId ||
            std::find(breakpoint.moreCoreIds.begin(), breakpoint.moreCoreIds.end(), coreId) !=
                breakpoint.moreCoreIds.end())
            return &breakpoint;
    return nullptr;
}

void applyExceptionFilters() {
    const auto& filters = session.exceptionFilters;
    setCatchBrk(std::find(filters.begin(), filters.end(), "brk") != filters.end());
    setCatchHalt(std::find(filters.begin(), filters.end(), "halt") != filters.end());
}

void forgetBreakpoints() {
    for (DapBreakpoint& breakpoint : session.breakpoints)
        removeFromCore(breakpoint);
    session.breakpoints.clear();
}

// Whether a data breakpoint's condition and hit rule let its stop stand (the hit counted).
bool dataBreakpointStops(DapBreakpoint& breakpoint) {
    if (breakpoint.condition && !conditionHolds(*breakpoint.condition)) return false;
    const std::uint64_t hit = ++breakpoint.hits;
    const HitRule& rule = breakpoint.hitRule;
    switch (rule.kind) {
    case HitRule::Kind::always:
        return true;
    case HitRule::Kind::equal:
        return hit == rule.count;
    case HitRule::Kind::atLeast:
        return hit >= rule.count;
    case HitRule::Kind::multiple:
        return rule.count != 0 && hit % rule.count == 0;
    }
    return true;
}

const char* stopReason(BreakpointKind kind) {
    return kind == BreakpointKind::function      ? "function breakpoint"
           : kind == BreakpointKind::instruction ? "instruction breakpoint"
                                                 : "breakpoint";
}

void setBreakpoints(const Request& request) {
    const Json& arguments = request.arguments;
    const std::string path = optionalString(requiredObject(arguments, "source"), "path");
    Json requests = optionalArray(arguments, "breakpoints");
    if (!arguments.contains("breakpoints"))
        for (const Json& line : optionalArray(arguments, "lines"))
            requests.push_back({{"line", line}});
    const EmulationPause paused;
    send(successResponse(
        request, {{"breakpoints", replaceBreakpoints(BreakpointKind::source, path, requests)}}));
}

void setFunctionBreakpoints(const Request& request) {
    setKindBreakpoints(request, BreakpointKind::function);
}

void setInstructionBreakpoints(const Request& request) {
    setKindBreakpoints(request, BreakpointKind::instruction);
}

void setDataBreakpoints(const Request& request) {
    setKindBreakpoints(request, BreakpointKind::data);
}

void setExceptionBreakpoints(const Request& request) {
    std::vector<std::string> filters;
    for (const Json& filter : requiredArray(request.arguments, "filters")) {
        if (!filter.is_string()) throw BadArgument("argument 'filters' is not a list of strings");
        filters.push_back(filter.get<std::string>());
    }
    for (const Json& option : optionalArray(request.arguments, "filterOptions")) {
        if (!option.is_object())
            throw BadArgument("argument 'filterOptions' is not a list of objects");
        filters.push_back(requiredString(option, "filterId"));
    }
    session.exceptionFilters = std::move(filters);
    Json answered = Json::array();
    for (const std::string& filter : session.exceptionFilters) {
        const bool known = filter == "brk" || filter == "halt";
        Json entry = {{"verified", known}};
        if (!known) entry["message"] = "no such filter: " + filter;
        answered.push_back(entry);
    }
    if (session.configured) applyExceptionFilters();
    send(successResponse(request, {{"breakpoints", answered}}));
}

void dataBreakpointInfo(const Request& request) {
    const Json& arguments = request.arguments;
    const std::string name = requiredString(arguments, "name");
    const long long container = optionalInteger(arguments, "variablesReference", 0);
    const long long bytes = optionalInteger(arguments, "bytes", 1);
    std::optional<long long> address;
    std::string description;
    if (optionalBool(arguments, "asAddress", false)) {
        address = readMemoryReference(name);
    } else if (container == zeroPageReference || container == stackReference) {
        if (const auto value = readValue(name))
            address = *value + (container == stackReference && *value < 0x100 ? 0x100 : 0);
    } else if (container == registersReference) {
        description = "a register cannot be watched";
    } else {
        std::string problem;
        const auto value = evaluateExpression(name, problem);
        if (value && value->isAddress)
            address = value->value;
        else
            description = value ? name + " is not a place in memory" : problem;
    }
    Json body;
    if (address && *address >= 0 && *address <= 0xFFFF && bytes >= 1 &&
        *address + bytes - 1 <= 0xFFFF) {
        const auto first = static_cast<Address>(*address);
        body = {{"dataId", memoryReference(first) + ":" + std::to_string(bytes)},
                {"description", bytes == 1 ? hexWord(first)
                                           : hexWord(first) + "-" +
                                                 hexWord(static_cast<unsigned>(first + bytes - 1))},
                {"accessTypes", Json::array({"read", "write", "readWrite"})},
                {"canPersist", true}};
    } else {
        body = {{"dataId", nullptr},
                {"description",
                 description.empty() ? "no such place in memory: " + name : description}};
    }
    send(successResponse(request, body));
}

} // namespace tesk::dap::detail
