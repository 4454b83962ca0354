/*
 * Takes debugger commands as lines of text, runs them against the machine and prints the answers.
 * runConsoleLine splits a line into words, finds the command in a table and calls its handler; a
 * handler gives up by throwing Problem, which is caught there and printed as an error line. Run
 * commands go one of two ways: at the present they start the machine and wait for its stop, and
 * back in time they go through the replay. Handlers that write registers or memory parse their
 * arguments first and then cut the recorded future. Between lines the console keeps the step to
 * repeat, the address where dis goes on and the serial of the last stop told.
 */
#include "frontends/common/console_commands.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "debug/disassembler.h"
#include "debug/source_level.h"
#include "debug/stop_text.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "frontends/common/code_location.h"
#include "frontends/common/command_files.h"
#include "frontends/common/machine_start.h"
#include "frontends/common/new_input.h"
#include "home_path.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "replay/reverse.h"
#include "screen/terminal.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <sstream>

namespace tesk {
namespace {

// Kept from one console line to the next. runConsoleLine empties repeat when a command that does
// not repeat is run, and nextDis when anything but dis is run; an unknown command changes neither.
// Nothing locks these members, so console lines must come from one thread at a time.
struct ConsoleState {
    std::string repeat;             // the step or next an empty line repeats
    std::optional<Address> nextDis; // where a bare "dis" goes on
};
ConsoleState state;

// Atomic, so that lastStopTold may be called on a thread other than the one running commands.
// Relaxed order is enough, because the number guards no other data.
std::atomic<std::uint64_t> toldStop{0}; // the serial of the last stop an answer told of

using Words = std::vector<std::string>;

// Runs of blanks and tabs separate words, and there is no quoting, so an argument such as a file
// name cannot hold a space.
Words split(const std::string& line) {
    Words words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The error an answer can end in, thrown from deep in a command's parsing.
struct Problem {
    // The text without the "error: " in front, which runConsoleLine adds.
    std::string text;
};

// digits is a least width, filled with zeros: hex(0x280, 4) is "0280". The buffer has room for
// seven digits and the end mark, enough for the 16-bit values used here.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Turns addressOf's empty result and its reason into a Problem, so that handlers can use the
// address without a test of their own.
Address parseAddress(const std::string& text) {
    std::string why;
    const auto address = addressOf(text, &why);
    if (!address) throw Problem{why};
    return *address;
}

// Takes one to four hex digits after an optional '$', so "10" is sixteen and no symbol is looked
// up. Four digits hold at most 0xFFFF, so the shift cannot overflow. The limit is tested at the
// end: for a byte, "$1F" gives 31 and "100" is refused as more than $FF.
unsigned parseHexValue(const std::string& text, unsigned limit) {
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '$') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 4) throw Problem{"bad number '" + text + "'"};
    unsigned value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            throw Problem{"bad number '" + text + "'"};
        value = value << 4 | d;
    }
    if (value > limit) throw Problem{"'" + text + "' is more than $" + hex(limit, 2)};
    return value;
}

Byte parseByte(const std::string& text) {
    return static_cast<Byte>(parseHexValue(text, 0xFF));
}

std::uint64_t parseCount(const std::string& text) {
    // The tesk:: is needed: a bare parseCount would find this function first, which would then
    // call itself without end.
    const auto count = tesk::parseCount(text);
    if (!count) throw Problem{"bad number '" + text + "' (a count is decimal, from 1)"};
    return *count;
}

// ADDR.END, the end not before the start.
std::pair<Address, Address> parseRange(const std::string& text) {
    // The search starts at the second character, so a dot in front stays part of the address text.
    // "280.2FF" gives 0x280 and 0x2FF, and "280" alone gives a range of one byte.
    const std::size_t dot = text.find('.', 1);
    const Address first = parseAddress(text.substr(0, dot));
    if (dot == std::string::npos) return {first, first};
    const Address last = parseAddress(text.substr(dot + 1));
    if (last < first)
        throw Problem{"the range $" + hex(first, 4) + ".$" + hex(last, 4) +
                      " ends before it starts"};
    return {first, last};
}

// words[0] is the command itself, so the arguments number one less than the words. words must not
// be empty, or the subtraction would wrap.
void needArguments(const Words& words, std::size_t least, std::size_t most, const char* usage) {
    if (words.size() - 1 < least || words.size() - 1 > most)
        throw Problem{std::string("usage: ") + usage};
}

// Adds the line end only where the text lacks one, so callers may pass either form. An empty text
// prints an empty line.
void put(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    if (text.empty() || text.back() != '\n') std::fputc('\n', out);
}

std::string lineText(const SourceLine& line) {
    return line.file + ":" + std::to_string(line.line);
}

// The instruction at address, with the C line its bytes belong to beside it.
std::string instructionAt(Address address) {
    const DisassembledLine line = disassembleAt(address);
    std::string text;
    if (!line.label.empty()) text = formatLabel(line) + "\n";
    text += formatLine(line);
    if (const auto cLine = cLineAt(address)) text += "  (" + lineText(*cLine) + ")";
    return text + "\n";
}

const char* const noCProgram = "no C program is loaded: load its debug file (ld65 --dbgfile)";

// Having at least one C function is what counts as a loaded C program throughout the console.
void requireCProgram() {
    if (cFunctions().empty()) throw Problem{noCProgram};
}

// Stepping goes by C line when the innermost frame shown is a C function's (a runtime helper
// called from C has no frame of its own, so a stop inside one counts as in its caller).
bool inCCode() {
    if (cFunctions().empty()) return false;
    const std::vector<CFrame> frames = cFrames();
    return !frames.empty() && frames.front().c;
}

// The C line whose code starts at address, if one does.
std::optional<SourceLine> startOfCLine(Address address) {
    auto line = cLineAt(address);
    if (!line) return std::nullopt;
    // cLineAt answers for an address anywhere in a line's code, so the line is resolved back to
    // the addresses where its code starts, and address must be one of them. If the code of a line
    // starts only at $0840 and runs to $0846, $0840 gives the line and $0843 gives nothing.
    // resolveCLine may move to a later line, which the comparison of line numbers refuses. The
    // binary search needs the addresses in rising order.
    const auto resolved = resolveCLine(line->file, line->line);
    if (!resolved || resolved->line.line != line->line ||
        !std::binary_search(resolved->addresses.begin(), resolved->addresses.end(), address))
        return std::nullopt;
    return line;
}

