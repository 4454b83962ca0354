// The requests that look at the stopped machine and change it in place: the stack, the scopes
// and their variables, memory and disassembly; and the expressions of registers, flags and
// memory that evaluate and the data breakpoints read.
#include "debug/core.h"
#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "frontends/dap/protocol_session_detail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace tesk::dap::detail {
namespace {

// The order in which the client sees the registers. These six and the seven flags below make the
// 13 named variables that scopes announces, so a change to either list must change that number
// too.
constexpr std::string_view registerNames[] = {"A", "X", "Y", "S", "PC", "P"};
// From the highest bit of P to the lowest. Bit 0x20 has no entry, since the 6502 has no flag
// there. No letter here is also a one-letter register name, so a name can mean one or the other
// but not both.
constexpr std::array<std::pair<char, Byte>, 7> flags = {
    {{'N', 0x80}, {'V', 0x40}, {'B', 0x10}, {'D', 0x08}, {'I', 0x04}, {'Z', 0x02}, {'C', 0x01}}};
// The most bytes one readMemory answers; the whole address space.
constexpr long long maxRead = 0x10000;

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 0x7F can have.
std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Sends the failure itself, so a caller that gets false just returns; a second answer to the same
// request would be wrong.
bool requireStopped(const Request& request) {
    if (stopped()) return true;
    fail(request, "notStopped");
    return false;
}

bool isFlag(std::string_view name) {
    const std::string wanted = upper(name);
    if (wanted.size() != 1) return false;
    for (const auto& [letter, mask] : flags)
        if (wanted[0] == letter) return true;
    return false;
}

// A variablesReference of 0 tells the client that the entry has no children to ask for. The memory
// reference is added for entries that have an address, and then only if the client said it
// understands them.
Json variable(const std::string& name, std::string value, const std::string& evaluateName,
              std::optional<Address> memory = std::nullopt) {
    Json entry = {{"name", name},
                  {"value", std::move(value)},
                  {"evaluateName", evaluateName},
                  {"variablesReference", 0}};
    if (memory && conventions().supportsMemoryReferences)
        entry["memoryReference"] = memoryReference(*memory);
    return entry;
}

// The evaluateName puts the address in brackets because evaluateExpression reads a bracketed
// address as the byte stored there, while a bare one gives the address itself.
Json memoryVariable(Address address, bool zeroPage, bool hex) {
    const std::string name = zeroPage ? hexByte(address) : hexWord(address);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "[" + string.
    std::string evaluateName = "[";
    evaluateName += hexWord(address);
    evaluateName += ']';
    return variable(name, valueText(Value{peekByte(address), false, true}, name, hex), evaluateName,
                    address);
}

// The address a memory variable's name stands for in a scope.
std::optional<Address> memoryVariableAddress(long long reference, std::string_view name) {
    const auto value = readValue(name);
    if (!value || *value > 0xFFFF) return std::nullopt;
    if (reference == zeroPageReference && *value <= 0xFF) return static_cast<Address>(*value);
    // A stack name may be an offset in page one or a full address: 0xFD and 0x1FD both give 0x1FD,
    // while 0x200 lies past the page and gives nothing.
    if (reference == stackReference) {
        const unsigned address = *value < 0x100 ? *value + 0x100 : *value;
        if (address >= 0x100 && address <= 0x1FF) return static_cast<Address>(address);
    }
    return std::nullopt;
}

Json instructionEntry(const DisassembledLine& line) {
    std::string bytes;
    for (int i = 0; i < line.length; ++i) {
        // Room for two digits and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", line.bytes[static_cast<std::size_t>(i)]);
        if (i) bytes += ' ';
        bytes += hex;
    }
    Json entry = {{"address", memoryReference(line.address)},
                  {"instructionBytes", bytes},
                  {"instruction", line.text}};
    // Symbol, location and line are left out when nothing is known for the address, so the client
    // does not get an empty name or a false line.
    if (!line.label.empty()) entry["symbol"] = line.label;
    if (const auto source = shownLineAt(line.address)) {
        entry["location"] = sourceFor(source->file);
        entry["line"] = clientLine(source->line);
    }
    return entry;
}

// Stands in a disassembly for an instruction that does not exist, so the list keeps the length the
// client asked for. The address is clamped before the cast, which would otherwise wrap it: -5 is
// shown as 0 and 0x10005 as 0xFFFF.
Json fillerEntry(long long address) {
    const long long shown = address < 0 ? 0 : (address > 0xFFFF ? 0xFFFF : address);
    return {{"address", memoryReference(static_cast<Address>(shown))},
            {"instruction", ""},
            {"presentationHint", "invalid"}};
}

} // namespace

