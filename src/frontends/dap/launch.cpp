// Launching the machine and attaching to it: launch loads a program, symbols and type-ins on a
// machine reset as hard as Ctrl+H resets it and keeps a snapshot of it before its first
// instruction; attach takes the machine as it runs. Both are answered at once; the machine runs
// from configurationDone on, and restart puts the launch back.
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/source_level.h"
#include "debug/symbols.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/typein.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "media/image_files.h"
#include "rom_files.h"

#include <algorithm>
#include <filesystem>

namespace tesk::dap::detail {
namespace {

namespace fs = std::filesystem;

// The monitor sets up the PIA and prints its prompt within a few thousand instructions; a start
// address is entered once it first waits for a key, or after this many at the most.
constexpr int monitorStartLimit = 1'000'000;

FileStamp stampOf(const std::string& path) {
    std::error_code error;
    FileStamp stamp{path, fs::file_size(path, error), {}};
    stamp.written = fs::last_write_time(path, error); // either gives a fixed value on an error
    return stamp;
}

// ---- the monitor's first wait for a key -------------------------------------------------------

bool keyboardPolledOnce = false;

void keyboardPolledOnly() {
    keyboardPolledOnce = true;
}

void displayedNowhere(Byte) {}

const PiaWatcher startWatcher{displayedNowhere, keyboardPolledOnly};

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

// ---- a launch -------------------------------------------------------------------------------

// What a launch reads from the disk, checked before the machine is touched.
struct LaunchFiles {
    std::string cwd;
    std::string program;                 // empty: none
    std::optional<unsigned> binaryStart; // a binary image's load address; none: a text image
    std::vector<TypeInText> typeIns;
    std::vector<std::string> symbolFiles;
    std::vector<FileStamp> stamps;
};

// The launch's program and type-ins, read from its arguments; the problem's text.
std::optional<std::string> readLaunchFiles(const Json& arguments, LaunchFiles& files) {
    // Read here, before the machine is touched, so that one of the wrong type changes nothing.
    static_cast<void>(optionalString(arguments, "sourceRoot"));
    static_cast<void>(optionalString(arguments, "start"));
    static_cast<void>(optionalBool(arguments, "stopOnEntry", false));
    files.cwd = optionalString(arguments, "cwd");
    const std::string& cwd = files.cwd;
    files.program = resolvedAgainst(cwd, optionalString(arguments, "program"));
    const std::string& program = files.program;
    const std::string loadAddress = optionalString(arguments, "loadAddress");
    if (!loadAddress.empty()) {
        files.binaryStart = readValue(loadAddress);
        if (!files.binaryStart || *files.binaryStart > 0xFFFF)
            return "loadAddress '" + loadAddress + "' is not a hex address from 0 to FFFF";
    }
    if (!program.empty()) {
        std::error_code error;
        if (!fs::is_regular_file(program, error))
            return "cannot open the program '" + program + "'";
    }
    if (!program.empty()) files.stamps.push_back(stampOf(program));
    for (const std::string& path : listArgument(arguments, "typeIn")) {
        TypeInText typeIn{path, {}};
        const std::string resolved = resolvedAgainst(cwd, path);
        if (auto problem = readTypeInText(resolved, typeIn.text)) return problem;
        files.typeIns.push_back(std::move(typeIn));
        files.stamps.push_back(stampOf(resolved));
    }
    files.symbolFiles = listArgument(arguments, "symbols");
    for (const std::string& extra : listArgument(arguments, "dbgFile"))
        files.symbolFiles.push_back(extra);
    return std::nullopt;
}

// The monitor's names and the launch's symbol files, in place of those loaded before; the source
// root they resolve against. The problem's text.
std::optional<std::string> loadLaunchSymbols(const Json& arguments, LaunchFiles& files) {
    session.sourceRoot = optionalString(arguments, "sourceRoot");
    if (session.sourceRoot.empty()) session.sourceRoot = files.cwd;
    clearSymbols();
    static_cast<void>(loadSymbolFile(romPath("monitor.lbl"))); // the monitor's names, if installed
    for (const std::string& file : files.symbolFiles) {
        const std::string path = resolvedAgainst(files.cwd, file);
        std::error_code error;
        if (!fs::is_regular_file(path, error)) return "cannot open the symbols file '" + file + "'";
        if (auto problem = loadSymbolFile(path)) return problem;
        files.stamps.push_back(stampOf(path));
        if (session.sourceRoot.empty())
            session.sourceRoot = fs::absolute(fs::path(path)).parent_path().string();
    }
    // A C program's calls keep its C stack pointer, so that each frame's locals can be found.
    static_cast<void>(prepareSourceLevel());
    return std::nullopt;
}

// The program on a machine reset as hard as Ctrl+H resets it, and the PC at its start when one
// is given (once the monitor has set the machine up); the problem's text.
std::optional<std::string> startProgram(const Json& arguments, const LaunchFiles& files) {
    if (session.config.displayAsOutput) cancelTypeIn(); // the window's queue is the main thread's
    clearMachine();
    if (!files.program.empty()) {
        const int loaded =
            files.binaryStart
                ? loadBinaryImage(files.program.c_str(), static_cast<Address>(*files.binaryStart))
                : loadTextImage(files.program.c_str());
        if (!loaded) return "cannot read the program '" + files.program + "'";
    }
    cpuReset();
    const std::string start = optionalString(arguments, "start");
    if (!start.empty()) {
        std::string problem;
        const auto address = addressOf(start, &problem);
        if (!address) return "start '" + start + "': " + problem;
        runMonitorToItsPrompt();
        PC = *address;
    }
    return std::nullopt;
}

// The launch's loading, its type-ins and its entry stop, and the launch point kept of it; the
// problem's text.
std::optional<std::string> launchMachine(const Json& arguments) {
    LaunchFiles files;
    if (auto problem = readLaunchFiles(arguments, files)) return problem;
    const EmulationPause paused;
    if (auto problem = loadLaunchSymbols(arguments, files)) return problem;
    if (auto problem = startProgram(arguments, files)) return problem;
    startTypeIns(files.typeIns);
    session.stopOnEntry = optionalBool(arguments, "stopOnEntry", false);
    debugMachineReplaced();
    stopAtEntry();
    session.launchPoint =
        LaunchPoint{captureMachine(), std::move(files.typeIns), std::move(files.stamps)};
    startRecordingFromHere();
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
    startRecordingFromHere();
}

// The machine is let go once the session has both its launch or attach and its configuration;
// a stop that came before is told now.
void startWhenConfigured() {
    if (!session.launchSeen || !session.configured) return;
    session.running = true;
    if (session.stopDeferred) {
        session.stopDeferred = false;
        if (const auto stop = lastStop()) announce(*stop);
    }
}

} // namespace

// Launch and attach are answered at once, since some clients wait for that answer before they
// send their configuration; the machine waits for configurationDone all the same.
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
    send(successResponse(request));
    resolveAgain();
    startWhenConfigured();
}

void attach(const Request& request) {
    if (session.launchSeen) {
        fail(request, "the session has already been launched or attached");
        return;
    }
    session.launchSeen = true;
    session.launched = false;
    startRecordingFromHere();
    send(successResponse(request));
    if (session.configured && !session.running) {
        session.running = true; // attaching: the machine goes on as it was
        session.announcedSerial = 0;
    }
}

void configurationDone(const Request& request) {
    send(successResponse(request));
    if (session.configured) return;
    session.configured = true;
    applyExceptionFilters();
    if (session.launchSeen && !session.launched && !session.running) {
        // Attaching: the machine goes on as it was; a stop not yet told is told now.
        session.running = true;
        session.announcedSerial = 0;
    }
    startWhenConfigured();
    noticeStop();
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

} // namespace tesk::dap::detail
