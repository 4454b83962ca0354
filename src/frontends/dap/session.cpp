#include "frontends/dap/session.h"

#include "frontends/common/machine_start.h"
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/common/console_commands.h"
#include "debug/core.h"
#include "frontends/dap/session_detail.h"
#include "frontends/dap/transport.h"
#include "debug/symbols.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/image_files.h"
#include "rom_files.h"
#include "screen/terminal.h"
#include "frontends/common/command_files.h"
#include "frontends/common/typein.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tesk::dap {
namespace {

using namespace detail;
namespace fs = std::filesystem;

constexpr int threadId = 1;
// The monitor sets up the PIA and prints its prompt within a few thousand instructions; a start
// address is entered once it first waits for a key, or after this many at the most.
constexpr int monitorStartLimit = 1'000'000;
// A source line is looked for this far past the requested one when the file cannot be read.
constexpr int lineSearchLimit = 10'000;
// No source file is longer; a line past it is taken as this one.
constexpr int maxSourceLine = 10'000'000;

enum class BreakpointKind { source, function, instruction, data };

// The check cannot see through the JSON members' invariant assertions in the implicit moves.
struct DapBreakpoint { // NOLINT(bugprone-exception-escape)
    int id = 0;
    BreakpointKind kind = BreakpointKind::source;
    int coreId = 0; // 0 while unresolved
    Json request;   // as the client sent it, to resolve again after a new launch
    Json reported;  // what was last told to the client
    // A data breakpoint's condition and hit rule, which this side tests at its stops.
    std::optional<Condition> condition;
    HitRule hitRule;
    std::uint64_t hits = 0;
};

enum class StepKind { none, over, into, out };

struct LineStep {
    StepKind kind = StepKind::none;
    std::string file;
    int line = 0;
    std::size_t depth = 0;
};

// A file a launch read, as it stood then; a restart that finds it changed (the program rebuilt)
// launches afresh rather than put the old one back.
struct FileStamp {
    std::string path;
    std::uintmax_t size = 0;
    fs::file_time_type written;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    std::error_code error;
    FileStamp stamp{path, fs::file_size(path, error), {}};
    stamp.written = fs::last_write_time(path, error); // either gives a fixed value on an error
    return stamp;
}

// The machine as a launch left it, before its first instruction: a restart with the same
// arguments puts it back, queues the same type-ins again and goes on as the launch did.
struct LaunchPoint {
    Snapshot machine;
    std::vector<TypeInText> typeIns;
    std::vector<FileStamp> files; // the program, the symbol files, the type-in files
};

struct Session {
    SessionConfig config;
    ClientConventions conventions;
    unsigned client = 0; // the connection being served; 0: none
    bool initialized = false;
    bool launchSeen = false; // launch or attach
    bool launched = false;   // launch (the machine is ours to end)
    bool configured = false; // configurationDone answered
    std::optional<Request> heldLaunch;
    Json launchArguments;
    std::optional<LaunchPoint> launchPoint;
    bool stopOnEntry = false;
    bool stopDeferred = false; // a stop that came before configurationDone was answered
    bool running = false;      // the machine may run (configured, or started for attaching)
    std::uint64_t announcedSerial = 0;
    LineStep lineStep;
    std::string sourceRoot;
    std::vector<DapBreakpoint> breakpoints;
    int nextBreakpointId = 1;
    std::vector<Address> framePcs;
    std::string pendingOutput;
    bool over = false;
    int status = 0;
    std::vector<std::string> exceptionFilters{"halt"};
};
Session session;
int stopListener = 0;

// Back to a session of nothing, swapped rather than assigned from a temporary (which the
// optimiser takes for a read of members not yet set).
void clearSession() {
    Session fresh;
    std::swap(session, fresh);
}

// ---- small helpers --------------------------------------------------------------------------

std::string stringArgument(const Json& arguments, const char* name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

bool boolArgument(const Json& arguments, const char* name, bool otherwise) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_boolean()) return otherwise;
    return found->get<bool>();
}