// Names match without regard to case, and an unknown name gives no value, which evaluateExpression
// takes as the sign to try an address instead. PC is the one word among them.
std::optional<Value> registerValue(std::string_view name) {
    const std::string wanted = upper(name);
    const Registers r = readRegisters();
    if (wanted == "A") return Value{r.A, false, true};
    if (wanted == "X") return Value{r.X, false, true};
    if (wanted == "Y") return Value{r.Y, false, true};
    if (wanted == "S") return Value{r.S, false, true};
    if (wanted == "P") return Value{r.P, false, true};
    if (wanted == "PC") return Value{r.PC, true, false};
    // A flag is cut out of P and comes back as 0 or 1, not as its mask: with P at 0x81, N and C
    // give 1 and Z gives 0.
    if (wanted.size() == 1)
        for (const auto& [letter, mask] : flags)
            if (wanted[0] == letter) return Value{(r.P & mask) ? 1U : 0U, false, true};
    return std::nullopt;
}

// Hex is the default: a missing or null format, or one without a hex member, gives true, and the
// client has to send hex as false to get decimal.
bool hexFormat(const Json& arguments) {
    const auto format = arguments.find("format");
    if (format == arguments.end() || format->is_null()) return true;
    if (!format->is_object()) throw BadArgument("argument 'format' is not an object");
    return optionalBool(*format, "hex", true);
}

// The expression is needed beside the value because a flag looks like any other byte; a flag
// prints as a plain 0 or 1 even in hex. A byte of 65 prints as 41 in hex and as 65 otherwise.
std::string valueText(const Value& value, std::string_view expression, bool hex) {
    if (isFlag(expression) || !hex) return std::to_string(value.value);
    return value.isByte ? hexByte(value.value) : hexWord(value.value);
}

std::optional<Value> evaluateExpression(std::string_view text, std::string& problem) {
    text = trimmed(text);
    // Registers and flags come first, so A or C means the register or the flag, whatever addressOf
    // would make of the same letter.
    if (auto value = registerValue(text)) return value;
    // The size test keeps a lone bracket from being taken as both ends. Inside the brackets
    // registerValue is not asked; addressOf alone decides what the text means and fills in the
    // problem.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        const auto address = addressOf(trimmed(text.substr(1, text.size() - 2)), &problem);
        if (!address) return std::nullopt;
        return Value{peekByte(*address), false, true};
    }
    const auto address = addressOf(text, &problem);
    if (!address) return std::nullopt;
    return Value{*address, true, false};
}

// Frame 0 is the current PC and the frames after it are call sites, newest call first.
void stackTrace(const Request& request) {
    requiredThread(request.arguments);
    const long long first = std::max(0LL, optionalInteger(request.arguments, "startFrame", 0));
    long long levels = optionalInteger(request.arguments, "levels", 0);
    // When cStackTrace returns true the request ends here, with no second answer sent below.
    if (!requireStopped(request) || cStackTrace(request)) return;
    std::vector<Address>& pcs = framePcs();
    // Filled only when empty, so a client that fetches the trace in pages gets them cut from the
    // same list.
    if (pcs.empty()) {
        pcs.push_back(readRegisters().PC);
        const std::vector<Frame> record = callRecord();
        for (auto frame = record.rbegin(); frame != record.rend(); ++frame)
            pcs.push_back(frame->callSite);
    }
    const auto total = static_cast<long long>(pcs.size());
    // No levels, or a negative number, means all frames. With 5 frames, startFrame 3 and levels 20
    // the loop sends frames 3 and 4, while totalFrames still says 5.
    if (levels <= 0) levels = total;
    Json frames = Json::array();
    for (long long i = first; i < total && i < first + levels; ++i) {
        const Address pc = pcs[static_cast<std::size_t>(i)];
        // The id counts from the index in the whole trace, not in the page, so frame 3 is 1003
        // whichever page it is sent in. Line and column stay 0 when no source line is known for
        // the address.
        Json frame = {{"id", 1000 + i},
                      {"name", describeAddress(pc)},
                      {"line", 0},
                      {"column", 0},
                      {"instructionPointerReference", memoryReference(pc)},
                      {"canRestart", canRestartFrame(static_cast<std::size_t>(i))}};
        if (const auto source = sourceLineAt(pc)) {
            frame["source"] = sourceFor(source->file);
            frame["line"] = clientLine(source->line);
            frame["column"] = clientColumn(1);
        }
        frames.push_back(frame);
    }
    send(successResponse(request, {{"stackFrames", frames}, {"totalFrames", total}}));
}

