#include "frontends/common/command_files.h"

#include "cfile.h"
#include "convert.h"
#include "frontends/dap/server.h"
#include "media/image_files.h"
#include "frontends/common/typein.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef TESK_VERSION
#error "TESK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace tesk {
namespace {

std::string openFailure(const std::string& path) {
    return "cannot open " + quoted(path) + ": " + std::strerror(errno);
}

// 1 to 4 hex digits and nothing else.
std::optional<Address> hexAddress(std::string_view digits) {
    return hexValue(digits);
}

// The error text when path does not open for reading as a regular file. A FIFO or a device is
// never opened: opening a FIFO waits for a writer, and the image loader refuses both anyway.
std::optional<std::string> regularFileProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return openFailure(path);
    if (!S_ISREG(status.st_mode)) return quoted(path) + " is not a regular file";
    if (!CFile::openRegularFile(path.c_str(), "rb")) return openFailure(path);
    return std::nullopt;
}

// The error text when a binary image of path, loaded at start, would run past 0xFFFF; a load
// there would wrap round into zero page.
std::optional<std::string> fitProblem(const std::string& path, Address start) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return openFailure(path);
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    const std::uintmax_t room = 0x10000 - std::uintmax_t{start};
    if (size <= room) return std::nullopt;
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  " holds %ju bytes and does not fit at %04X: room for %ju byte%s up to FFFF", size,
                  static_cast<unsigned>(start), room, room == 1 ? "" : "s");
    return quoted(path) + text.data();
}

// Reads all of file into text, refusing more than typeInLimit bytes.
std::optional<std::string> readAll(std::FILE* file, const std::string& name, std::string& text) {
    text.clear();
    std::array<char, 65536> block{};
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        text.append(block.data(), got);
        if (text.size() > typeInLimit) return quoted(name) + " holds more than 1 MiB of text";
        if (got < block.size()) break;
    }
    if (std::ferror(file)) return "cannot read " + quoted(name) + ": " + std::strerror(errno);
    return std::nullopt;
}

} // namespace

std::optional<std::string> parseLoadArgument(std::string_view argument, LoadRequest& request) {
    request = {std::string(argument), std::nullopt};
    const std::size_t at = argument.rfind('@');
    if (at != std::string_view::npos && at > 0) {
        if (const auto start = hexAddress(argument.substr(at + 1))) {
            request = {std::string(argument.substr(0, at)), start};
            if (auto problem = regularFileProblem(request.path)) return problem;
            return fitProblem(request.path, *start);
        }
    }
    auto problem = regularFileProblem(request.path);
    // A name that is no file but ends in '@' and something: the address was meant and is bad.
    if (problem && at != std::string_view::npos && at > 0)
        return "address " + quoted(argument.substr(at + 1)) + " in " + quoted(argument) +
               " is not a hex number from 0 to FFFF";
    return problem;
}

std::optional<std::string> readTypeInText(const std::string& path, std::string& text) {
    if (path == "-") return readAll(stdin, "standard input", text);
    CFile file(path.c_str(), "rb");
    if (!file) return openFailure(path);
    return readAll(file.get(), path, text);
}

void runLoads(const std::vector<LoadRequest>& loads) {
    for (const LoadRequest& load : loads) {
        if (load.start)
            loadBinaryImage(load.path.c_str(), *load.start);
        else
            loadTextImage(load.path.c_str());
    }
}

std::string quoted(std::string_view text) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "'" + string.
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

// A whole number from 1 to maxCount.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (maxCount - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::optional<std::string> afterProblem(std::string_view text) {
    if (text.empty()) return std::string("option --after needs a text that is not empty");
    return std::nullopt;
}

std::optional<std::string> readInputFiles(const std::vector<std::string_view>& loadArguments,
                                          const std::vector<std::string>& typePaths,
                                          std::vector<LoadRequest>& loads,
                                          std::vector<TypeInText>& typeIns) {
    for (std::string_view argument : loadArguments) {
        LoadRequest request;
        if (auto problem = parseLoadArgument(argument, request)) return problem;
        loads.push_back(std::move(request));
    }
    bool standardInputRead = false;
    for (const std::string& path : typePaths) {
        if (path == "-") {
            if (standardInputRead) return "standard input (-) can be typed only once";
            standardInputRead = true;
        }
        TypeInText typeIn{path == "-" ? "standard input" : path, {}};
        if (auto problem = readTypeInText(path, typeIn.text)) return problem;
        typeIns.push_back(std::move(typeIn));
    }
    return std::nullopt;
}

