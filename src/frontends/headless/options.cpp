/*
 * Turns the arguments of a headless run into a HeadlessOptions, or into the text of one error
 * line. The parser walks argv once from left to right and offers each argument first to the flags
 * without a value, then to the debug adapter and tape options, then to the options that need a
 * value. Input options gather in a local InputArguments until the loop is over, since some rules
 * can only be judged once everything is read. An empty optional means success throughout, so the
 * first problem found is the one returned. The usage text at the end is built separately and must
 * be kept in step by hand.
 */
#include "frontends/headless/options.h"

#include <algorithm>
#include <iterator>

namespace tesk {
namespace {

// Seconds, with at most three decimals, into milliseconds from 1.
std::optional<std::uint64_t> parseSeconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // "2" and "2." both leave the fraction empty; the test of point further down tells them apart
    // and refuses the second, while ".5" passes as half a second.
    const std::string_view fraction = point == text.npos ? "" : text.substr(point + 1);
    // At most nine whole digits keep the sum below 10^12 milliseconds, so the 64-bit arithmetic
    // below cannot overflow.
    if (whole.size() > 9 || fraction.size() > 3 || (whole.empty() && fraction.empty()))
        return std::nullopt;
    if (point != text.npos && fraction.empty()) return std::nullopt;
    std::uint64_t ms = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Each decimal is worth a tenth of the one before. For "2.5", ms goes from 2 to 2000, scale
    // drops to 100, and 5 * 100 gives 2500. A second point, as in "1.2.3", lands in the fraction
    // and fails the digit test.
    std::uint64_t scale = 1000;
    ms *= scale;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        scale /= 10;
        ms += static_cast<std::uint64_t>(c - '0') * scale;
    }
    // "0" and "0.000" are well formed but refused, so a timeout that is set is at least 1 ms.
    if (ms == 0) return std::nullopt;
    return ms;
}

// What the error lines say the numbers are to be.
constexpr const char* speedRange = "characters per second, a whole number from 0 to 999999999";
// Has to agree with the digit limits tested in parseSeconds, which does not read this text.
constexpr const char* secondsRange =
    "seconds above 0 and up to 999999999.999, with at most three decimals";

// Characters per second for the paced output: a whole number from 0 (0: no pace).
std::optional<int> parseSpeed(std::string_view text) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int. A sign is refused by the digit
    // test, so the result is never negative.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string notANumber(std::string_view option, std::string_view value, const char* wanted) {
    return "option " + std::string(option) + " wants " + wanted + ", not " + quoted(value);
}