void scopes(const Request& request) {
    // Read only to insist that it is there; the three machine scopes below are the same for each
    // frame, and the id matters to cScopes alone.
    static_cast<void>(requiredInteger(request.arguments, "frameId"));
    if (!requireStopped(request)) return;
    // The bytes in use above the stack pointer, which on the 6502 points at the next free one: S
    // at 0xFD gives 2, S at 0xFF gives 0. It has to agree with the stack loop in variables.
    const int depth = static_cast<int>(0x1FF - (0x100 + readRegisters().S));
    Json list = cScopes(request.arguments.value("frameId", 0LL)); // a C frame's, first
    for (Json& scope : Json::array({{{"name", "Registers"},
                                     {"presentationHint", "registers"},
                                     {"variablesReference", registersReference},
                                     {"namedVariables", 13},
                                     {"expensive", false}},
                                    {{"name", "Zero page"},
                                     {"variablesReference", zeroPageReference},
                                     {"namedVariables", 256},
                                     {"expensive", true}},
                                    {{"name", "Stack"},
                                     {"variablesReference", stackReference},
                                     {"namedVariables", depth},
                                     {"expensive", false}}}))
        list.push_back(std::move(scope));
    send(successResponse(request, {{"scopes", list}}));
}

// Builds the whole list for the reference first and cuts the client's page out of it at the end,
// so start and count work alike for each kind of scope.
void variables(const Request& request) {
    const long long reference = requiredInteger(request.arguments, "variablesReference");
    const long long start = std::max(0LL, optionalInteger(request.arguments, "start", 0));
    const long long count = optionalInteger(request.arguments, "count", 0);
    const bool hex = hexFormat(request.arguments);
    if (!requireStopped(request)) return;
    Json list = Json::array();
    if (reference == registersReference) {
        for (std::string_view name : registerNames) {
            // The dereference relies on registerValue knowing each name in registerNames; a name
            // added there needs a case in it as well.
            const Value value = *registerValue(name);
            list.push_back(
                variable(std::string(name), valueText(value, name, hex), std::string(name)));
        }
        for (const auto& [letter, mask] : flags) {
            const std::string name(1, letter);
            list.push_back(
                variable(name, std::to_string((readRegisters().P & mask) ? 1 : 0), name));
        }
    } else if (reference == zeroPageReference) {
        for (unsigned address = 0; address < 0x100; ++address)
            list.push_back(memoryVariable(static_cast<Address>(address), true, hex));
    } else if (reference == stackReference) {
        // Runs down from the oldest byte to the one just above the stack pointer: with S at 0xFD
        // it lists 0x1FF and 0x1FE, and with S at 0xFF nothing.
        for (unsigned address = 0x1FF; address > 0x100u + readRegisters().S; --address)
            list.push_back(memoryVariable(static_cast<Address>(address), false, hex));
    } else if (std::string problem; isCReference(reference)) {
        auto values = cVariables(reference, problem);
        if (!values) {
            fail(request, problem);
            return;
        }
        list = std::move(*values);
    } else {
        fail(request, "no such variables reference: " + std::to_string(reference));
        return;
    }
    // A count of 0 means the rest of the list. Start 250 with count 10 on the 256 zero-page
    // entries gives the last 6, and a start past the end gives an empty list rather than an error.
    if (start > 0 || count > 0) {
        Json page = Json::array();
        for (long long i = start;
             i < static_cast<long long>(list.size()) && (count <= 0 || i < start + count); ++i)
            page.push_back(list[static_cast<std::size_t>(i)]);
        list = std::move(page);
    }
    send(successResponse(request, {{"variables", list}}));
}

