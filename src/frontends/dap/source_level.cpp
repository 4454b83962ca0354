// The C program's view of the session, for programs built by cc65 with -g: breakpoints on lines
// of .c files, frames named by C functions at their C lines, the Locals and Globals scopes with
// their values, writing them, evaluating a C name, and steps by C line. The C model is the debug
// layer's (debug/source_level.h); this file gives it the protocol's shapes. Assembler frames and
// assembler programs keep the other files' view.
#include "debug/source_level.h"
#include "cpu/emulation.h"
#include "frontends/common/code_location.h"
#include "frontends/dap/protocol_session_detail.h"
#include "frontends/dap/transport.h"

#include <algorithm>
#include <cctype>

namespace tesk::dap::detail {
namespace {

// Frames are numbered as inspection.cpp numbers them: 1000 for the innermost.
constexpr long long firstFrameId = 1000;

// A program counts as a C one as soon as the debug layer lists at least one C function; an
// assembler-only program gives an empty list.
bool cProgram() {
    return !cFunctions().empty();
}

// The frames of the C view, or none when no frame of the stack is a C frame.
std::vector<CFrame> shownCFrames() {
    // The result is all or nothing: one C frame anywhere keeps the whole stack, assembler frames
    // included, and otherwise it is empty. Callers therefore still check the c flag of the frame
    // they want.
    if (!cProgram()) return {};
    std::vector<CFrame> frames = cFrames();
    if (std::none_of(frames.begin(), frames.end(), [](const CFrame& f) { return f.c; })) return {};
    return frames;
}

// The frame index a frameId names, when it is one of frames.
std::optional<std::size_t> frameIndex(long long frameId, std::size_t frames) {
    // The subtraction is signed, so ids below 1000 turn negative and are refused. With three
    // frames, 1002 gives index 2 and 1003 gives nothing.
    const long long index = frameId - firstFrameId;
    if (index < 0 || index >= static_cast<long long>(frames)) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// "2 bytes" or "1 byte": the debug file gives a variable no C type, only the room it has.
std::string sizeText(int bytes) {
    return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
}

// Shared by the variables list and the answer to a changed value, so both show a value alike. A
// variablesReference of 0 tells the client that there is nothing to expand.
Json valueEntry(const CValue& value) {
    Json entry = {{"name", value.name},
                  {"value", cValueText(value)},
                  {"type", sizeText(value.bytes)},
                  {"evaluateName", value.name},
                  {"variablesReference", 0}};
    if (conventions().supportsMemoryReferences)
        entry["memoryReference"] = memoryReference(value.address);
    return entry;
}

// The values of a C reference, or the problem's text.
std::optional<std::vector<CValue>> valuesOf(int reference, std::string& problem) {
    if (reference == globalsReference) return cGlobals();
    // Undoes the numbering of cScopes, where a Locals reference is firstLocalsReference plus the
    // frame index. Pass only references that isCReference accepts: a smaller one would wrap to a
    // huge index in the cast.
    return cLocals(static_cast<std::size_t>(reference - firstLocalsReference), &problem);
}

// A value as C writes it: decimal, hex after $ or 0x, a minus for the two's complement; 16
// bits at the most.
std::optional<std::uint16_t> readCValue(std::string_view text) {
    text = trimmed(text);
    // The minus is taken before the base prefix, so "-$10" is read and "$-10" is refused.
    const bool negative = text.starts_with("-");
    if (negative) text.remove_prefix(1);
    unsigned base = 10;
    if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Tested after sign and prefix are gone, so "", "-", "$" and "0x" are all refused here.
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const int digit = std::isdigit(u)                  ? c - '0'
                          : base == 16 && std::isxdigit(u) ? std::tolower(u) - 'a' + 10
                                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        // Checking after each digit keeps the sum from overflowing, however long the text. A
        // negative number may go down to -32768, a positive one up to 65535.
        if (value > (negative ? 0x8000U : 0xFFFFU)) return std::nullopt;
    }
    // "-1" becomes 0x10000 - 1 = 0xFFFF. The mask is for "-0", where the subtraction leaves
    // 0x10000, which must become 0.
    return static_cast<std::uint16_t>(negative ? (0x10000U - value) & 0xFFFF : value);
}

// Set while a stepIn by C line is under way.
bool steppingInto = false;

Json unverifiedLine(int id, std::string message) {
    return {{"id", id}, {"verified", false}, {"message", std::move(message)}, {"reason", "failed"}};
}

} // namespace

// Locals references end below firstFrameId, the same limit cScopes keeps when it hands them out,
// so the two must change together.
bool isCReference(int reference) {
    return reference == globalsReference ||
           (reference >= firstLocalsReference && reference < firstFrameId);
}

// The C line wins where an address has both; the other lookup serves only addresses without a C
// line.
std::optional<SourceLine> shownLineAt(Address address) {
    if (auto line = cLineAt(address)) return line;
    return sourceLineAt(address);
}

Json resolveCLineBreakpoint(DapBreakpoint& breakpoint, const BreakpointOptions& options,
                            const std::string& recorded) {
    const int wanted = std::max(1, breakpoint.request.value("line", 1));
    std::string problem;
    const auto location = codeLocationOf(recorded + ":" + std::to_string(wanted), &problem);
    if (!location || !location->line) return unverifiedLine(breakpoint.id, problem);
    // One line can stand for several addresses, and each gets its own core breakpoint. The first
    // id goes to coreId if that is still unset, the rest to moreCoreIds, so removing the
    // breakpoint has to cover both.
    for (const Address address : location->addresses) {
        const int coreId = addBreakpoint(address, options);
        if (!breakpoint.coreId)
            breakpoint.coreId = coreId;
        else
            breakpoint.moreCoreIds.push_back(coreId);
    }
    // The line reported is that of the location found, not the wanted one, so the client can move
    // its marker if they differ.
    return {{"id", breakpoint.id},
            {"verified", true},
            {"instructionReference", memoryReference(location->addresses.front())},
            {"source", sourceFor(location->line->file)},
            {"line", clientLine(location->line->line)}};
}

// False means that nothing was sent and the request still needs its answer; true means that the
// response is out.
bool cStackTrace(const Request& request) {
    const std::vector<CFrame> frames = shownCFrames();
    if (frames.empty()) return false;
    const auto total = static_cast<long long>(frames.size());
    const long long first = std::max(0LL, request.arguments.value("startFrame", 0LL));
    long long levels = request.arguments.value("levels", 0LL);
    // Missing or zero levels ask for all frames. With five frames, startFrame 3 and levels 20, the
    // loop gives frames 3 and 4, while totalFrames still says 5.
    if (levels <= 0) levels = total;
    Json list = Json::array();
    for (long long i = first; i < total && i < first + levels; ++i) {
        const CFrame& frame = frames[static_cast<std::size_t>(i)];
        // The innermost frame stands where the machine does, inside a runtime helper too.
        const Address pc = i == 0 ? readRegisters().PC : frame.pc;
        // The id comes from the position in the whole stack, not in the page sent, because cScopes
        // and evaluateCVariable look the frame up by it again.
        Json entry = {{"id", firstFrameId + i},
                      {"name", frame.function},
                      {"line", 0},
                      {"column", 0},
                      {"instructionPointerReference", memoryReference(pc)},
                      {"canRestart", canRestartFrame(static_cast<std::size_t>(i))}};
        if (frame.line) {
            entry["source"] = sourceFor(frame.file);
            entry["line"] = clientLine(frame.line);
            entry["column"] = clientColumn(1);
        }
        list.push_back(entry);
    }
    send(successResponse(request, {{"stackFrames", list}, {"totalFrames", total}}));
    return true;
}

Json cScopes(long long frameId) {
    const std::vector<CFrame> frames = shownCFrames();
    const auto index = frameIndex(frameId, frames.size());
    // Unknown ids and assembler frames get an empty array. The last test keeps the Locals
    // reference within the range that isCReference recognises.
    if (!index || !frames[*index].c ||
        firstLocalsReference + static_cast<long long>(*index) >= firstFrameId)
        return Json::array();
    // Looked up only for the count of variables; the values are fetched when the client asks for
    // the reference.
    const auto* function = cFunctionAt(frames[*index].pc);
    const std::size_t locals = function ? function->variables.size() : 0;
    return Json::array({{{"name", "Locals"},
                         {"presentationHint", "locals"},
                         {"variablesReference", firstLocalsReference + static_cast<int>(*index)},
                         {"namedVariables", locals},
                         {"expensive", false}},
                        {{"name", "Globals"},
                         {"variablesReference", globalsReference},
                         {"namedVariables", cGlobals().size()},
                         {"expensive", false}}});
}

// An empty array is a valid answer, for a function without variables; no value at all means
// failure, with the reason in problem.
std::optional<Json> cVariables(int reference, std::string& problem) {
    const auto values = valuesOf(reference, problem);
    if (!values) return std::nullopt;
    Json list = Json::array();
    for (const CValue& value : *values)
        list.push_back(valueEntry(value));
    return list;
}

// Each path sends exactly one response, and every refusal returns before memory is touched.
void setCVariableRequest(const Request& request) {
    const int reference = request.arguments.value("variablesReference", 0);
    const std::string name = request.arguments.value("name", std::string());
    const std::string text = request.arguments.value("value", std::string());
    std::string problem;
    const auto values = valuesOf(reference, problem);
    if (!values) {
        fail(request, problem);
        return;
    }
    const auto found = std::find_if(values->begin(), values->end(),
                                    [&](const CValue& value) { return value.name == name; });
    if (found == values->end()) {
        fail(request, "no C variable '" + name + "' here");
        return;
    }
    const auto value = readCValue(text);
    if (!value) {
        fail(request, "'" + text + "' is not a 16-bit value (decimal, $hex or 0xhex, or -decimal)");
        return;
    }
    if (found->bytes == 1 && *value > 0xFF) {
        fail(request, "'" + name + "' holds one byte: " + text + " does not fit");
        return;
    }
    // Reached only once the value has passed the checks, and called before the first byte changes.
    cutFutureBeforeInput();
    // Low byte first: 0x1234 written to a two-byte variable at $0300 puts $34 there and $12 at
    // $0301.
    pokeByte(found->address, static_cast<Byte>(*value & 0xFF));
    if (found->bytes == 2) pokeByte(static_cast<Address>(found->address + 1), *value >> 8);
    // The answer is read back from memory instead of repeating the input, so the client shows what
    // the variable holds after the write.
    CValue now = *found;
    now.value =
        found->bytes == 1
            ? peekByte(found->address)
            : static_cast<std::uint16_t>(peekByte(found->address) |
                                         peekByte(static_cast<Address>(found->address + 1)) << 8);
    Json body = valueEntry(now);
    body.erase("name");
    body.erase("evaluateName");
    send(successResponse(request, body));
}

bool startCLineStep(StepKind kind) {
    const std::vector<CFrame> frames = shownCFrames();
    // The innermost frame itself must be C: shownCFrames also returns stacks with an assembler
    // frame on top.
    if (frames.empty() || !frames.front().c) return false;
    const tesk::LineStep step = kind == StepKind::into  ? tesk::LineStep::into
                                : kind == StepKind::out ? tesk::LineStep::out
                                                        : tesk::LineStep::over;
    // The pause lasts until the function returns, so the flag is set and the step started under
    // the same one.
    const EmulationPause paused;
    steppingInto = kind == StepKind::into;
    return !stepCLine(step);
}

bool cLineStepGoesOn(const StopEvent& stop) {
    const bool into = steppingInto;
    // Cleared before anything is decided, so a breakpoint or any other stop ends the step into.
    // Only a step that halts on the parameter push sets it again, and the stop after the push then
    // comes back through here.
    steppingInto = false;
    if (!into || stop.reason != StopReason::step || !pushesLastParameterAt(readRegisters().PC))
        return false;
    steppingInto = true; // the stop after the push is the step's
    return !debugNext(1);
}

Address afterEntryPush(Address address) {
    // The push takes three bytes, the length of a 6502 JSR: $0800 becomes $0803. Other addresses
    // come back unchanged.
    return pushesLastParameterAt(address) ? static_cast<Address>(address + 3) : address;
}

bool evaluateCVariable(const Request& request) {
    if (!cProgram() || !stopped()) return false;
    const std::string expression = request.arguments.value("expression", std::string());
    const std::string_view name = trimmed(expression);
    // Only a plain name is tried as a C variable. Text such as "[$0300]" or "a+b" returns false
    // with nothing sent, which leaves it to another evaluator.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }))
        return false;
    const std::vector<CFrame> frames = shownCFrames();
    // Without a frameId the innermost frame is used, and an id that matches no frame falls back to
    // index 0 as well.
    const auto index = frameIndex(request.arguments.value("frameId", firstFrameId), frames.size());
    const auto value = findCVariable(name, index.value_or(0));
    if (!value) return false;
    Json body = {{"result", cValueText(*value)},
                 {"type", sizeText(value->bytes)},
                 {"variablesReference", 0},
                 {"memoryReference", memoryReference(value->address)}};
    send(successResponse(request, body));
    return true;
}

} // namespace tesk::dap::detail