// What stopped the machine; a breakpoint on a C line is named by the line.
std::string stopText(const StopEvent& stop) {
    if (stop.reason != StopReason::breakpoint) return stopDescription(stop);
    const auto line = startOfCLine(stop.pc);
    if (!line) return stopDescription(stop);
    // More than one breakpoint can stand at the same address: ids 1 and 3 give "breakpoints 1, 3
    // at prog.c:16 ($0840)".
    std::string ids;
    for (const int id : stop.breakpoints)
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return std::string(stop.breakpoints.size() > 1 ? "breakpoints " : "breakpoint ") + ids +
           " at " + lineText(*line) + " ($" + hex(stop.pc, 4) + ")";
}

// Runs one of the run commands, waits for the stop and tells of it.
void runAndReport(std::FILE* out, const std::optional<std::string>& refused) {
    // The run command was already given when this call's argument was evaluated. A text here is
    // its refusal, and then there is no stop to wait for.
    if (refused) throw Problem{*refused};
    // The wait can last as long as the program runs, so earlier output is pushed out first.
    std::fflush(out);
    const StopEvent stop = waitForStop();
    toldStop.store(stop.serial, std::memory_order_relaxed);
    std::string text;
    // A step that ended as asked needs no reason, only the instruction now at PC.
    if (stop.reason != StopReason::step) text = stopText(stop) + "\n";
    put(out, text + instructionAt(readRegisters().PC));
}

// Commands that run the machine, and info locals, need it to stand still. mem, write and most
// others do not ask for this and work on a running machine too.
void requireStopped() {
    if (!machineStopped())
        throw Problem{"the machine is running (stop it with pause, Ctrl+C or F12)"};
}

// New input while back in time: the recorded future goes first, and the answer says so.
void cutFuture(std::FILE* out) {
    // At the present there is no future to cut. Callers come here only after their arguments have
    // parsed, so a mistyped command does not cost the recording.
    if (!isBackInTime()) return;
    const std::string line = cutFutureForNewInput();
    if (!line.empty()) put(out, line);
}

// Tells of where a reverse or replayed command left the machine, as runAndReport tells of a
// stop: the engine's one line first (the present reached, the record's start), then what
// stopped it when it was not the step's end, and the instruction. A continue that reached the
// present runs on live: its stop is waited for and told as a live one is.
void reportOutcome(std::FILE* out, const std::optional<ReverseOutcome>& outcome,
                   const std::string& problem) {
    if (!outcome) throw Problem{problem};
    std::string text;
    if (!outcome->note.empty()) text = outcome->note + "\n";
    // The note is printed before the wait, since the live run may go on for a long time. Nothing
    // can be refused at this point, as the machine is already running; hence the nullopt.
    if (outcome->runningOn) {
        if (!text.empty()) put(out, text);
        runAndReport(out, std::nullopt);
        return;
    }
    if (outcome->stop.reason != StopReason::step) text += stopText(outcome->stop) + "\n";
    put(out, text + instructionAt(readRegisters().PC));
}

// The forward run commands while back in time: through the replay, to their stop or the present.
void forwardAndReport(std::FILE* out,
                      const std::function<std::optional<ReverseOutcome>(std::string*)>& run) {
    // The run function writes its reason here when it returns no outcome, and reportOutcome then
    // throws it.
    std::string problem;
    const std::optional<ReverseOutcome> outcome = run(&problem);
    reportOutcome(out, outcome, problem);
}

// C line steps while back in time: instruction steps through the replay until the machine
// stands at the start of another C line (over: calls run as one; out: the function's return
// first), a stop of another kind, or the present. The call record starts again where the
// machine went back to, so a frame entered before that point is not told from its callers.
void replayLines(std::FILE* out, LineStep kind, std::uint64_t count) {
    constexpr std::uint64_t instructionLimit = 10'000'000; // a C line that never ends
    std::string problem;
    std::optional<ReverseOutcome> outcome;
    std::string note;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Taken anew for each of the count lines. When PC is in no C line this is empty, and the
        // start of any C line ends the step.
        const std::optional<SourceLine> from = cLineAt(readRegisters().PC);
        // For into and over the outcome is emptied, so the tests in the inner loop are passed over
        // and at least one instruction runs before the place is judged.
        outcome = kind == LineStep::out ? forwardFinish(&problem) : std::nullopt;
        // Reaching the limit is not an error: the machine stays where it got to, and the next of
        // the count lines goes on from there.
        for (std::uint64_t n = 0; n < instructionLimit; ++n) {
            // The present, a live run or a stop such as a breakpoint ends the line step early,
            // wherever PC is.
            if (outcome &&
                (outcome->live || outcome->runningOn || outcome->stop.reason != StopReason::step))
                break;
            const Address pc = readRegisters().PC;
            if (outcome && kind != LineStep::out) {
                const auto line = startOfCLine(pc);
                // After a return PC usually stands in the middle of the calling line, just past
                // the JSR. So out goes on to the next line start, and there even the same line
                // counts.
                if (line && (!from || line->file != from->file || line->line != from->line)) break;
            } else if (outcome && startOfCLine(pc)) {
                break;
            }
            outcome = kind == LineStep::over ? forwardNext(1, &problem) : forwardStep(1, &problem);
            if (!outcome) break;
        }
        // Only a step that ended as asked lets the next of the count lines begin.
        if (!outcome || outcome->live || outcome->runningOn ||
            outcome->stop.reason != StopReason::step)
            break;
    }
    // count is at least 1, as countArgument sees to it, so the loop has set either an outcome or a
    // problem text by now.
    reportOutcome(out, outcome, problem);
}

// ---- the commands ----

void regs(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "regs");
    put(out, registersAndInstruction());
}

// A C value as typed: decimal as in C, hex with $ or 0x, a minus for the two's complement.
std::uint16_t parseCValue(const std::string& text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    unsigned base = 10;
    if (digits.starts_with("$")) {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) throw Problem{"bad value '" + text + "'"};
    unsigned value = 0;
    for (const char c : digits) {
        // Letters count as digits only in hex, so "12a" is refused and "$12a" is 298. The casts to
        // unsigned char matter, because the character functions are undefined for negative char
        // values.
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) && base == 16
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
        if (d < 0) throw Problem{"bad value '" + text + "'"};
        value = value * base + static_cast<unsigned>(d);
        // Tested after each digit, so value never grows beyond 0xFFFF * 16 + 15 and cannot wrap. A
        // negative number may go down to -32768.
        if (value > (negative ? 0x8000u : 0xFFFFu))
            throw Problem{"'" + text + "' does not fit in 16 bits"};
    }
    // "-1" gives 0x10000 - 1 = 0xFFFF and "-32768" gives 0x8000. "-0" gives 0x10000, which the
    // cast brings back to 0.
    return static_cast<std::uint16_t>(negative ? 0x10000u - value : value);
}