void setVariable(const Request& request) {
    const long long reference = requiredInteger(request.arguments, "variablesReference");
    const std::string name = requiredString(request.arguments, "name");
    const std::string text = requiredString(request.arguments, "value");
    const bool hex = hexFormat(request.arguments);
    if (!requireStopped(request)) return;
    // Handed over before the value is parsed, so the forms that readValue accepts do not limit
    // what can be typed for a C variable.
    if (isCReference(static_cast<int>(reference))) {
        setCVariableRequest(request);
        return;
    }
    const auto value = readValue(text);
    if (!value) {
        fail(request, "'" + text + "' is not a value ($hh, 0xhh, %bits, #decimal or hex)");
        return;
    }
    if (reference == registersReference) {
        cutFutureBeforeInput();
        if (auto problem = setRegister(name, *value)) {
            fail(request, *problem);
            return;
        }
        // Read back from the machine, so the client shows what the register now holds rather than
        // the text it sent.
        const Value now = *registerValue(name);
        send(successResponse(request,
                             {{"value", valueText(now, name, hex)}, {"variablesReference", 0}}));
        return;
    }
    const auto address = memoryVariableAddress(reference, name);
    if (!address) {
        fail(request, "no variable '" + name + "' here");
        return;
    }
    // A memory variable is a single byte; 0x100 is refused here, because the cast below would
    // quietly store 0.
    if (*value > 0xFF) {
        fail(request, "'" + text + "' does not fit in a byte");
        return;
    }
    // Comes after the checks of name and value, so a refused memory change reaches neither this
    // call nor the write.
    cutFutureBeforeInput();
    pokeByte(*address, static_cast<Byte>(*value));
    send(successResponse(request,
                         {{"value", valueText(Value{peekByte(*address), false, true}, name, hex)},
                          {"variablesReference", 0}}));
}

void readMemory(const Request& request) {
    const auto base = readMemoryReference(requiredString(request.arguments, "memoryReference"));
    const long long offset = optionalInteger(request.arguments, "offset", 0);
    // A negative count becomes 0 and a huge one the size of the address space, which bounds the
    // buffer and the answer.
    const long long count = std::clamp(requiredInteger(request.arguments, "count"), 0LL, maxRead);
    if (!base) {
        fail(request, "no such memory reference");
        return;
    }
    const long long start = *base + offset;
    // A start outside the address space is answered as a success with all bytes unreadable, not as
    // a failure. The sum is kept wider than an address so that this test sees it before the cast
    // could wrap it.
    if (start < 0 || start > 0xFFFF) {
        send(successResponse(request,
                             {{"address", memoryReference(0)}, {"unreadableBytes", count}}));
        return;
    }
    // Stops at the top of memory instead of wrapping to $0000: 0x20 bytes from 0xFFF0 give 0x10
    // bytes of data and 0x10 unreadable.
    const long long readable = std::min(count, 0x10000 - start);
    const std::vector<Byte> bytes =
        peekBytes(static_cast<Address>(start), static_cast<std::size_t>(readable));
    Json body = {{"address", memoryReference(static_cast<Address>(start))},
                 {"data", base64Encode(bytes)}};
    if (readable < count) body["unreadableBytes"] = count - readable;
    send(successResponse(request, body));
}

void writeMemory(const Request& request) {
    const auto base = readMemoryReference(requiredString(request.arguments, "memoryReference"));
    const auto bytes = base64Decode(requiredString(request.arguments, "data"));
    const long long offset = optionalInteger(request.arguments, "offset", 0);
    const bool partial = optionalBool(request.arguments, "allowPartial", false);
    if (!base || !bytes) {
        fail(request, base ? "the data is not base64" : "no such memory reference");
        return;
    }
    const long long start = *base + offset;
    const auto size = static_cast<long long>(bytes->size());
    // Without allowPartial the bytes must fit as a whole: three bytes at 0xFFFE would end at
    // 0x10001 and are refused, while with it the first two are written. A start outside memory is
    // refused either way.
    if (start < 0 || start > 0xFFFF || (!partial && start + size > 0x10000)) {
        fail(request, "the bytes do not fit below $10000");
        return;
    }
    const long long written = std::min(size, 0x10000 - start);
    // The checks are all behind this point, so a refused request changes no memory.
    cutFutureBeforeInput();
    for (long long i = 0; i < written; ++i)
        pokeByte(static_cast<Address>(start + i), (*bytes)[static_cast<std::size_t>(i)]);
    send(successResponse(request, {{"offset", start - *base}, {"bytesWritten", written}}));
}