// A string or a list of strings.
std::vector<std::string> listArgument(const Json& arguments, const char* name) {
    std::vector<std::string> list;
    const auto found = arguments.find(name);
    if (found == arguments.end()) return list;
    if (found->is_string()) list.push_back(found->get<std::string>());
    if (found->is_array())
        for (const Json& item : *found)
            if (item.is_string()) list.push_back(item.get<std::string>());
    return list;
}

std::string normalPath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) return path;
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

std::string resolvedAgainst(const std::string& base, const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute() || base.empty()) return path;
    return (fs::path(base) / path).string();
}

void flushOutput() {
    if (session.pendingOutput.empty()) return;
    if (session.client)
        send(event("output", {{"category", "stdout"}, {"output", session.pendingOutput}}));
    session.pendingOutput.clear();
}

// ---- the display, and the monitor's first wait for a key -------------------------------------

bool keyboardPolledOnce = false;

void displayed(Byte c) {
    session.pendingOutput += c == 0x0D ? '\n' : static_cast<char>(c);
    if (c == 0x0D || session.pendingOutput.size() >= 4096) flushOutput();
}

void keyboardPolled() {
    keyboardPolledOnce = true;
    flushOutput();
}

void keyboardPolledOnly() {
    keyboardPolledOnce = true;
}

void displayedNowhere(Byte) {}

const PiaWatcher outputWatcher{displayed, keyboardPolled};
const PiaWatcher startWatcher{displayedNowhere, keyboardPolledOnly};

void watchDisplay() {
    setPiaWatcher(session.config.displayAsOutput ? &outputWatcher : nullptr);
}

// ---- breakpoints ----------------------------------------------------------------------------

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
    if (const auto line = sourceLineAt(address)) {
        reported["source"] = sourceFor(line->file);
        reported["line"] = clientLine(line->line);
    }
    return reported;
}

// The recorded file name of the debug files that names the file at path.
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
    breakpoint.coreId = 0;
}

