/*
 * Turns the argument vector into a filled CommandLine or the text of one error, and supplies the
 * usage and version texts. One pass over the arguments offers each, until "--", to the valueless
 * flags, then to the debug adapter's and tape options, then to the options with a value. Values of
 * input options gather in a local InputArguments, which finishCommandLine joins to the line after
 * the loop. The first problem found ends the parse and is returned.
 */
#include "frontends/window/command_line.h"

#include <string_view>

#ifndef TESK_VERSION
#error "TESK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace tesk {
namespace {

// What became of an argument: no passes it on to the next group of options, yes moves to the next
// argument, stop ends the whole parse with success.
enum class Taken { no, yes, stop };

// The flags that take no value, before "--", and the field each sets; --help and --version end
// the parse where they stand.
struct Flag {
    std::string_view name;
    // A pointer to member, so that a constant table row can name a field and takeFlag can set it
    // in whichever CommandLine it is given.
    bool CommandLine::*field;
    bool endsParse;
};
// Names are compared whole, so "--notes=1" matches no row. Two spellings of one flag are two rows
// that share a field.
constexpr Flag flags[] = {
    {"--help", &CommandLine::help, true},          {"-h", &CommandLine::help, true},
    {"--version", &CommandLine::version, true},    {"--real-speed", &CommandLine::realSpeed, false},
    {"--notes", &CommandLine::notes, false},       {"--no-rewind", &CommandLine::noRewind, false},
    {"--low-power", &CommandLine::lowPower, false}};

Taken takeFlag(std::string_view argument, CommandLine& line) {
    for (const Flag& flag : flags)
        if (argument == flag.name) {
            line.*flag.field = true;
            return flag.endsParse ? Taken::stop : Taken::yes;
        }
    // The debugger's own flags are tried last and fill line.debug; none of them can end the parse.
    return takeDebugFlag(argument, line.debug) ? Taken::yes : Taken::no;
}

// The last branch is the default: "--symbols" without a value gives "option --symbols needs a
// file". A new option whose value is no file needs a branch here.
std::string missingValue(std::string_view name) {
    return "option " + std::string(name) +
           (name == "--after"   ? " needs a text"
            : name == "--break" ? " needs a value"
                                : " needs a file");
}

} // namespace

std::optional<std::string> parseCommandLine(int argc, const char* const* argv, CommandLine& line) {
    // Clears whatever the caller's line held. After an error it keeps the options taken before the
    // bad one, so its contents count only when nothing is returned.
    line = {};
    // First the options themselves, so that --help works whatever files follow it.
    InputArguments input;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded) {
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            const Taken flag = takeFlag(argument, line);
            // Nothing returned also means success, so the caller has to look at help and version
            // before starting. Inputs gathered so far are dropped, as finishCommandLine is
            // skipped. Order matters: "--help --bad" ends here, while "--bad --help" is an error.
            if (flag == Taken::stop) return std::nullopt;
            if (flag == Taken::yes) continue;
            std::optional<std::string> problem;
            // The tape options are asked only when the adapter's decline the argument. A true
            // result means the option was recognised, not that it was good: problem tells that.
            if (dap::takeDapOption(argc, argv, i, line.dap, problem) ||
                takeTapeOption(argc, argv, i, line.tape, problem)) {
                if (problem) return problem;
                continue;
            }
        }
        const std::string_view name = optionName(argument); // "--name=value" or "--name value"
        if (!optionsEnded && (isInputOption(name) || isDebugValueOption(name))) {
            // The loop steps by one, so i is handed over for a value that stands in the next
            // argument; otherwise "--load FILE" would have FILE parsed as an argument of its own.
            const auto given = optionValue(argc, argv, i);
            if (!given) return missingValue(name);
            const std::string_view value = *given;
            if (isDebugValueOption(name))
                takeDebugValue(name, value, line.debug);
            else if (auto problem = takeInputValue(name, value, input))
                return problem;
            continue;
        }
        // After "--" even a known name ends here: "-- --debug" is an unexpected argument, and so
        // is a second "--".
        if (optionsEnded) return "unexpected argument " + quoted(argument);
        return notAnOption(argument);
    }
    return finishCommandLine(input, line);
}

const char* usageText() {
    // Static, because the pointer returned must outlive the call; the text is joined once, at the
    // first call. The leading std::string makes the + signs below join text, which two bare
    // literals could not do.
    static const std::string text =
        std::string(
            "Usage: tesk [--load FILE[@ADDR]]... [[--after TEXT] --type FILE]... [--real-speed]\n"
            "            [--snapshot FILE] [--no-rewind] [--notes] [--low-power] [--cassette]\n"
            "            [--tape FILE] [--record FILE] [--debug] [--symbols FILE]... [--trace "
            "FILE]\n"
            "            [--break PLACE]... [--break-at-start]\n"
            "            [--dap | --dap-port [HOST:]PORT]\n"
            "            [-h|--help] [--version] [--]\n"
            "       tesk --headless [options]   (tesk --headless --help)\n"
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
            "  --no-rewind       keep no seconds to go back to with F4\n"
            "  --notes           show the control keys' new states and what worked (loaded,\n"
            "                    saved) in the caption; failures show there always\n"
            "  --low-power       sleep until the window has work instead of polling for it:\n"
            "                    far less CPU when idle, keys as quick (the desktop entry's)\n") +
        tapeOptionsHelp +
        "  -h, --help        print this help and exit\n"
        "  --version         print the version and exit\n"
        "  --headless        run with no window, for scripts (tesk --headless --help)\n"
        "  --debug           a debugger console on this terminal (type help there)\n" +
        debugOptionsHelp +
        "  --dap             an editor debugs over standard input and output (the Debug\n"
        "                    Adapter Protocol); the window shows the machine as always\n"
        "  --dap-port [HOST:]PORT  the same over TCP, on 127.0.0.1 unless HOST is given\n"
        "\n"
        "Each option may be given more than once; loads and type-ins run in the order given.\n"
        "Typed text: line ends become Return, lower case folds to upper case, Tab becomes a\n"
        "space, other characters the keyboard cannot send are dropped; at most 1 MiB a file.\n"
        "Any key typed in the window stops a type-in. -- ends the options. A start that fails\n"
        "exits with status 1, a bad command line with status 2.\n"
        "Keys: F2 save a snapshot, F3 load one, F4 go back a second (again: further back).\n"
        "Tape keys: F5 play/pause, F6 rewind, F7 record, F8 choose a tape, F9 full speed.\n"
        "With the console (--debug, --break, --break-at-start), F12 or Pause stops the 6502.\n";
    return text.c_str();
}

// TESK_VERSION must be a string literal, since it is joined to "tesk " by standing next to it.
const char* versionText() {
    return "tesk " TESK_VERSION;
}

} // namespace tesk