// set var NAME = VALUE (and set variable ...): the words after "var" joined, so that the spaces
// around "=" may be left out.
void setVariable(const Words& words, std::FILE* out) {
    std::string text;
    // Starts after "set" and "var": the words "x", "=", "5" become "x=5", the same as when typed
    // without spaces.
    for (std::size_t i = 2; i < words.size(); ++i)
        text += words[i];
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw Problem{"usage: set var NAME = VALUE"};
    // Asked once the form is known to be right, so a mistyped line gets the usage text even with
    // no C program loaded.
    requireCProgram();
    const std::string name = text.substr(0, equals);
    const std::uint16_t value = parseCValue(text.substr(equals + 1));
    cutFuture(out);
    if (auto problem = setCVariable(name, value)) throw Problem{*problem};
    // The variable is looked up again, so the answer shows what it holds now and not what was
    // typed.
    put(out, name + " = " + cValueText(*findCVariable(name)));
}

void set(const Words& words, std::FILE* out) {
    // Comes before the argument count, because this form has more words than "set REG VALUE"
    // allows.
    if (words.size() > 1 && (words[1] == "var" || words[1] == "variable")) {
        setVariable(words, out);
        return;
    }
    needArguments(words, 2, 2, "set REG VALUE");
    // The upper-case copy serves only the test for PC; setRegister gets the name as it was typed.
    std::string name = words[1];
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // PC may be given as a name, as it is read like any other address. Other values are plain hex
    // and are held only to 16 bits at this point.
    const unsigned value = name == "PC" ? parseAddress(words[2]) : parseHexValue(words[2], 0xFFFF);
    cutFuture(out);
    if (auto problem = setRegister(words[1], value)) throw Problem{*problem};
    // The record holds no register writes: going back starts from the registers as set.
    EmulationPause paused;
    restartReverseRecording();
}

std::uint64_t countArgument(const Words& words) {
    // Without N the count is 1, and parseCount refuses 0, so a caller has at least one step to
    // run.
    return words.size() > 1 ? parseCount(words[1]) : 1;
}

// count C line steps, each waited for; another stop (a breakpoint) or a step that leaves C
// code ends them early. The last stop is told of.
void stepLines(std::FILE* out, LineStep kind, std::uint64_t count) {
    std::fflush(out);
    // The loop fills this in, which relies on count being at least 1.
    StopEvent stop{};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (auto refused = stepCLine(kind)) throw Problem{*refused};
        stop = waitForStop();
        // A step into a function ends past the push of its last parameter, so that every
        // parameter reads right at the stop.
        if (kind == LineStep::into && stop.reason == StopReason::step &&
            pushesLastParameterAt(readRegisters().PC) && !debugNext(1))
            stop = waitForStop();
        // Each stop waited for is marked as told, though only the last one is printed.
        toldStop.store(stop.serial, std::memory_order_relaxed);
        // Once the machine has left C code there is no C line to step by, so the rest of the count
        // is dropped.
        if (stop.reason != StopReason::step || !inCCode()) break;
    }
    std::string text;
    if (stop.reason != StopReason::step) text = stopText(stop) + "\n";
    put(out, text + instructionAt(readRegisters().PC));
}

// The pattern of the run commands: the arguments are parsed, the machine must stand still, and
// only then is the present told from the past. At the present the debug core runs live and the
// stop is waited for; back in time the replay does the steps. A bad N is thus reported even while
// the machine runs.
void stepi(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "stepi [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    if (isBackInTime())
        forwardAndReport(out, [count](std::string* why) { return forwardStep(count, why); });
    else
        runAndReport(out, debugStep(count));
}

void nexti(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "nexti [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    if (isBackInTime())
        forwardAndReport(out, [count](std::string* why) { return forwardNext(count, why); });
    else
        runAndReport(out, debugNext(count));
}

// Back in time a C line step goes by the C line of the code at PC, the call record being new.
bool inCCodeBack() {
    return !cFunctions().empty() && cLineAt(readRegisters().PC).has_value();
}

// Chooses among four ways: live or replay, and by C line or by instruction. Live, the innermost
// call frame tells whether this is C code; in the replay the line at PC does, so the two tests are
// not interchangeable.
void step(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "step [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    if (isBackInTime()) {
        if (inCCodeBack())
            replayLines(out, LineStep::into, count);
        else
            forwardAndReport(out, [count](std::string* why) { return forwardStep(count, why); });
    } else if (inCCode()) {
        stepLines(out, LineStep::into, count);
    } else {
        runAndReport(out, debugStep(count));
    }
}

// Makes the same four-way choice as step, with calls run as one at both the C and the instruction
// level.
void next(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "next [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    if (isBackInTime()) {
        if (inCCodeBack())
            replayLines(out, LineStep::over, count);
        else
            forwardAndReport(out, [count](std::string* why) { return forwardNext(count, why); });
    } else if (inCCode()) {
        stepLines(out, LineStep::over, count);
    } else {
        runAndReport(out, debugNext(count));
    }
}

void finish(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "finish");
    requireStopped();
    if (isBackInTime()) {
        // finish takes no count, so the stepping out is done once.
        if (inCCodeBack())
            replayLines(out, LineStep::out, 1);
        else
            forwardAndReport(out, [](std::string* why) { return forwardFinish(why); });
    } else if (inCCode()) {
        stepLines(out, LineStep::out, 1);
    } else {
        runAndReport(out, debugFinish());
    }
}

void continueCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "continue");
    requireStopped();
    if (isBackInTime())
        forwardAndReport(out, [](std::string* why) { return forwardContinue(why); });
    else
        runAndReport(out, debugContinue());
}

void until(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "until ADDR");
    // Resolved before the machine's state is looked at, so an unknown name is the error reported
    // first.
    const Address address = parseAddress(words[1]);
    requireStopped();
    // Unlike the other forward commands, until has no replay form, so it is refused here and not
    // run live from a past state.
    if (isBackInTime())
        throw Problem{"until runs only at the present: break there and continue instead"};
    runAndReport(out, debugUntil(address));
}

void reverseStepCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "reverse-step [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    // The reverse commands share this shape: the engine returns an outcome, or nothing and a
    // reason in problem, and reportOutcome prints the one or throws the other. They count
    // instructions even in C code.
    std::string problem;
    const auto outcome = reverseStep(count, &problem);
    reportOutcome(out, outcome, problem);
}

void reverseNextCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "reverse-next [N]");
    const std::uint64_t count = countArgument(words);
    requireStopped();
    std::string problem;
    const auto outcome = reverseNext(count, &problem);
    reportOutcome(out, outcome, problem);
}

void reverseFinishCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "reverse-finish");
    requireStopped();
    std::string problem;
    const auto outcome = reverseFinish(&problem);
    reportOutcome(out, outcome, problem);
}

void reverseContinueCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "reverse-continue");
    requireStopped();
    std::string problem;
    // Takes no count: each call goes back to one stop, or to the start of the record.
    const auto outcome = reverseContinue(&problem);
    reportOutcome(out, outcome, problem);
}

void pause(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "pause");
    if (machineStopped()) throw Problem{"the machine is stopped already"};
    requestDebugPause();
    // A breakpoint may stop the machine before the pause does, so the answer is made from the stop
    // that came and does not assume a pause.
    const StopEvent stop = waitForStop();
    toldStop.store(stop.serial, std::memory_order_relaxed);
    put(out, stopText(stop) + "\n" + instructionAt(readRegisters().PC));
}

// The one description of a point, used when it is made and when info break lists it, so both read
// the same.
std::string describePoint(const Breakpoint& point) {
    if (point.watch) {
        // A range of one byte is shown as a single address, a longer one as "$0200.$02FF".
        std::string range = "$" + hex(point.first, 4);
        if (point.last != point.first) range += ".$" + hex(point.last, 4);
        const char* kind = point.kind == WatchKind::read    ? "read"
                           : point.kind == WatchKind::write ? "write"
                                                            : "read/write";
        return "watchpoint " + std::to_string(point.id) + " on " + range + " (" + kind + ")";
    }
    std::string text = std::string(point.temporary ? "temporary breakpoint " : "breakpoint ") +
                       std::to_string(point.id) + " at ";
    // The start of a C line is named by the line. Otherwise a name from describeAddress gets the
    // address beside it, while a description that begins with '$' is an address already and would
    // be shown twice.
    if (const auto line = startOfCLine(point.first))
        text += lineText(*line) + " ($" + hex(point.first, 4) + ")";
    else if (describeAddress(point.first)[0] != '$')
        text += describeAddress(point.first) + " ($" + hex(point.first, 4) + ")";
    else
        text += describeAddress(point.first);
    if (point.condition) text += " if " + conditionText(*point.condition);
    return text;
}

void breakCommand(const Words& words, std::FILE* out, bool temporary) {
    const char* usage =
        temporary ? "tbreak ADDR|NAME|FILE:LINE [if COND]" : "break ADDR|NAME|FILE:LINE [if COND]";
    // Either there is only the place, or "if" follows it with at least one more word. Three words
    // would be an "if" with no condition.
    if (words.size() < 2 || (words.size() > 2 && words[2] != "if") || words.size() == 3)
        throw Problem{std::string("usage: ") + usage};
    std::string why;
    // Resolved before anything is added, so a bad place or a bad condition leaves no breakpoint
    // behind.
    const auto location = codeLocationOf(words[1], &why);
    if (!location) throw Problem{why};
    BreakpointOptions options;
    options.temporary = temporary;
    if (words.size() > 3) {
        // Puts the condition back together with single spaces: in "break fact if A == 41" the
        // words from the fourth on give "A == 41".
        std::string text;
        for (std::size_t i = 3; i < words.size(); ++i)
            text += (i > 3 ? " " : "") + words[i];
        std::string why;
        options.condition = conditionFromText(text, &why);
        if (!options.condition) throw Problem{why};
    }
    // A line asked for that has no code of its own is named with the line it moved to.
    std::string moved;
    if (location->line) {
        const std::string asked = words[1].substr(words[1].rfind(':') + 1);
        if (asked != std::to_string(location->line->line))
            moved = " (line " + asked + " has no code)";
    }
    std::string text;
    // The code of one C line can start at several addresses. Each gets a breakpoint with an id of
    // its own and its own line in the answer, so each must be deleted by itself.
    for (const Address address : location->addresses)
        text += describePoint(*findBreakpoint(addBreakpoint(address, options))) + moved + "\n";
    put(out, text);
}

void watch(const Words& words, std::FILE* out) {
    needArguments(words, 1, 2, "watch ADDR[.END] [r|w|rw]");
    // Without an end the range is the one byte at ADDR.
    const auto [first, last] = parseRange(words[1]);
    WatchKind kind = WatchKind::write;
    if (words.size() > 2) {
        if (words[2] == "r")
            kind = WatchKind::read;
        else if (words[2] == "w")
            kind = WatchKind::write;
        else if (words[2] == "rw")
            kind = WatchKind::readWrite;
        else
            throw Problem{"a watchpoint is r, w or rw, not '" + words[2] + "'"};
    }
    const int id = addWatchpoint(first, last, kind);
    put(out, describePoint(*findBreakpoint(id)));
}

int parseId(const std::string& text) {
    const auto id = tesk::parseCount(text);
    // The bound keeps the cast to int in range.
    if (!id || *id > 1'000'000'000) throw Problem{"bad number '" + text + "'"};
    return static_cast<int>(*id);
}

void deleteCommand(const Words& words, std::FILE* out) {
    // Success prints nothing. out is a parameter because the handlers in the table share one
    // signature.
    static_cast<void>(out);
    needArguments(words, 0, 1, "delete [N]");
    // A bare delete removes breakpoints and watchpoints alike, without asking.
    if (words.size() == 1) {
        deleteAllBreakpoints();
        return;
    }
    const int id = parseId(words[1]);
    if (!deleteBreakpoint(id)) throw Problem{"no breakpoint or watchpoint " + words[1]};
}

void enableCommand(const Words& words, std::FILE* out, bool enabled) {
    static_cast<void>(out);
    // One handler serves both commands, so the usage text has to follow the flag.
    needArguments(words, 1, 1, enabled ? "enable N" : "disable N");
    const int id = parseId(words[1]);
    if (!enableBreakpoint(id, enabled)) throw Problem{"no breakpoint or watchpoint " + words[1]};
}

std::string valueLine(const CValue& value) {
    return value.name + " = " + cValueText(value) + "\n";
}

void infoLocals(const Words& words, std::FILE* out) {
    needArguments(words, 1, 2, "info locals [FRAME]");
    requireCProgram();
    requireStopped();
    // Frames are numbered as where prints them for a C program, with 0, the innermost, taken when
    // none is given.
    const std::size_t frame = words.size() > 2 ? static_cast<std::size_t>(parseId(words[2])) : 0;
    std::string problem;
    const auto values = cLocals(frame, &problem);
    if (!values) throw Problem{problem};
    if (values->empty()) {
        // The index relies on cLocals having refused a frame that does not exist, and on the
        // machine standing still, so that both calls see the same frames.
        put(out, "no locals in " + cFrames()[frame].function);
        return;
    }
    std::string text;
    for (const CValue& value : *values)
        text += valueLine(value);
    put(out, text);
}

void infoGlobals(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "info globals");
    // Globals belong to no frame, so unlike infoLocals this does not need a stopped machine.
    requireCProgram();
    std::string text;
    for (const CValue& value : cGlobals())
        text += valueLine(value);
    put(out, text.empty() ? "no C globals" : text);
}