// Places breakpoint in the core from its request; what to tell the client.
Json resolve(DapBreakpoint& breakpoint) {
    removeFromCore(breakpoint);
    const Json& request = breakpoint.request;
    BreakpointOptions options;
    if (breakpoint.kind != BreakpointKind::data) {
        if (auto problem = breakpointOptions(request, options))
            return unverified(breakpoint.id, *problem);
    }
    std::optional<Address> address;
    switch (breakpoint.kind) {
    case BreakpointKind::source: {
        const std::string path = stringArgument(request, "path");
        const auto recorded = recordedFileFor(path);
        if (!recorded)
            return unverified(breakpoint.id,
                              "no debug information for " + fs::path(path).filename().string(),
                              !session.launchSeen);
        const int first = std::clamp(request.value("line", 1), 1, maxSourceLine);
        const int count = lineCount(path, first);
        const int last = count > 0 ? count : first + lineSearchLimit;
        for (int line = first; line <= last && !address; ++line) {
            const std::vector<Address> addresses = addressesOfLine(*recorded, line);
            if (!addresses.empty()) address = addresses.front();
        }
        if (!address)
            return unverified(breakpoint.id, "no code at or after line " + std::to_string(first) +
                                                 " of " + fs::path(path).filename().string());
        break;
    }
    case BreakpointKind::function: {
        const std::string name = stringArgument(request, "name");
        std::string problem;
        address = addressOf(name, &problem);
        if (!address) return unverified(breakpoint.id, problem, !session.launchSeen);
        break;
    }
    case BreakpointKind::instruction: {
        const auto base = readMemoryReference(stringArgument(request, "instructionReference"));
        const long long at = base ? *base + request.value("offset", 0LL) : -1;
        if (at < 0 || at > 0xFFFF)
            return unverified(breakpoint.id, "no such address: " +
                                                 stringArgument(request, "instructionReference"));
        address = static_cast<Address>(at);
        break;
    }
    case BreakpointKind::data: {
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
    }
    breakpoint.coreId = addBreakpoint(*address, options);
    return verifiedAt(breakpoint.id, *address);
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
        if (breakpoint.coreId == coreId) return &breakpoint;
    return nullptr;
}

void applyExceptionFilters() {
    const auto& filters = session.exceptionFilters;
    setCatchBrk(std::find(filters.begin(), filters.end(), "brk") != filters.end());
    setCatchHalt(std::find(filters.begin(), filters.end(), "halt") != filters.end());
}

// ---- the machine ----------------------------------------------------------------------------

// Runs the monitor from its reset until it first waits for a key, on this thread.
void runMonitorToItsPrompt() {
    keyboardPolledOnce = false;
    setPiaWatcher(&startWatcher);
    // The charges belong to the slice the emulation thread was paused in, if any.
    const std::int32_t charged = cycleCount;
    for (int i = 0; i < monitorStartLimit && !keyboardPolledOnce; ++i) {
        cycleCount = 0;
        cpuStep();
    }
    cycleCount = charged;
    watchDisplay();
}

// The launch's loading, on a machine reset as hard as Ctrl+H resets it; the problem's text.
// A launch's type-ins: queued here headless, where this thread runs the machine and its queue;
// in the window handed to the main thread, whose queue it is, in place of what it types.
void startTypeIns(const std::vector<TypeInText>& typeIns) {
    if (session.config.displayAsOutput) {
        for (const TypeInText& typeIn : typeIns)
            queueTypeIn(typeIn.text, typeIn.source.c_str());
        return;
    }
    if (typeIns.empty()) return;
    std::vector<HandedTypeIn> handed;
    handed.reserve(typeIns.size());
    for (const TypeInText& typeIn : typeIns)
        handed.push_back({typeIn.text, typeIn.source});
    handOverTypeIns(std::move(handed));
}

std::optional<std::string> launchMachine(const Json& arguments) {
    const std::string cwd = stringArgument(arguments, "cwd");
    const std::string program = resolvedAgainst(cwd, stringArgument(arguments, "program"));
    const std::string loadAddress = stringArgument(arguments, "loadAddress");
    std::optional<unsigned> binaryStart;
    if (!loadAddress.empty()) {
        binaryStart = readValue(loadAddress);
        if (!binaryStart || *binaryStart > 0xFFFF)
            return "loadAddress '" + loadAddress + "' is not a hex address from 0 to FFFF";
    }
    if (!program.empty()) {
        std::error_code error;
        if (!fs::is_regular_file(program, error))
            return "cannot open the program '" + program + "'";
    }
    std::vector<TypeInText> typeIns;
    std::vector<FileStamp> files;
    if (!program.empty()) files.push_back(stampOf(program));
    for (const std::string& path : listArgument(arguments, "typeIn")) {
        TypeInText typeIn{path, {}};
        const std::string resolved = resolvedAgainst(cwd, path);
        if (auto problem = readTypeInText(resolved, typeIn.text)) return problem;
        typeIns.push_back(std::move(typeIn));
        files.push_back(stampOf(resolved));
    }
    std::vector<std::string> symbolFiles = listArgument(arguments, "symbols");
    for (const std::string& extra : listArgument(arguments, "dbgFile"))
        symbolFiles.push_back(extra);

    const EmulationPause paused;
    session.sourceRoot = stringArgument(arguments, "sourceRoot");
    if (session.sourceRoot.empty()) session.sourceRoot = cwd;
    clearSymbols();
    static_cast<void>(loadSymbolFile(romPath("monitor.lbl"))); // the monitor's names, if installed
    for (const std::string& file : symbolFiles) {
        const std::string path = resolvedAgainst(cwd, file);
        std::error_code error;
        if (!fs::is_regular_file(path, error)) return "cannot open the symbols file '" + file + "'";
        if (auto problem = loadSymbolFile(path)) return problem;
        files.push_back(stampOf(path));
        if (session.sourceRoot.empty())
            session.sourceRoot = fs::absolute(fs::path(path)).parent_path().string();
    }

    if (session.config.displayAsOutput) cancelTypeIn(); // the window's queue is the main thread's
    clearMachine();
    if (!program.empty()) {
        const int loaded =
            binaryStart ? loadBinaryImage(program.c_str(), static_cast<Address>(*binaryStart))
                        : loadTextImage(program.c_str());
        if (!loaded) return "cannot read the program '" + program + "'";
    }
    cpuReset();
    const std::string start = stringArgument(arguments, "start");
    if (!start.empty()) {
        std::string problem;
        const auto address = addressOf(start, &problem);
        if (!address) return "start '" + start + "': " + problem;
        runMonitorToItsPrompt();
        PC = *address;
    }
    startTypeIns(typeIns);
    session.stopOnEntry = boolArgument(arguments, "stopOnEntry", false);
    debugMachineReplaced();
    stopAtEntry();
    session.launchPoint = LaunchPoint{captureMachine(), std::move(typeIns), std::move(files)};
    return std::nullopt;
}

// The launch's arguments without the members a client keeps for itself ("__sessionId", ...).
Json launchSettings(const Json& arguments) {
    if (!arguments.is_object()) return arguments;
    Json settings = Json::object();
    for (auto member = arguments.begin(); member != arguments.end(); ++member)
        if (!member.key().starts_with("__")) settings[member.key()] = member.value();
    return settings;
}

// Whether a restart with arguments may put the launch point back: the same launch, of files
// that have not changed since.
bool launchPointHolds(const Json& arguments) {
    if (!session.launchPoint) return false;
    if (launchSettings(arguments) != launchSettings(session.launchArguments)) return false;
    return std::all_of(session.launchPoint->files.begin(), session.launchPoint->files.end(),
                       [](const FileStamp& file) { return stampOf(file.path) == file; });
}

// The launch again, from its snapshot: the machine as it stood before its first instruction,
// the type-ins queued again, the entry stop to come. The machine is held (EmulationPause).
void restoreLaunchPoint() {
    const LaunchPoint& point = *session.launchPoint;
    if (session.config.displayAsOutput) cancelTypeIn(); // the window's queue is the main thread's
    restoreMachine(point.machine);
    startTypeIns(point.typeIns);
    debugMachineReplaced();
    stopAtEntry();
}

// Tells the client where the machine stopped, unless the stop belongs to a line step that goes
// on or to the configuration.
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

void announce(const StopEvent& stop) {
    if (stop.reason == StopReason::entry && !session.stopOnEntry) {
        debugContinue();
        return;
    }
    if (stop.reason == StopReason::watchpoint) {
        DapBreakpoint* breakpoint = byCoreId(stop.watchpoint);
        if (breakpoint && !dataBreakpointStops(*breakpoint)) {
            debugContinue(); // not this time: on, as if it had not stopped
            return;
        }
    }
    LineStep& step = session.lineStep;
    if (step.kind != StepKind::none &&
        (stop.reason == StopReason::step || stop.reason == StopReason::until)) {
        const auto here = sourceLineAt(PC);
        bool goesOn = false;
        if (step.kind != StepKind::out) {
            if (!here) {
                if (callRecord().size() > step.depth) {
                    goesOn = !debugFinish(); // into code without lines: back out of it
                }
            } else if (here->file == step.file && here->line == step.line) {
                goesOn = !(step.kind == StepKind::over ? debugNext(1) : debugStep(1));
            }
        }
        if (goesOn) return;
    }
    step = {};
    flushOutput();

    Json body = {{"threadId", threadId}, {"allThreadsStopped", true}};
    Json hit = Json::array();
    std::string reason;
    switch (stop.reason) {
    case StopReason::entry:
        reason = "entry";
        break;
    case StopReason::step:
    case StopReason::until:
        reason = "step";
        break;
    case StopReason::pause:
        reason = "pause";
        break;
    case StopReason::breakpoint: {
        reason = "breakpoint";
        for (int coreId : stop.breakpoints) {
            const DapBreakpoint* breakpoint = byCoreId(coreId);
            if (!breakpoint) continue;
            if (hit.empty())
                reason = breakpoint->kind == BreakpointKind::function ? "function breakpoint"
                         : breakpoint->kind == BreakpointKind::instruction
                             ? "instruction breakpoint"
                             : "breakpoint";
            hit.push_back(breakpoint->id);
        }
        break;
    }
    case StopReason::watchpoint: {
        reason = "data breakpoint";
        if (const DapBreakpoint* breakpoint = byCoreId(stop.watchpoint))
            hit.push_back(breakpoint->id);
        const std::string stored = stop.storedValue != stop.accessValue
                                       ? ", stored as " + hexByte(stop.storedValue) + ","
                                       : "";
        body["description"] = std::string(stop.accessWrite ? "write of " : "read of ") +
                              hexByte(stop.accessValue) + (stop.accessWrite ? " to " : " from ") +
                              hexWord(stop.accessAddress) + stored + " by the instruction at " +
                              hexWord(stop.instructionPc);
        break;
    }
    case StopReason::halt:
        reason = "exception";
        body["text"] = "halting opcode";
        body["description"] = "halted: opcode " + hexByte(stop.opcode) + " at " + hexWord(stop.pc);
        break;
    case StopReason::brk:
        reason = "exception";
        body["text"] = "BRK";
        body["description"] = "BRK at " + hexWord(stop.pc);
        break;
    }
    body["reason"] = reason;
    if (!hit.empty()) body["hitBreakpointIds"] = hit;
    send(event("stopped", body));
}

// Looks for a stop not yet dealt with.
void noticeStop() {
    if (!session.client || !session.running || !machineStopped()) return;
    const auto stop = lastStop();
    if (!stop || stop->serial == session.announcedSerial) return;
    session.announcedSerial = stop->serial;
    session.framePcs.clear();
    if (!session.configured) {
        session.stopDeferred = true;
        return;
    }
    announce(*stop);
}

void resumed() {
    session.framePcs.clear();
    session.lineStep = {};
}

// ---- the requests ---------------------------------------------------------------------------

Json capabilities() {
    return {{"supportsConfigurationDoneRequest", true},
            {"supportsFunctionBreakpoints", true},
            {"supportsConditionalBreakpoints", true},
            {"supportsHitConditionalBreakpoints", true},
            {"supportsEvaluateForHovers", true},
            {"supportsSetVariable", true},
            {"supportsRestartRequest", true},
            {"supportsTerminateRequest", true},
            {"supportTerminateDebuggee", true},
            {"supportsReadMemoryRequest", true},
            {"supportsWriteMemoryRequest", true},
            {"supportsDisassembleRequest", true},
            {"supportsSteppingGranularity", true},
            {"supportsInstructionBreakpoints", true},
            {"supportsDataBreakpoints", true},
            {"supportsDataBreakpointBytes", true},
            {"exceptionBreakpointFilters",
             Json::array({{{"filter", "brk"},
                           {"label", "BRK"},
                           {"default", false},
                           {"description", "Stop before a BRK instruction"}},
                          {{"filter", "halt"},
                           {"label", "Halting opcode"},
                           {"default", true},
                           {"description", "Stop before an opcode that halts the processor"}}})}};
}

void initialize(const Request& request) {
    if (session.initialized) {
        fail(request, "initialize was already sent");
        return;
    }
    const Json& arguments = request.arguments;
    session.conventions.linesStartAt1 = boolArgument(arguments, "linesStartAt1", true);
    session.conventions.columnsStartAt1 = boolArgument(arguments, "columnsStartAt1", true);
    session.conventions.supportsMemoryReferences =
        boolArgument(arguments, "supportsMemoryReferences", false);
    session.initialized = true;
    send(successResponse(request, capabilities()));
    send(event("initialized"));
}

// The held launch or attach is answered once configurationDone has been.
void answerLaunch() {
    if (!session.heldLaunch || !session.configured) return;
    send(successResponse(*session.heldLaunch));
    session.heldLaunch.reset();
    session.running = true;
    if (session.stopDeferred) {
        session.stopDeferred = false;
        if (const auto stop = lastStop()) announce(*stop);
    }
}

void launch(const Request& request) {
    if (session.launchSeen) {
        fail(request, "the session has already been launched or attached");
        return;
    }
    // The stops before this one are not the session's; the entry stop may come as soon as the
    // machine is let go at the end of launchMachine, on the emulation thread.
    const auto before = lastStop();
    session.announcedSerial = before ? before->serial : 0;
    if (auto problem = launchMachine(request.arguments)) {
        fail(request, *problem);
        return;
    }
    session.launchSeen = true;
    session.launched = true;
    session.launchArguments = request.arguments;
    resolveAgain();
    session.heldLaunch = request;
    answerLaunch();
}

void attach(const Request& request) {
    if (session.launchSeen) {
        fail(request, "the session has already been launched or attached");
        return;
    }
    session.launchSeen = true;
    session.launched = false;
    session.heldLaunch = request;
    answerLaunch();
}

void configurationDone(const Request& request) {
    send(successResponse(request));
    if (session.configured) return;
    session.configured = true;
    applyExceptionFilters();
    if (!session.launched) {
        // Attaching: the machine goes on as it was; a stop not yet told is told now.
        session.running = true;
        session.announcedSerial = 0;
    }
    answerLaunch();
    if (!session.heldLaunch) noticeStop();
}

void threads(const Request& request) {
    send(successResponse(request,
                         {{"threads", Json::array({{{"id", threadId}, {"name", "6502"}}})}}));
}

void setBreakpoints(const Request& request) {
    const Json& arguments = request.arguments;
    std::string path;
    if (const auto source = arguments.find("source");
        source != arguments.end() && source->is_object())
        path = stringArgument(*source, "path");
    Json requests = arguments.contains("breakpoints") ? arguments["breakpoints"] : Json::array();
    if (!requests.is_array() && arguments.contains("lines") && arguments["lines"].is_array()) {
        requests = Json::array();
        for (const Json& line : arguments["lines"])
            requests.push_back({{"line", line}});
    }
    const EmulationPause paused;
    send(successResponse(
        request, {{"breakpoints", replaceBreakpoints(BreakpointKind::source, path, requests)}}));
}

void setKindBreakpoints(const Request& request, BreakpointKind kind) {
    const Json requests = request.arguments.contains("breakpoints")
                              ? request.arguments["breakpoints"]
                              : Json::array();
    const EmulationPause paused;
    send(successResponse(request,
                         {{"breakpoints", replaceBreakpoints(kind, std::string(), requests)}}));
}

void setExceptionBreakpoints(const Request& request) {
    session.exceptionFilters = listArgument(request.arguments, "filters");
    if (const auto options = request.arguments.find("filterOptions");
        options != request.arguments.end() && options->is_array())
        for (const Json& option : *options)
            if (option.is_object() && option.contains("filterId") && option["filterId"].is_string())
                session.exceptionFilters.push_back(option["filterId"].get<std::string>());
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
    const std::string name = stringArgument(arguments, "name");
    const int container = arguments.value("variablesReference", 0);
    const long long bytes = arguments.value("bytes", 1LL);
    std::optional<long long> address;
    std::string description;
    if (boolArgument(arguments, "asAddress", false)) {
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

void continueRequest(const Request& request) {
    send(successResponse(request, {{"allThreadsContinued", true}}));
    if (!session.running || !machineStopped()) return;
    resumed();
    const EmulationPause paused;
    debugContinue();
}

void stepRequest(const Request& request, StepKind kind) {
    send(successResponse(request));
    if (!session.running || !machineStopped()) return;
    resumed();
    const bool byInstruction = stringArgument(request.arguments, "granularity") == "instruction";
    const auto here = sourceLineAt(PC);
    if (!byInstruction && here)
        session.lineStep = {kind, here->file, here->line, callRecord().size()};
    const EmulationPause paused;
    switch (kind) {
    case StepKind::over:
        debugNext(1);
        break;
    case StepKind::into:
        debugStep(1);
        break;
    case StepKind::out:
        if (debugFinish()) debugStep(1); // at top level there is nothing to come back to
        break;
    case StepKind::none:
        break;
    }
}

void pause(const Request& request) {
    send(successResponse(request));
    if (session.running && !machineStopped()) requestDebugPause();
}

void endMachineSession(int status) {
    session.over = true;
    session.status = status;
}

// The client goes: its breakpoints go with it; a machine it attached to runs on.
void forgetClient() {
    for (DapBreakpoint& breakpoint : session.breakpoints)
        removeFromCore(breakpoint);
    session.breakpoints.clear();
    if (machineStopped()) debugContinue();
}

void disconnect(const Request& request) {
    const bool terminate = boolArgument(request.arguments, "terminateDebuggee", session.launched);
    send(successResponse(request));
    flushOutput();
    if (terminate || session.config.singleSession) {
        endMachineSession(0);
        return;
    }
    {
        const EmulationPause paused;
        forgetClient();
    }
    closeConnection(session.client);
    session.client = 0;
}

void terminateRequest(const Request& request) {
    send(successResponse(request));
    if (session.running && !machineStopped()) requestDebugPause();
    flushOutput();
    send(event("terminated"));
    send(event("exited", {{"exitCode", 0}}));
}

// With the launch's own arguments (or none), the launch point comes back; with others, or once a
// file it read has changed, the machine is launched afresh. Either way the breakpoints are placed
// again and stopOnEntry is honoured as at a launch.
void restart(const Request& request) {
    Json arguments = session.launchArguments;
    if (const auto given = request.arguments.find("arguments");
        given != request.arguments.end() && given->is_object())
        arguments = *given;
    if (!session.launched) {
        fail(request, "only a launched session can be restarted");
        return;
    }
    flushOutput(); // what the run before printed comes before what the restart causes
    const EmulationPause paused;
    if (launchPointHolds(arguments)) {
        restoreLaunchPoint();
    } else if (auto problem = launchMachine(arguments)) {
        fail(request, *problem);
        return;
    }
    session.launchArguments = arguments;
    session.announcedSerial = 0;
    resumed();
    send(successResponse(request));
    resolveAgain();
    if (machineStopped()) debugContinue();
}

using Handler = void (*)(const Request&);
const std::map<std::string, Handler, std::less<>> handlers = {
    {"initialize", initialize},
    {"launch", launch},
    {"attach", attach},
    {"configurationDone", configurationDone},
    {"threads", threads},
    {"setBreakpoints", setBreakpoints},
    {"setFunctionBreakpoints",
     [](const Request& r) { setKindBreakpoints(r, BreakpointKind::function); }},
    {"setInstructionBreakpoints",
     [](const Request& r) { setKindBreakpoints(r, BreakpointKind::instruction); }},
    {"setDataBreakpoints", [](const Request& r) { setKindBreakpoints(r, BreakpointKind::data); }},
    {"dataBreakpointInfo", dataBreakpointInfo},
    {"setExceptionBreakpoints", setExceptionBreakpoints},
    {"continue", continueRequest},
    {"next", [](const Request& r) { stepRequest(r, StepKind::over); }},
    {"stepIn", [](const Request& r) { stepRequest(r, StepKind::into); }},
    {"stepOut", [](const Request& r) { stepRequest(r, StepKind::out); }},
    {"pause", pause},
    {"stackTrace", stackTrace},
    {"scopes", scopes},
    {"variables", variables},
    {"setVariable", setVariable},
    {"evaluate", evaluate},
    {"readMemory", readMemory},
    {"writeMemory", writeMemory},
    {"disassemble", disassemble},
    {"restart", restart},
    {"disconnect", disconnect},
    {"terminate", terminateRequest},
};

// Requests that mean something only once the client has been told what Tesk can do.
bool needsInitialize(std::string_view command) {
    return command != "initialize" && command != "disconnect";
}

// The connection cannot go on: one line on standard error, and it is closed.
void dropConnection(const std::string& why) {
    std::fprintf(stderr, "tesk: debug client: %s; closing the connection\n", why.c_str());
    flushOutput();
    if (session.config.singleSession) {
        endMachineSession(2);
        return;
    }
    {
        const EmulationPause paused;
        forgetClient();
    }
    closeConnection(session.client);
    session.client = 0;
}

void newClient(unsigned client) {
    session.client = client;
    session.initialized = false;
    session.launchSeen = false;
    session.launched = false;
    session.configured = false;
    session.heldLaunch.reset();
    session.launchPoint.reset();
    session.stopDeferred = false;
    session.lineStep = {};
    session.framePcs.clear();
    session.exceptionFilters = {"halt"};
    resetSeq();
}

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

} // namespace

namespace detail {

void consoleCommand(const Request& request, const std::string& line) {
    if (!session.config.consoleCommands) {
        fail(request, "no console here");
        return;
    }
    const auto [word, rest] = splitCommand(line);
    static const std::vector<std::string> runCommands = {
        "continue", "c", "step", "s", "next", "n", "finish", "fin", "until", "pause", "quit"};
    if (std::find(runCommands.begin(), runCommands.end(), word) == runCommands.end()) {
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
    if (problem) {
        fail(request, problem->starts_with("error:") ? *problem : "error: " + *problem);
        return;
    }
    send(successResponse(request, {{"result", ""}, {"variablesReference", 0}}));
    send(event("continued", {{"threadId", threadId}, {"allThreadsContinued", true}}));
}

const ClientConventions& conventions() {
    return session.conventions;
}

const std::string& sourceRoot() {
    return session.sourceRoot;
}

std::vector<Address>& framePcs() {
    return session.framePcs;
}

bool stopped() {
    return session.running && machineStopped();
}

void fail(const Request& request, std::string_view message) {
    send(errorResponse(request.seq, request.command, message));
}

int clientLine(int line) {
    return session.conventions.linesStartAt1 ? line : line - 1;
}

int clientColumn(int column) {
    return session.conventions.columnsStartAt1 ? column : column - 1;
}

Json sourceFor(const std::string& recordedFile) {
    const std::string path = normalPath(resolvedAgainst(session.sourceRoot, recordedFile));
    return {{"name", fs::path(recordedFile).filename().string()}, {"path", path}};
}

} // namespace detail

void beginSession(const SessionConfig& config) {
    clearSession();
    session.config = config;
    session.running = !config.holdUntilConfigured;
    watchDisplay();
    stopListener = addStopListener([](const StopEvent&) { wakeSession(); });
}

void endSession() {
    setPiaWatcher(nullptr);
    if (stopListener) removeStopListener(stopListener);
    stopListener = 0;
    clearSession();
}

void handleMessageBody(const std::string& body) {
    Request request;
    if (const auto problem = readRequest(body, request)) {
        if (problem->seq) send(errorResponse(*problem->seq, problem->command, problem->text));
        dropConnection(problem->text);
        return;
    }
    const auto handler = handlers.find(request.command);
    if (handler == handlers.end()) {
        fail(request, "unknown request '" + request.command + "'");
        return;
    }
    if (!session.initialized && needsInitialize(request.command)) {
        fail(request, "'" + request.command + "' before initialize");
        return;
    }
    try {
        handler->second(request);
    } catch (const Json::exception& error) {
        // An argument of the wrong type ("line": "ten"): the request fails, the session goes on.
        fail(request, "bad arguments for '" + request.command + "': " + error.what());
    }
    noticeStop();
}

void handleIncoming(const Incoming& item) {
    if (item.kind == IncomingKind::wake) {
        noticeStop();
        return;
    }
    if (item.kind == IncomingKind::connected) {
        newClient(item.client);
        return;
    }
    if (item.client != session.client) return; // what is left of a connection already dropped
    switch (item.kind) {
    case IncomingKind::message:
        handleMessageBody(item.text);
        break;
    case IncomingKind::badFrame:
        dropConnection(item.text);
        break;
    case IncomingKind::closed:
        dropConnection("the connection ended without a disconnect");
        break;
    default:
        break;
    }
}

bool machineRuns() {
    return session.running && !machineStopped() && !session.over;
}

std::uint64_t runMachine(std::uint64_t cyclesBudget) {
    cycleCount = 0; // this loop owns the slice; only the data-sheet count goes on
    const std::uint64_t start = trueCycles;
    // The budget and the queue are looked at every few instructions, the stops after each.
    constexpr int batch = 64;
    bool going = true;
    while (going && trueCycles - start < cyclesBudget && !incomingWaiting()) {
        for (int i = 0; i < batch; ++i) {
            typeInStep();
            if (!debugExecute() || machineStopped()) {
                going = false;
                break;
            }
        }
    }
    noticeStop();
    return trueCycles - start;
}

bool sessionOver() {
    return session.over;
}

int exitStatus() {
    return session.status;
}

} // namespace tesk::dap
