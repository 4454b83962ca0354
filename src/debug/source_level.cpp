/*
 * Maps machine addresses back to C: to lines, functions, stack frames and variables, and steps the
 * machine by C line. Lookups go through one shared index of source spans, which currentIndex
 * rebuilds when the symbol tables have a new generation. Frames come from joining the core's call
 * record with those spans; a frame's base address plus a variable's offset then gives the place in
 * memory to read or write. Stepping hands the core a test on PC and call depth. prepareSourceLevel
 * has to run before the program, or the call record lacks the stack pointer that the bases are
 * worked out from.
 */
#include "debug/source_level.h"

#include "debug/core.h"

#include <algorithm>
#include <unordered_map>

namespace tesk {
namespace {

// What the stepping rules and the lookups ask many times, built from the symbol tables once per
// load.
struct Index {
    // All ones, so that the first comparison with symbolGeneration() differs and the index gets
    // built.
    std::uint64_t generation = ~std::uint64_t{0};
    std::vector<SourceSpan> cSpans;
    std::vector<SourceSpan> asmSpans;
    // -1 where no C line starts. Numbers instead of file and line let a step test compare two
    // lines with one integer comparison.
    std::vector<std::int32_t> cStart;   // per address: the C line (index into lines) starting there
    std::vector<std::uint8_t> asmStart; // per address: an assembler line outside C starts there
    std::vector<SourceLine> lines;
};
// Replaced in place by currentIndex, so a pointer to one of its spans must not be kept across a
// symbol load.
Index index;

// The difference is cut to 16 bits before comparing, so one test covers both ends. With first
// 0x0280 and size 3, address 0x0282 gives 2 and is inside; 0x027F gives 0xFFFF and is outside. A
// range that runs past 0xFFFF goes on at 0, and size 0 holds nothing.
bool holds(Address first, std::uint32_t size, Address address) {
    return static_cast<std::uint32_t>(static_cast<Address>(address - first)) < size;
}

// Goes through all ranges of a function, since its code need not be one block. The pointer leads
// into the symbol tables, not into the index.
const CFunction* functionAt(Address address) {
    for (const CFunction& f : cFunctions())
        for (const CRange& r : f.ranges)
            if (holds(r.first, r.size, address)) return &f;
    return nullptr;
}

// Returns the index for the symbols loaded now. Callers fetch it anew for each request instead of
// building their own.
const Index& currentIndex() {
    if (index.generation == symbolGeneration()) return index;
    index = Index{};
    index.generation = symbolGeneration();
    index.cStart.assign(0x10000, -1);
    index.asmStart.assign(0x10000, 0);
    std::unordered_map<std::string, std::int32_t> lineIds;
    for (SourceSpan& span : sourceSpans()) {
        // Type 1 spans are treated as C lines and type 0 as assembler lines; other types are left
        // out.
        if (span.type == 1) {
            const std::string key = span.file + ":" + std::to_string(span.line);
            auto found = lineIds.find(key);
            // Spans of the same file and line share one number. If prog.c:16 starts code at both
            // 0x0300 and 0x0320, both addresses get the same id, so a step does not take the
            // second for a new line.
            if (found == lineIds.end()) {
                found = lineIds.emplace(key, static_cast<std::int32_t>(index.lines.size())).first;
                index.lines.push_back({span.file, span.line});
            }
            // Read from the span before it is moved away below. If two C lines start at one
            // address, the later one in the list wins.
            index.cStart[span.first] = found->second;
            index.cSpans.push_back(std::move(span));
        } else if (span.type == 0) {
            // Assembler lines within a C function are not marked, so that stepping there goes by C
            // lines. They still enter asmSpans for lookups.
            if (!functionAt(span.first)) index.asmStart[span.first] = 1;
            index.asmSpans.push_back(std::move(span));
        }
    }
    return index;
}

// Spans may nest, and the smallest one that holds the address is the most exact. Of equal sizes
// the first stays; null when none holds it.
const SourceSpan* innermost(const std::vector<SourceSpan>& spans, Address address) {
    const SourceSpan* best = nullptr;
    for (const SourceSpan& span : spans)
        if (holds(span.first, span.size, address) && (!best || span.size < best->size))
            best = &span;
    return best;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

// Low byte first, as the 6502 stores words: 0x78 followed by 0x00 reads as 0x0078. The second
// address wraps from 0xFFFF to 0.
std::uint16_t readValue(Address address, int bytes) {
    const Byte low = peekByte(address);
    return bytes == 1
               ? low
               : static_cast<std::uint16_t>(low | peekByte(static_cast<Address>(address + 1)) << 8);
}

// What a C function pushes at its entry before its autos count: its last parameter, which the
// caller passed in A (and X), pushed by the runtime helper it calls first.
int entryPush(const CFunction& f) {
    bool hasLast = false;
    int lastBytes = 2;
    // The last parameter is the automatic variable at offset 0, the lowest address among the
    // parameters.
    for (const CVariable& v : f.variables)
        if (v.storage == CStorage::automatic && v.offset == 0) {
            hasLast = true;
            lastBytes = v.bytes;
        }
    // 0x20 is the 6502's JSR. Without a last parameter, or when the function does not begin with a
    // call, nothing was pushed at entry and the base needs no correction.
    if (!hasLast || peekByte(f.entry) != 0x20) return 0;
    const Address helper = static_cast<Address>(peekByte(f.entry + 1) | peekByte(f.entry + 2) << 8);
    // The helper's name tells the bytes pushed and goes before the layout's size.
    for (const std::string& name : symbolsAt(helper)) {
        if (name == "pusha") return 1;
        if (name == "pushax" || name == "pusha0") return 2;
        if (name == "pusheax") return 4;
    }
    return lastBytes; // the helpers' names are not loaded: what the layout says
}

// The C stack pointer a function's autos count from, when the call record shows its entry: the
// call went to it, or to the runtime's callmain, which pushes argc and argv (a word each) and
// jumps to main.
std::optional<Address> frameBase(const Frame& entry, const CFunction& f) {
    // The recorded word is the stack pointer before the entry push, and the C stack grows
    // downwards. With word 0x8000 and pushax the base is 0x7FFE: the last parameter lies at
    // 0x7FFE, and an auto at offset -2 at 0x7FFC.
    if (entry.target == f.entry) return static_cast<Address>(entry.word - entryPush(f));
    const std::vector<std::string> names = symbolsAt(entry.target);
    if (f.name == "main" && std::find(names.begin(), names.end(), "callmain") != names.end())
        return static_cast<Address>(entry.word - 4);
    // Another call target says nothing about this function's stack, so the base stays unknown and
    // cLocals reports that.
    return std::nullopt;
}

// One level of the call record: the address it stands at, the depth of the call record while
// its code runs, and the entry that called it (none for the outermost).
struct Level {
    Address pc;
    std::size_t depth;
    std::optional<Frame> entry;
};

// Innermost level first, one more than there are recorded calls. With two calls: the PC at depth 2
// entered by record[1], then record[1].callSite at depth 1 entered by record[0], then
// record[0].callSite at depth 0 with no entry.
std::vector<Level> levels() {
    const std::vector<Frame> record = callRecord();
    std::vector<Level> result;
    const std::size_t n = record.size();
    for (std::size_t k = 0; k <= n; ++k) {
        Level level{k == 0 ? readRegisters().PC : record[n - k].callSite, n - k, std::nullopt};
        if (k < n) level.entry = record[n - k - 1];
        result.push_back(level);
    }
    return result;
}

// A frame with what the public CFrame leaves out: the depth that stepping compares, and the
// function, null for an assembler frame, that cLocals takes the variables from.
struct FrameAt {
    CFrame frame;
    std::size_t depth;
    const CFunction* function;
};

// Gives each level a C frame, an assembler frame or none, so the number of frames can be lower
// than the number of levels. That is why the depth travels with the frame and cannot be counted
// from its index.
std::vector<FrameAt> framesWithDepth() {
    const Index& ix = currentIndex();
    std::vector<FrameAt> frames;
    for (const Level& level : levels()) {
        if (const CFunction* f = functionAt(level.pc)) {
            CFrame frame{f->name, true, level.pc, {}, 0, std::nullopt};
            if (const SourceSpan* span = innermost(ix.cSpans, level.pc)) {
                frame.file = span->file;
                frame.line = span->line;
            }
            if (level.entry) frame.base = frameBase(*level.entry, *f);
            frames.push_back({std::move(frame), level.depth, f});
            continue;
        }
        const SourceSpan* span = innermost(ix.asmSpans, level.pc);
        if (!span) continue; // a helper of the runtime: its caller's frame stands for it
        CFrame frame{{}, false, level.pc, span->file, span->line, std::nullopt};
        // The address that was called names the frame. The outermost level has no such call, so
        // the nearest symbol serves, and without one the name stays empty.
        if (level.entry)
            frame.function = describeAddress(level.entry->target);
        else if (const auto near = nearestSymbol(level.pc, 0xFFFF))
            frame.function = *near->name;
        frames.push_back({std::move(frame), level.depth, nullptr});
    }
    return frames;
}

// The value is read now and does not follow later changes in memory.
CValue valueOf(const CVariable& v, CVariableKind kind, Address address) {
    return {v.name, kind, address, v.bytes, readValue(address, v.bytes)};
}

} // namespace

std::optional<Address> cStackPointerAddress() {
    if (const auto sp = findSymbol("sp")) return sp;
    if (const auto sp = findSymbol("c_sp")) return sp;
    // The segment start is a guess that holds only for a C program, so it is not offered when no C
    // functions are loaded.
    if (cFunctions().empty()) return std::nullopt;
    return segmentStart("ZEROPAGE");
}

bool prepareSourceLevel() {
    currentIndex();
    // Without C functions the word is set to none, even if a symbol called sp exists.
    setCallRecordWord(cFunctions().empty() ? std::nullopt : cStackPointerAddress());
    return !cFunctions().empty();
}

std::optional<SourceLine> cLineAt(Address address) {
    const SourceSpan* span = innermost(currentIndex().cSpans, address);
    if (!span) return std::nullopt;
    return SourceLine{span->file, span->line};
}

std::optional<ResolvedLine> resolveCLine(std::string_view file, int line, std::string* problem) {
    const auto fail = [&](std::string why) -> std::optional<ResolvedLine> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const Index& ix = currentIndex();
    // Tells an unknown file from a known one without code at or after the line, since best is null
    // in both cases.
    bool known = false;
    const SourceSpan* best = nullptr;
    for (const SourceSpan& span : ix.cSpans) {
        if (span.file != file && lastComponent(span.file) != file) continue;
        known = true;
        // Keeps the lowest line not before the one asked for: with code at 14, 18 and 20, asking
        // for 16 gives 18.
        if (span.line >= line && (!best || span.line < best->line)) best = &span;
    }
    if (!known) return fail("no C file '" + std::string(file) + "'");
    if (!best)
        return fail(std::string(file) + ":" + std::to_string(line) +
                    ": no code at or after this line");
    ResolvedLine resolved{{best->file, best->line}, {}};
    // Compares with the file found, not the name asked for, because a last path component can
    // match several files.
    for (const SourceSpan& span : ix.cSpans)
        if (span.file == best->file && span.line == best->line)
            resolved.addresses.push_back(span.first);
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(resolved.addresses.begin(), resolved.addresses.end());
    resolved.addresses.erase(std::unique(resolved.addresses.begin(), resolved.addresses.end()),
                             resolved.addresses.end());
    return resolved;
}

const CFunction* cFunctionAt(Address address) {
    return functionAt(address);
}

std::vector<CFrame> cFrames() {
    std::vector<CFrame> frames;
    for (FrameAt& f : framesWithDepth())
        frames.push_back(std::move(f.frame));
    return frames;
}

// The frame index counts as in cFrames(), which is built from the same list. Nothing is returned
// in part: without a base, variables with a fixed address are held back too.
std::optional<std::vector<CValue>> cLocals(std::size_t frame, std::string* problem) {
    const auto fail = [&](std::string why) -> std::optional<std::vector<CValue>> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const std::vector<FrameAt> frames = framesWithDepth();
    if (frame >= frames.size()) return fail("there is no frame " + std::to_string(frame));
    const FrameAt& f = frames[frame];
    if (!f.function) return fail("frame " + std::to_string(frame) + " is not a C frame");
    if (!f.frame.base)
        return fail("the call into " + f.function->name +
                    " was not recorded, so its stack frame is not known");
    std::vector<CValue> values;
    // Two passes put the parameters first. Offsets from 0 up are parameters and negative ones are
    // autos.
    for (const bool parameters : {true, false})
        for (const CVariable& v : f.function->variables) {
            if (v.storage == CStorage::automatic) {
                if ((v.offset >= 0) != parameters) continue;
                values.push_back(
                    valueOf(v, parameters ? CVariableKind::parameter : CVariableKind::local,
                            static_cast<Address>(*f.frame.base + v.offset)));
            } else if (!parameters) {
                // Variables with a fixed address need no base. Taking them in the second pass
                // alone keeps them from being listed twice.
                values.push_back(valueOf(v, CVariableKind::local, v.address));
            }
        }
    return values;
}

std::vector<CValue> cGlobals() {
    std::vector<CValue> values;
    for (const CModule& module : cModules())
        for (const CVariable& v : module.globals)
            values.push_back(valueOf(v, CVariableKind::global, v.address));
    return values;
}

std::optional<CValue> findCVariable(std::string_view name, std::size_t frame,
                                    std::string* problem) {
    std::string where = "among the globals";
    const std::vector<CFrame> frames = cFrames();
    if (frame < frames.size() && frames[frame].c) {
        where = "in " + frames[frame].function + " or among the globals";
        // Locals are searched first, so that one hides a global of the same name, as in C.
        if (const auto locals = cLocals(frame))
            for (const CValue& v : *locals)
                if (v.name == name) return v;
    }
    for (const CValue& v : cGlobals())
        if (v.name == name) return v;
    if (problem) *problem = "no C variable '" + std::string(name) + "' " + where;
    return std::nullopt;
}

std::optional<std::string> setCVariable(std::string_view name, std::uint16_t value,
                                        std::size_t frame) {
    std::string problem;
    const auto found = findCVariable(name, frame, &problem);
    if (!found) return problem;
    // Checked before anything is written: 255 fits into one byte, 256 is refused and memory stays
    // as it was.
    if (found->bytes == 1 && value > 0xFF)
        return "'" + std::string(name) + "' holds one byte: " + std::to_string(value) +
               " does not fit";
    // 0x1234 puts 0x34 at the address and 0x12 in the byte after it. A one-byte variable leaves
    // its neighbour untouched.
    pokeByte(found->address, static_cast<Byte>(value & 0xFF));
    if (found->bytes == 2) pokeByte(static_cast<Address>(found->address + 1), value >> 8);
    return std::nullopt;
}

std::string cValueText(const CValue& value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto hex = [](unsigned v, int width) {
        std::string text = "$";
        // Takes four bits at a time from the top: width 4 shifts by 12, 8, 4 and 0. A one-byte
        // value of 120 thus shows as $78, a word as $0078.
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            text += digits[(v >> shift) & 0xF];
        return text;
    };
    return std::to_string(value.value) + " (" + hex(value.value, value.bytes * 2) + "), low byte " +
           hex(value.value & 0xFF, 2);
}

std::optional<std::string> stepCLine(LineStep kind) {
    if (!machineStopped()) return std::string("the machine is running");
    if (cFunctions().empty())
        return std::string("no C program is loaded: load its debug file (ld65 --dbgfile)");
    const std::vector<FrameAt> frames = framesWithDepth();
    // The innermost C frame, which need not be where the PC is: when stopped in a helper, the step
    // counts from the C line that called it.
    const auto c = std::find_if(frames.begin(), frames.end(),
                                [](const FrameAt& f) { return f.function != nullptr; });
    if (c == frames.end())
        return std::string("not in C code: step by instruction (stepi, nexti) here");
    const std::size_t startDepth = c->depth;
    // Points to the file's own index, not to a local, because the tests below keep it and run
    // after this function has returned.
    const Index* ix = &currentIndex();
    const Address startPc = c->frame.pc;
    // The line's number comes straight from cStart when the PC is at the start of a line. In
    // mid-line the enclosing span is looked up in lines; -1, when there is none, makes the next C
    // line count as new.
    const std::int32_t startLine = ix->cStart[startPc] >= 0 ? ix->cStart[startPc] : [&] {
        const SourceSpan* span = innermost(ix->cSpans, startPc);
        for (std::size_t i = 0; span && i < ix->lines.size(); ++i)
            if (ix->lines[i].file == span->file && ix->lines[i].line == span->line)
                return static_cast<std::int32_t>(i);
        return std::int32_t{-1};
    }();
    StepTest done;
    switch (kind) {
    case LineStep::out:
        // From depth 3 this runs until depth 2 or less, so deeper calls made on the way do not end
        // it.
        done = [startDepth](Address, std::size_t depth) { return depth < startDepth; };
        break;
    case LineStep::over:
        done = [ix, startDepth, startLine](Address pc, std::size_t depth) {
            if (depth < startDepth) return true;
            // Code at a greater depth is passed over, including a recursive call of the same
            // function. Within the frame only the start of a different line stops, so a loop that
            // stays on its line runs on.
            return depth == startDepth && ix->cStart[pc] >= 0 && ix->cStart[pc] != startLine;
        };
        break;
    case LineStep::into:
        done = [ix, startDepth, startLine](Address pc, std::size_t depth) {
            if (depth < startDepth) return true;
            // One level deeper even the same line counts, so that stepping into a recursive call
            // stops there.
            if (ix->cStart[pc] >= 0) return depth != startDepth || ix->cStart[pc] != startLine;
            // Helpers without source lines have no mark in either table and are run through.
            return depth > startDepth && ix->asmStart[pc] != 0;
        };
        break;
    }
    return debugStepUntil(std::move(done));
}

// Expects the exact entry address. The four names match those in entryPush, so keep both lists
// alike; here, unlike there, a helper without a loaded name gives false.
bool pushesLastParameterAt(Address address) {
    const CFunction* function = cFunctionAt(address);
    if (!function || function->entry != address || peekByte(address) != 0x20) return false;
    const auto helper = static_cast<Address>(peekByte(static_cast<Address>(address + 1)) |
                                             peekByte(static_cast<Address>(address + 2)) << 8);
    for (const std::string& name : symbolsAt(helper))
        if (name == "pusha" || name == "pushax" || name == "pusha0" || name == "pusheax")
            return true;
    return false;
}

} // namespace tesk