void info(const Words& words, std::FILE* out) {
    // The forms with a second word are sent on first, since locals may take one more word than the
    // test below allows.
    if (words.size() >= 2 && words[1] == "locals") {
        infoLocals(words, out);
        return;
    }
    if (words.size() >= 2 && words[1] == "globals") {
        infoGlobals(words, out);
        return;
    }
    if (words.size() != 2 || (words[1] != "break" && words[1] != "b"))
        throw Problem{"usage: info break|locals [FRAME]|globals"};
    const auto points = breakpoints();
    if (points.empty()) {
        put(out, "no breakpoints or watchpoints");
        return;
    }
    std::string text;
    for (const Breakpoint& point : points) {
        text += describePoint(point) + (point.enabled ? "" : ", disabled");
        if (point.hits) text += ", hit " + std::to_string(point.hits) + " times";
        text += "\n";
    }
    text += std::string("catch brk ") + (catchBrk() ? "on" : "off") + ", catch halt " +
            (catchHalt() ? "on" : "off") + "\n";
    put(out, text);
}

void catchCommand(const Words& words, std::FILE* out) {
    needArguments(words, 1, 2, "catch brk|halt [on|off]");
    // "catch brk" alone turns the catch on.
    bool on = true;
    if (words.size() == 3) {
        if (words[2] != "on" && words[2] != "off") throw Problem{"usage: catch brk|halt [on|off]"};
        on = words[2] == "on";
    }
    if (words[1] == "brk")
        setCatchBrk(on);
    else if (words[1] == "halt")
        setCatchHalt(on);
    else
        throw Problem{"usage: catch brk|halt [on|off]"};
    put(out, "catch " + words[1] + " " + (on ? "on" : "off"));
}

void mem(const Words& words, std::FILE* out) {
    needArguments(words, 1, 2, "mem ADDR [LEN]");
    const Address first = parseAddress(words[1]);
    // The length is decimal although the address is hex: "mem 280 16" shows sixteen bytes from
    // $0280.
    const std::uint64_t length = words.size() > 2 ? parseCount(words[2]) : 64;
    if (length > 0x10000) throw Problem{"a length goes up to 65536"};
    const std::vector<Byte> bytes = peekBytes(first, static_cast<std::size_t>(length));
    std::string text;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        // The cast wraps the row's address: 32 bytes from FFF8 are shown as the rows FFF8 and
        // 0008.
        text += hex(static_cast<Address>(first + row), 4) + " ";
        std::string characters;
        for (std::size_t i = 0; i < 16; ++i) {
            if (row + i < bytes.size()) {
                const Byte b = bytes[row + i];
                text += " " + hex(b, 2);
                // Bit 7 is dropped, so $C1 shows as "A" just as $41 does. What is then a control
                // code or $7F becomes a dot.
                const char c = static_cast<char>(b & 0x7F);
                characters += c >= 0x20 && c < 0x7F ? c : '.';
            } else {
                // As wide as a space and two digits, so the characters of a short last row still
                // line up.
                text += "   ";
            }
        }
        text += "  " + characters + "\n";
    }
    put(out, text);
}

void write(const Words& words, std::FILE* out) {
    if (words.size() < 3) throw Problem{"usage: write ADDR BYTE..."};
    const Address first = parseAddress(words[1]);
    std::vector<Byte> bytes;
    // All bytes are parsed before the first is stored, so a bad one at the end leaves memory as it
    // was.
    for (std::size_t i = 2; i < words.size(); ++i)
        bytes.push_back(parseByte(words[i]));
    cutFuture(out);
    // The cast lets a write that passes FFFF go on at 0000.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        pokeByte(static_cast<Address>(first + i), bytes[i]);
}

void fill(const Words& words, std::FILE* out) {
    needArguments(words, 2, 2, "fill ADDR.END BYTE");
    const auto [first, last] = parseRange(words[1]);
    const Byte value = parseByte(words[2]);
    cutFuture(out);
    // The counter must be wider than an address: with last at FFFF a 16-bit one would wrap to 0
    // and the loop would never end.
    for (std::uint32_t a = first; a <= last; ++a)
        pokeByte(static_cast<Address>(a), value);
}

void dis(const Words& words, std::FILE* out) {
    needArguments(words, 0, 2, "dis [ADDR [N]]");
    // The address typed comes first, then the place where the previous dis ended, then PC.
    Address address =
        words.size() > 1 ? parseAddress(words[1]) : state.nextDis.value_or(readRegisters().PC);
    const std::uint64_t count = words.size() > 2 ? parseCount(words[2]) : 10;
    // The bound also keeps the cast to int below in range.
    if (count > 65536) throw Problem{"a count goes up to 65536"};
    std::string text;
    for (const DisassembledLine& line : disassembleFrom(address, static_cast<int>(count))) {
        if (!line.label.empty()) text += formatLabel(line) + "\n";
        text += formatLine(line) + "\n";
        // Ends one past the last instruction shown: after three bytes at $0280 it is $0283. The
        // next bare dis starts there, as long as no other command comes between.
        address = static_cast<Address>(line.address + line.length);
    }
    state.nextDis = address;
    put(out, text);
}