std::optional<std::string> parseCommandLine(int argc, const char* const* argv, CommandLine& line) {
    line = {};
    // First the options themselves, so that --help works whatever files follow it.
    std::vector<std::string_view> loadArguments;
    std::vector<std::string> typePaths;
    std::optional<std::string> snapshotPath;
    std::vector<std::string> afters; // the --after text of each --type
    std::optional<std::string> after;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded) {
            if (argument == "--help" || argument == "-h") {
                line.help = true;
                return std::nullopt;
            }
            if (argument == "--version") {
                line.version = true;
                return std::nullopt;
            }
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (argument == "--real-speed") {
                line.realSpeed = true;
                continue;
            }
        }
        std::optional<std::string> dapProblem;
        if (!optionsEnded && dap::takeDapOption(argc, argv, i, line.dap, dapProblem)) {
            if (dapProblem) return dapProblem;
            continue;
        }
        std::optional<std::string> tapeProblem;
        if (takeTapeOption(argc, argv, i, line.tape, tapeProblem)) {
            if (tapeProblem) return tapeProblem;
            continue;
        }
        // "--name=value" or "--name value"
        const std::size_t equals =
            !optionsEnded && argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        if (!optionsEnded && argument == "--no-rewind") {
            line.noRewind = true;
            continue;
        }
        if (!optionsEnded && takeDebugFlag(argument, line.debug)) continue;
        if (!optionsEnded && (name == "--load" || name == "--type" || name == "--after" ||
                              name == "--snapshot" || isDebugValueOption(name))) {
            std::string_view value;
            if (equals != argument.npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return "option " + std::string(name) +
                       (name == "--after"   ? " needs a text"
                        : name == "--break" ? " needs a value"
                                            : " needs a file");
            if (isDebugValueOption(name)) {
                takeDebugValue(name, value, line.debug);
            } else if (name == "--load") {
                loadArguments.push_back(value);
            } else if (name == "--after") {
                if (auto problem = afterProblem(value)) return problem;
                after = value;
            } else if (name == "--snapshot") {
                snapshotPath = value;
            } else {
                typePaths.emplace_back(value);
                afters.push_back(after.value_or(""));
                after.reset();
            }
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-')
            return "unknown option " + quoted(argument);
        return "unexpected argument " + quoted(argument);
    }
    if (after) return std::string("option --after needs a --type after it");
    if (snapshotPath) {
        if (auto problem = readSnapshotFile(*snapshotPath, line.snapshot.emplace()))
            return problem->message;
    }
    if (line.dap && line.debug.any()) return std::string(dap::optionsClash);
    if (auto problem = readInputFiles(loadArguments, typePaths, line.loads, line.typeIns))
        return problem;
    for (std::size_t k = 0; k < line.typeIns.size(); ++k)
        line.typeIns[k].after = afters[k];
    if (line.debug.any()) {
        line.debug.cassetteCard = line.tape.wanted() || (line.snapshot && line.snapshot->cassette);
        if (auto problem = prepareDebugging(line.debug)) return problem;
    }
    // Last: it plugs the card in and may create the recording's file.
    if (auto problem = setUpTape(line.tape)) return problem;
    if (line.snapshot) applyTapeOptions(line.tape, *line.snapshot);
    return std::nullopt;
}

const char* usageText() {
    static const std::string text =
        std::string(
            "Usage: tesk [--load FILE[@ADDR]]... [[--after TEXT] --type FILE]... [--real-speed]\n"
            "            [-h|--help] [--version] [--]\n"
            "An Apple 1 emulator. Started without options, it runs the monitor as always.\n"
            "\n"
            "  --load FILE       load the text memory image FILE before the machine starts\n"
            "  --load FILE@ADDR  load the binary image FILE at the hex address ADDR (0-FFFF);\n"
            "                    the last '@' splits when only 1 to 4 hex digits follow it\n"
            "  --type FILE       type FILE into the machine once its program waits for keys;\n"
            "                    - reads standard input to its end (Ctrl+D on a terminal)\n"
            "  --after TEXT      the next --type waits until the program has displayed TEXT\n"
            "                    since the type-in before it ended (a newline character in\n"
            "                    TEXT is a carriage return; folded to upper case)\n"
            "  --real-speed      pace the 6502's data-sheet cycles at the real 1.023 MHz, not\n"
            "                    the default 1000 cycle charges a millisecond\n"
            "  --snapshot FILE   start from the snapshot FILE (F2 saves one, F3 loads one)\n"
            "  --no-rewind       keep no seconds to go back to with F4\n") +
        tapeOptionsHelp +
        "  -h, --help        print this help and exit\n"
        "  --version         print the version and exit\n"
        "  --headless        run with no window, for scripts (tesk --headless --help)\n"
        "  --debug           a debugger console on this terminal (type help there)\n"
        "  --symbols FILE    load an ld65 label file (-Ln) or debug file (--dbgfile)\n"
        "  --trace FILE      write a line per instruction run to FILE\n"
        "  --break ADDR      stop at ADDR (hex, or a name from the symbols, NAME+hh)\n"
        "  --break-at-start  stop before the first instruction\n"
        "  --dap             an editor debugs over standard input and output (the Debug\n"
        "                    Adapter Protocol); the window shows the machine as always\n"
        "  --dap-port [HOST:]PORT  the same over TCP, on 127.0.0.1 unless HOST is given\n"
        "\n"
        "Each option may be given more than once; loads and type-ins run in the order given.\n"
        "Typed text: line ends become Return, lower case folds to upper case, Tab becomes a\n"
        "space, other characters the keyboard cannot send are dropped; at most 1 MiB a file.\n"
        "Any key typed in the window stops a type-in. -- ends the options. A start that fails\n"
        "exits with status 1, a bad command line with status 2.\n"
        "Tape keys: F5 play/pause, F6 rewind, F7 record, F8 choose a tape, F9 full speed.\n";
    return text.c_str();
}

const char* versionText() {
    return "tesk " TESK_VERSION;
}

} // namespace tesk