// Upper case, as typed text and the display have it.
std::string foldedToUpperCase(std::string_view text) {
    // Only a to z change; other bytes pass as they are, whatever the locale.
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// What became of an argument: no lets the next group of options try it, yes means it is used up,
// stop ends the whole parse successfully.
enum class Taken { no, yes, stop };

// The flags that take no value and the field each sets (none for --headless itself); --help ends
// the parse where it stands.
struct Flag {
    std::string_view name;
    // A pointer to a bool member, so one loop can set whichever field the table row names; null
    // sets nothing.
    bool HeadlessOptions::*field;
    bool endsParse;
};
constexpr Flag flags[] = {{"--help", &HeadlessOptions::help, true},
                          {"-h", &HeadlessOptions::help, true},
                          {"--headless", nullptr, false},
                          {"--screen", &HeadlessOptions::screen, false},
                          {"--paced", &HeadlessOptions::paced, false},
                          {"--real-speed", &HeadlessOptions::realSpeed, false},
                          {"--ram-8k", &HeadlessOptions::ram8k, false}};

// The table is searched first, and only an argument it lacks goes on to the debugger's flags.
Taken takeFlag(std::string_view argument, HeadlessOptions& options) {
    for (const Flag& flag : flags)
        if (argument == flag.name) {
            if (flag.field) options.*flag.field = true;
            return flag.endsParse ? Taken::stop : Taken::yes;
        }
    return takeDebugFlag(argument, options.debug, false) ? Taken::yes : Taken::no;
}

// A name added here needs its own branch in takeRunValue: the last branch there takes whatever is
// left as a count and would store it in idleCycles.
constexpr std::string_view runOptions[] = {
    "--until",   "--max-instructions", "--max-cycles",   "--idle",
    "--timeout", "--terminal-speed",   "--save-snapshot"};

bool isRunOption(std::string_view name) {
    return std::find(std::begin(runOptions), std::end(runOptions), name) != std::end(runOptions);
}

// A value of one of runOptions; the error line's text on a bad one.
std::optional<std::string> takeRunValue(std::string_view name, std::string_view value,
                                        HeadlessOptions& options, bool& speedGiven) {
    if (name == "--save-snapshot") {
        if (value.empty()) return std::string("option --save-snapshot needs a file");
        // A repeated option overwrites the earlier value here, whereas --until adds to a list.
        options.saveSnapshotPath = value;
    } else if (name == "--until") {
        // An empty text would count as the end of any output, so beside a longer --until text it
        // would stop the run at the first character displayed.
        if (value.empty()) return std::string("option --until needs a text that is not empty");
        options.untilTexts.push_back(foldedToUpperCase(value));
    } else if (name == "--timeout") {
        options.timeoutMs = parseSeconds(value);
        if (!options.timeoutMs) return notANumber(name, value, secondsRange);
    } else if (name == "--terminal-speed") {
        const auto speed = parseSpeed(value);
        if (!speed) return notANumber(name, value, speedRange);
        options.terminalSpeed = *speed;
        // The field defaults to 60, so its value cannot show whether the option was given;
        // "--terminal-speed 60" without --paced must still be refused.
        speedGiven = true;
    } else {
        // The three counts share one parser, and the conditional below yields the field itself, so
        // the assignment goes to the one the name selects.
        const auto count = parseCount(value);
        if (!count) return notANumber(name, value, countRange);
        (name == "--max-instructions" ? options.maxInstructions
         : name == "--max-cycles"     ? options.maxCycles
                                      : options.idleCycles) = count;
    }
    return std::nullopt;
}

// The options that only make sense together, once all are read.
std::optional<std::string> combinationProblem(const HeadlessOptions& options, bool speedGiven,
                                              const InputArguments& input) {
    if (speedGiven && !options.paced)
        return std::string("option --terminal-speed applies only with --paced");
    if (options.realSpeed && !options.paced)
        return std::string("option --real-speed applies only with --paced");
    // The speed options are not listed because the two checks above have already tied them to
    // --paced, which is.
    if (options.dap &&
        (!options.untilTexts.empty() || options.maxInstructions || options.maxCycles ||
         options.idleCycles || options.screen || options.paced || options.ram8k ||
         input.snapshotPath || !options.saveSnapshotPath.empty()))
        return std::string("with --dap only --load, --type and --timeout apply");
    return std::nullopt;
}

} // namespace

bool headlessRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Stops at the same -- that ends the options in the full parse, so a --headless after it
        // does not count.
        if (argument == "--") return false;
        if (argument == "--headless") return true;
    }
    return false;
}