void stack(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "stack");
    const Registers registers = readRegisters();
    // S names the next free byte, so the stack's contents start one above it, and with S at FF
    // nothing is on it.
    if (registers.S == 0xFF) {
        put(out, "the stack is empty (S=FF)");
        return;
    }
    std::string text;
    // With S at FC this covers $01FD to $01FF.
    for (unsigned a = 0x100u + registers.S + 1; a <= 0x1FF; ++a) {
        const Byte low = peekByte(static_cast<Address>(a));
        text += hex(a, 4) + "  " + hex(low, 2);
        // The top byte has no byte above it on the page, so it cannot be the low half of a pair.
        if (a < 0x1FF) {
            // A JSR pushes the address of its own last byte: so a pair whose value less 2 holds
            // a JSR looks like a return address.
            const auto pushed =
                static_cast<Address>(peekByte(static_cast<Address>(a + 1)) << 8 | low);
            // A JSR at $0300 takes three bytes and pushes $0302. Less 2 that is $0300, which holds
            // $20, and the return goes to $0303. Data that happens to fit is marked too, so the
            // mark is a hint and not proof.
            const auto call = static_cast<Address>(pushed - 2);
            if (peekByte(call) == 0x20)
                text += "  return address $" + hex(static_cast<Address>(pushed + 1), 4) +
                        " (after the JSR at " + describeAddress(call) + ")";
        }
        text += "\n";
    }
    put(out, text);
}

// The frames of a C program: each C function with its line, the program's assembler routines
// with theirs; the runtime's helpers stand in their caller's frame.
std::string cWhere(const std::vector<CFrame>& frames) {
    std::string text;
    for (std::size_t level = 0; level < frames.size(); ++level) {
        const CFrame& frame = frames[level];
        text += "#" + std::to_string(level) + "  " + hex(frame.pc, 4) + "  " + frame.function;
        if (frame.line) text += " at " + frame.file + ":" + std::to_string(frame.line);
        text += "\n";
    }
    return text;
}

void where(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "where");
    if (!cFunctions().empty()) {
        const std::vector<CFrame> frames = cFrames();
        // With no C frame at all, as when only assembler code has run, the list below from the
        // processor's own call record says more.
        if (std::any_of(frames.begin(), frames.end(), [](const CFrame& f) { return f.c; })) {
            put(out, cWhere(frames));
            return;
        }
    }
    const Registers registers = readRegisters();
    const std::vector<Frame> frames = callRecord();
    // Level 0 is where the processor is now; the recorded calls follow from level 1.
    std::string text = "#0  " + hex(registers.PC, 4) + "  " + describeAddress(registers.PC) + "\n";
    int level = 1;
    // The newest call is last in the record, so it is walked backwards to list the innermost call
    // first. Each line gives the address the call returns to, then where it was made and where it
    // went.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame, ++level) {
        const char* how = frame->kind == FrameKind::call  ? "JSR"
                          : frame->kind == FrameKind::brk ? "BRK"
                          : frame->kind == FrameKind::irq ? "IRQ"
                                                          : "NMI";
        text += "#" + std::to_string(level) + "  " + hex(frame->returnAddress, 4) + "  " +
                describeAddress(frame->returnAddress) + "  after the " + how + " at " +
                hex(frame->callSite, 4) + " to " + describeAddress(frame->target) + "\n";
    }
    put(out, text);
}

void historyCommand(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "history [N]");
    const std::uint64_t count = words.size() > 1 ? parseCount(words[1]) : 10;
    // The minimum is taken in 64 bits before the cast, so a huge N becomes the whole record and is
    // not cut to some smaller number.
    const auto entries =
        history(static_cast<std::size_t>(std::min<std::uint64_t>(count, historyCapacity)));
    if (entries.empty()) {
        put(out, "no instruction has run yet");
        return;
    }
    std::string text;
    for (const HistoryEntry& e : entries) {
        char line[160];
        // The cycles and registers are those recorded, but the instruction's text is disassembled
        // from memory as it stands now.
        std::snprintf(line, sizeof line, "%10llu  %-38s  A=%02X X=%02X Y=%02X S=%02X P=%02X\n",
                      static_cast<unsigned long long>(e.cycles),
                      formatLine(disassembleAt(e.PC)).c_str(), e.A, e.X, e.Y, e.S, e.P);
        text += line;
    }
    put(out, text);
}

void trace(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "trace FILE|off");
    // startTrace and stopTrace may be called from this thread only while the machine stands still.
    // The pause lasts to the end of the function, also when a Problem is thrown.
    EmulationPause paused;
    if (words[1] == "off") {
        stopTrace();
        put(out, "trace off");
        return;
    }
    if (auto problem = startTrace(words[1])) throw Problem{*problem};
    put(out, "tracing to " + words[1]);
}

void symbols(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "symbols FILE");
    // Taken before the load, so the answer can give the difference: 40 names before and 52 after
    // make 12 added.
    const std::size_t before = symbolCount();
    EmulationPause paused;
    if (auto problem = loadSymbolFile(words[1])) throw Problem{*problem};
    std::string text = std::to_string(symbolCount() - before) + " names added from " + words[1];
    // Calls made from here on keep the C stack pointer; a C function entered before the load
    // has no recorded frame base, and its locals cannot be shown until it is entered again.
    if (prepareSourceLevel())
        text += " (a C program: " + std::to_string(cFunctions().size()) + " functions)";
    put(out, text);
}

void sym(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "sym NAME|ADDR");
    const Address address = parseAddress(words[1]);
    std::string text = "$" + hex(address, 4) + " = " + describeAddress(address);
    // describeAddress has already given one of the names; the test keeps it from being listed
    // twice.
    for (const std::string& other : symbolsAt(address))
        if (other != describeAddress(address)) text += ", " + other;
    if (const auto line = sourceLineAt(address))
        text += "  (" + line->file + ":" + std::to_string(line->line) + ")";
    put(out, text);
}

// A C variable of the innermost frame or a global; a C function; else a label or an address, with
// the 16-bit word there, shown as a C value is.
void print(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "print NAME|ADDR");
    const std::string& name = words[1];
    std::string problem;
    if (!cFunctions().empty()) {
        // A variable hides a function or label of the same name. When this finds nothing, problem
        // keeps the reason for the error further down.
        if (const auto value = findCVariable(name, 0, &problem)) {
            put(out, valueLine(*value));
            return;
        }
        for (const CFunction& function : cFunctions())
            if (function.name == name) {
                std::string text = name + " = the C function at $" + hex(function.entry, 4);
                if (const auto line = cLineAt(function.entry)) text += " (" + lineText(*line) + ")";
                put(out, text);
                return;
            }
    }
    std::string why;
    const auto address = addressOf(name, &why);
    // With a C program loaded the name has failed as a variable, as a function and as a label, so
    // the message joins both reasons.
    if (!address) throw Problem{problem.empty() ? why : problem + ", nor a label"};
    // The word is wrapped as a two-byte value so that cValueText shows it as it shows a variable.
    // The low byte comes first: the bytes 34 12 make 0x1234. The second address wraps, so the word
    // at FFFF takes its high byte from 0000.
    const CValue word{name, CVariableKind::global, *address, 2,
                      static_cast<std::uint16_t>(
                          peekByte(*address) | peekByte(static_cast<Address>(*address + 1)) << 8)};
    std::string text = name;
    // A name typed as '$' and four digits shows its address already; "$280" and "start" get it
    // added.
    if (name[0] != '$' || name.size() != 5) text += " ($" + hex(*address, 4) + ")";
    put(out, text + " holds " + cValueText(word));
}