// The client counts on getting as many entries as it asked for, up to the cap of 0x10000, so
// places with no instruction are filled by fillerEntry rather than dropped.
void disassemble(const Request& request) {
    const auto base = readMemoryReference(requiredString(request.arguments, "memoryReference"));
    const long long byteOffset = optionalInteger(request.arguments, "offset", 0);
    const long long offset = optionalInteger(request.arguments, "instructionOffset", 0);
    const long long wanted = requiredInteger(request.arguments, "instructionCount");
    if (wanted < 0) throw BadArgument("argument 'instructionCount' is negative");
    if (!base) {
        fail(request, "no such memory reference");
        return;
    }
    const long long at = *base + byteOffset;
    const long long count = std::min(wanted, 0x10000LL);
    Json list = Json::array();
    // The byte offset can move the start out of memory, where there is nothing to decode; the
    // whole answer is then filler.
    if (at < 0 || at > 0xFFFF) {
        for (long long i = 0; i < count; ++i)
            list.push_back(fillerEntry(at));
        send(successResponse(request, {{"instructions", list}}));
        return;
    }
    const auto address = static_cast<Address>(at);
    std::vector<DisassembledLine> lines;
    long long skip = 0;
    if (offset < 0) {
        // The instructions before the address come first, then as many from it as are still
        // wanted: offset -10 with count 30 takes 10 and 20. With count 4 nothing is added, and the
        // loop below stops after the first 4 of the 10.
        const long long before = std::min(-offset, 0x10000LL);
        lines = disassembleBefore(address, static_cast<int>(before));
        if (count > before)
            for (DisassembledLine& line :
                 disassembleFrom(address, static_cast<int>(count - before)))
                lines.push_back(std::move(line));
        // Lines that wrapped round from below $0000 stand before the space: filler instead.
        long long previous = -1;
        for (std::size_t i = 0; i < lines.size() && static_cast<long long>(i) < count; ++i) {
            const DisassembledLine& line = lines[i];
            // With the address at $0002, a line at $FFFE has wrapped. It leaves previous alone, or
            // the real lines from $0000 on would look wrapped in their turn.
            if (static_cast<long long>(i) < before && line.address > address) {
                list.push_back(fillerEntry(0));
                continue;
            }
            // Addresses must rise; one that does not has run past $FFFF and begun again at the
            // bottom. Leaving previous at the last real line makes the low addresses that follow
            // filler too.
            if (static_cast<long long>(line.address) <= previous && previous >= 0) {
                list.push_back(fillerEntry(0xFFFF));
                continue;
            }
            previous = line.address;
            list.push_back(instructionEntry(line));
        }
    } else {
        // Instructions differ in length, so the one at a given distance is found only by decoding
        // those before it: offset 5 with count 10 decodes 15 lines and passes over 5.
        skip = offset;
        // The cap keeps the number within an int and the work bounded. An offset beyond it leaves
        // no lines for the loop, and the answer is then all filler.
        lines = disassembleFrom(address, static_cast<int>(std::min(offset + count, 0x20000LL)));
        long long previous = -1;
        for (std::size_t i = static_cast<std::size_t>(skip); i < lines.size(); ++i) {
            const DisassembledLine& line = lines[i];
            if (static_cast<long long>(line.address) <= previous) {
                list.push_back(fillerEntry(0xFFFF));
                continue;
            }
            previous = line.address;
            list.push_back(instructionEntry(line));
        }
    }
    // Makes up the count when fewer lines were decoded than asked for.
    while (static_cast<long long>(list.size()) < count)
        list.push_back(fillerEntry(0xFFFF));
    send(successResponse(request, {{"instructions", list}}));
}

} // namespace tesk::dap::detail