std::optional<std::string> parseHeadlessCommandLine(int argc, const char* const* argv,
                                                    HeadlessOptions& options) {
    // Clears anything from an earlier parse. After an error the fields read so far stay set, so
    // options is meaningful only when no problem is returned.
    options = {};
    InputArguments input;
    bool speedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            // No positional arguments exist, so -- is accepted only as the last argument.
            if (i + 1 < argc) return "unexpected argument " + quoted(argv[i + 1]);
            break;
        }
        const Taken flag = takeFlag(argument, options);
        // Returns success without the combination checks or finishCommandLine, so the caller has
        // to look at options.help. A bad argument before --help is still reported, as the walk
        // reaches it first.
        if (flag == Taken::stop) return std::nullopt;
        if (flag == Taken::yes) continue;
        std::optional<std::string> problem;
        if (dap::takeDapOption(argc, argv, i, options.dap, problem) ||
            takeTapeOption(argc, argv, i, options.tape, problem)) {
            // A true result only says that the option was recognised; problem tells whether its
            // value was good.
            if (problem) return problem;
            continue;
        }
        const std::string_view name = optionName(argument); // "--name=value" or "--name value"
        // Checked before a value is looked for, so an unknown option is reported as unknown and
        // not as lacking a value.
        if (!isInputOption(name) && !isRunOption(name) && !isDebugValueOption(name))
            return notAnOption(argument);
        const auto given = optionValue(argc, argv, i);
        if (!given) return "option " + std::string(name) + " needs a value";
        const std::string_view value = *given;
        if (isDebugValueOption(name))
            takeDebugValue(name, value, options.debug);
        else
            problem = isInputOption(name) ? takeInputValue(name, value, input)
                                          : takeRunValue(name, value, options, speedGiven);
        if (problem) return problem;
    }
    // Still set here means that no --type came afterwards to take the text.
    if (input.after) return std::string("option --after needs a --type after it");
    if (auto problem = combinationProblem(options, speedGiven, input)) return problem;
    return finishCommandLine(input, options);
}

const char* headlessUsageText() {
    // Static, so that the pointer returned stays valid after the call; the text is joined once, on
    // the first call. The leading std::string is what lets + append the shared help texts to
    // literals.
    static const std::string text =
        std::string(
            "Usage: tesk --headless [options]\n"
            "Runs the Apple 1 with no window: keys from files, the display on standard output.\n"
            "\n"
            "  --load FILE       load the text memory image FILE before the machine starts\n"
            "  --load FILE@ADDR  load the binary image FILE at the hex address ADDR (0-FFFF)\n"
            "  --type FILE       type FILE into the machine, each key once the program took the\n"
            "                    last; - reads standard input\n"
            "  --after TEXT      the next --type waits until the program has displayed TEXT\n"
            "                    since the type-in before it ended\n"
            "  --screen          print the final 40 x 24 screen instead of the output as it comes\n"
            "  --until TEXT      stop once the output contains TEXT\n"
            "  --max-instructions N  stop after N instructions\n"
            "  --max-cycles N    stop after N 6502 cycles (the data sheet's counts)\n"
            "  --timeout SECONDS stop after SECONDS of wall-clock time (e.g. 2.5)\n"
            "  --idle N          stop once everything is typed and the program has waited N\n"
            "                    cycles for a key\n"
            "  --paced           run at the machine's own 1 MHz and terminal pace\n"
            "  --real-speed      with --paced: the 6502's cycles at the real 1.023 MHz instead\n"
            "  --terminal-speed N  with --paced: output characters per second (default 60)\n"
            "  --ram-8k          the 8 KiB limit: writes to 2000-FEFF are ignored (Ctrl+E)\n"
            "  --snapshot FILE   start from the snapshot FILE instead of a reset\n"
            "  --save-snapshot FILE  write a snapshot to FILE when the run stops\n") +
        tapeOptionsHelp + debugOptionsHelp +
        "  --dap             an editor drives the run over standard input and output (the\n"
        "                    Debug Adapter Protocol); --load, --type and --timeout apply\n"
        "  --dap-port [HOST:]PORT  the same over TCP, on 127.0.0.1 unless HOST is given\n"
        "  -h, --help        print this help and exit\n"
        "\n"
        "TEXT of --until and --after is folded to upper case, as typed text is, and a newline\n"
        "character in it matches a carriage return. --load, --type, --after, --until,\n"
        "--symbols and --break may be given more than once; -- ends the options. Exit status:\n"
        "0 --until text seen, 3 the program loops on itself, 4 instruction cap, 5 cycle cap,\n"
        "6 timeout, 7 idle, 8 interrupted by a signal, each but 0 with a line on standard\n"
        "error saying so, 9 a break, with the registers; 1 the machine could not start,\n"
        "2 bad command line or input, 10 the snapshot could not be written.\n";
    return text.c_str();
}

} // namespace tesk