void load(const Words& words, std::FILE* out) {
    needArguments(words, 1, 1, "load FILE[@ADDR]");
    LoadRequest request;
    // Checks the file before the future is cut, so a wrong name loses nothing.
    if (auto problem = parseLoadArgument(words[1], request)) throw Problem{*problem};
    cutFuture(out);
    // runLoads is written for start-up, when no emulation thread runs yet. Here the pause has to
    // hold that thread off while memory is written.
    EmulationPause paused;
    runLoads({request});
    put(out, "loaded " + request.path);
}

void reset(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "reset");
    cutFuture(out);
    resetPia();
    debugResetProcessor();
    // A stopped machine resets at once, where no record sees it: the record starts again.
    if (machineStopped()) restartReverseRecording();
    // A running machine gets no such line, as its PC would be out of date by the time it was
    // printed.
    if (machineStopped()) put(out, instructionAt(readRegisters().PC));
}

void hardreset(const Words& words, std::FILE* out) {
    needArguments(words, 0, 0, "hardreset");
    cutFuture(out);
    {
        // The pause covers only the clearing and the new record. It ends with this block, before
        // the processor is reset.
        EmulationPause paused;
        clearMachine();
        restartReverseRecording(); // no record replays the memory cleared
    }
    debugResetProcessor();
    if (machineStopped()) put(out, instructionAt(readRegisters().PC));
}

// snapshot save takes the machine between two instructions, running or stopped; snapshot load
// reads and checks the whole file before it touches the machine, so a bad one changes nothing.
void snapshotCommand(const Words& words, std::FILE* out) {
    needArguments(words, 2, 2, "snapshot save|load FILE");
    const std::string path = expandHome(words[2]);
    if (words[1] == "save") {
        if (auto problem = saveSnapshot(path)) throw Problem{problem->message};
        put(out, "saved the machine to " + path);
        return;
    }
    if (words[1] != "load") throw Problem{"usage: snapshot save|load FILE"};
    Snapshot snapshot;
    if (auto problem = readSnapshotFile(path, snapshot)) throw Problem{problem->message};
    {
        // One pause covers the restore and all that follows from it, so no instruction runs while
        // the debugger, the rewind or the reverse record still belongs to the old machine.
        EmulationPause paused;
        restoreMachine(snapshot);
        debugMachineReplaced();
        clearRewind();             // its seconds lead to the machine that was
        restartReverseRecording(); // and so does the record
    }
    std::string text = "loaded the machine from " + path + "\n";
    // A machine that runs on has no fixed instruction to show.
    if (machineStopped()) text += instructionAt(readRegisters().PC);
    put(out, text);
}

// One row of the command table. shortName may be null. run is null in rows that exist only for
// help: a name with a space cannot match a single word, and quit is handled before the lookup.
// Every other row needs a handler, because runConsoleLine calls run without a test.
struct Command {
    const char* name;
    const char* shortName;
    void (*run)(const Words&, std::FILE*);
    const char* usage;
    const char* help;
};

// Declared ahead because the table names it and its body reads the table.
void help(const Words& words, std::FILE* out);

// help prints the rows in this order, and find takes the first match, so a name or short name used
// twice would reach only the earlier row.
const Command commands[] = {
    {"regs", "r", regs, "regs", "the registers and the instruction at PC"},
    {"set", nullptr, set, "set REG VALUE",
     "write A X Y S P PC (a name too), or a flag N V B D I Z C"},
    {"set var", nullptr, nullptr, "set var NAME = VALUE",
     "write a C variable (decimal, $hex or 0xhex, -N for two's complement)"},
    {"step", "s", step, "step [N]", "in C code run N C lines (1), into calls; else as stepi"},
    {"next", "n", next, "next [N]", "in C code run N C lines (1), calls as one; else as nexti"},
    {"finish", "fin", finish, "finish", "run until the current C function or subroutine returns"},
    {"stepi", "si", stepi, "stepi [N]", "run N instructions (1), into subroutines"},
    {"nexti", "ni", nexti, "nexti [N]", "run N instructions (1), a JSR and what it calls as one"},
    {"continue", "c", continueCommand, "continue", "run until something stops the machine"},
    {"until", nullptr, until, "until ADDR", "run until ADDR is reached, once"},
    {"reverse-step", "rs", reverseStepCommand, "reverse-step [N]",
     "go back N instructions (1), into subroutines"},
    {"reverse-next", "rn", reverseNextCommand, "reverse-next [N]",
     "go back N instructions (1), a subroutine's as one"},
    {"reverse-finish", nullptr, reverseFinishCommand, "reverse-finish",
     "go back to the JSR that called the current subroutine"},
    {"reverse-continue", "rc", reverseContinueCommand, "reverse-continue",
     "go back to the last breakpoint or watchpoint hit, or the record's start"},
    {"pause", nullptr, pause, "pause", "stop the running machine (as F12 or Ctrl+C)"},
    {"break", "b", [](const Words& w, std::FILE* o) { breakCommand(w, o, false); },
     "break PLACE [if COND]",
     "a breakpoint at ADDR, NAME or FILE:LINE; COND is REG OP hh "
     "or [ADDR] OP hh, OP one of == != < > <= >="},
    {"tbreak", nullptr, [](const Words& w, std::FILE* o) { breakCommand(w, o, true); },
     "tbreak PLACE [if COND]", "a breakpoint deleted at its first stop"},
    {"watch", nullptr, watch, "watch ADDR[.END] [r|w|rw]",
     "stop after an instruction reads or writes (w when not given) in the range"},
    {"delete", nullptr, deleteCommand, "delete [N]", "delete breakpoint or watchpoint N (all)"},
    {"disable", nullptr, [](const Words& w, std::FILE* o) { enableCommand(w, o, false); },
     "disable N", "keep breakpoint or watchpoint N but do not stop there"},
    {"enable", nullptr, [](const Words& w, std::FILE* o) { enableCommand(w, o, true); }, "enable N",
     "stop at breakpoint or watchpoint N again"},
    {"info", nullptr, info, "info break", "list the breakpoints, watchpoints and catches"},
    {"info locals", nullptr, nullptr, "info locals [FRAME]",
     "the C function's parameters and autos (of frame FRAME of where)"},
    {"info globals", nullptr, nullptr, "info globals", "the C program's file-level variables"},
    {"print", "p", print, "print NAME|ADDR",
     "a C variable's value, or the 16-bit word at a label or address"},
    {"catch", nullptr, catchCommand, "catch brk|halt [on|off]",
     "stop before a BRK (off at start) or a halting opcode (on)"},
    {"mem", "x", mem, "mem ADDR [LEN]", "LEN bytes (64) in hex and as characters"},
    {"write", nullptr, write, "write ADDR BYTE...", "store the bytes from ADDR on"},
    {"fill", nullptr, fill, "fill ADDR.END BYTE", "store BYTE from ADDR to END"},
    {"dis", "d", dis, "dis [ADDR [N]]", "disassemble N instructions (10) from ADDR (PC, or on)"},
    {"stack", nullptr, stack, "stack", "page 1 from S up, marking return addresses"},
    {"where", "bt", where, "where", "the calls not yet returned from"},
    {"history", nullptr, historyCommand, "history [N]", "the last N instructions run (10)"},
    {"trace", nullptr, trace, "trace FILE|off", "write a line per instruction to FILE, or stop"},
    {"symbols", nullptr, symbols, "symbols FILE", "load an ld65 label or debug file"},
    {"sym", nullptr, sym, "sym NAME|ADDR", "a name's address, or an address's name"},
    {"load", nullptr, load, "load FILE[@ADDR]", "load a memory image (text, or binary at ADDR)"},
    {"reset", nullptr, reset, "reset", "reset the processor and PIA, as Ctrl+R"},
    {"hardreset", nullptr, hardreset, "hardreset", "clear memory and reset all, as Ctrl+H"},
    {"snapshot", nullptr, snapshotCommand, "snapshot save|load FILE",
     "write the whole machine to FILE, or put it back as FILE holds it"},
    {"help", nullptr, help, "help [COMMAND]", "this list, or one command"},
    {"quit", nullptr, nullptr, "quit", "end Tesk"},
};

} // namespace

std::vector<std::string> consoleCommandNames() {
    std::vector<std::string> names;
    for (const Command& command : commands) {
        const std::string name = command.name;
        // Names with a space are only help entries and cannot be typed as one word. Short names
        // are listed as names of their own.
        if (name.find(' ') == std::string::npos) names.push_back(name);
        if (command.shortName) names.emplace_back(command.shortName);
    }
    return names;
}

namespace {

// Matches a whole name or short name, with no guessing from a first part. The pointer leads into
// the constant table and stays good.
const Command* find(const std::string& name) {
    for (const Command& command : commands)
        if (name == command.name || (command.shortName && name == command.shortName))
            return &command;
    return nullptr;
}

void help(const Words& words, std::FILE* out) {
    needArguments(words, 0, 1, "help [COMMAND]");
    std::string text;
    for (const Command& command : commands) {
        // help set, help info: the forms with a second word too ("set var", "info locals")
        const Command* asked = words.size() > 1 ? find(words[1]) : nullptr;
        // Keeps the row asked for and the rows that begin with its name and a space: "help set"
        // shows "set" and "set var". The space matters, or "help step" would show "stepi" as well.
        if (words.size() > 1 &&
            (!asked ||
             (asked != &command &&
              !std::string_view(command.name).starts_with(asked->name + std::string(" ")))))
            continue;
        char line[240];
        const std::string shortForm =
            command.shortName ? std::string(" [") + command.shortName + "]" : "";
        std::snprintf(line, sizeof line, "%-32s %s\n", (command.usage + shortForm).c_str(),
                      command.help);
        text += line;
    }
    // Without an argument every row is kept, so an empty text means that words[1] exists and names
    // no command.
    if (text.empty()) throw Problem{"unknown command '" + words[1] + "' (try 'help')"};
    put(out, text);
}

} // namespace

bool runConsoleLine(const std::string& line, std::FILE* out) {
    Words words = split(line);
    if (words.empty()) {
        // An empty line does nothing when the last command run was not one that repeats.
        if (state.repeat.empty()) return true;
        words = split(state.repeat);
    }
    // The only way to return false, which ends runConsole; errors return true and the console goes
    // on.
    if (words[0] == "quit" || words[0] == "q") return false;
    const Command* command = find(words[0]);
    try {
        if (!command) throw Problem{"unknown command '" + words[0] + "' (try 'help')"};
        // Compared by handler, so a short name such as "s" repeats as its full name does.
        const bool repeats = command->run == step || command->run == next ||
                             command->run == stepi || command->run == nexti ||
                             command->run == reverseStepCommand ||
                             command->run == reverseNextCommand;
        // "step 5" is stored as typed, an empty line after it keeps that text, and "regs" clears
        // it. This is set before the command runs, so a step that ends in an error can still be
        // repeated.
        state.repeat = repeats ? line.empty() ? state.repeat : line : "";
        // After any other command a bare dis starts at PC again.
        if (command->run != dis) state.nextDis.reset();
        command->run(words, out);
    } catch (const Problem& problem) {
        put(out, "error: " + problem.text);
    }
    // The answer, or the error, is pushed out before the next line is read.
    std::fflush(out);
    return true;
}

void runConsole(std::FILE* in, std::FILE* out) {
    std::string line;
    // An int, so that EOF stays distinct from every character.
    int c;
    for (;;) {
        line.clear();
        while ((c = std::fgetc(in)) != EOF && c != '\n')
            line += static_cast<char>(c);
        // A last line without a line end still runs; the test after the command then ends the
        // loop.
        if (c == EOF && line.empty()) break;
        // Lines that end in a carriage return and a newline would otherwise keep the return, and
        // an empty one would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!runConsoleLine(line, out)) break;
        if (c == EOF) break;
    }
}

void reportStop(const StopEvent& stop, std::FILE* out) {
    // Marked as told just as the stops are that a command waited for, so lastStopTold covers both.
    toldStop.store(stop.serial, std::memory_order_relaxed);
    put(out, stopText(stop) + "\n" + instructionAt(readRegisters().PC));
    std::fflush(out);
}

// Comparing a stop's serial with this shows whether the console has already told of it; 0 stands
// until the first one is told.
std::uint64_t lastStopTold() {
    return toldStop.load(std::memory_order_relaxed);
}

} // namespace tesk
