#include "debug/core.h"

#include "convert.h"
#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "cpu/instruction_set.h"
#include "debug/symbols.h"
#include "debug/trace.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>

namespace tesk {
namespace {

constexpr std::size_t callRecordLimit = 4096;

// What the hot path looks up per address and per opcode. breakAt: bit 0 an enabled breakpoint,
// bit 1 the until address. watchAt: bit 0 watched for reads, bit 1 for writes. opcodeAt: the
// opcode bits below, set from the catches and the watched pages. An instruction whose breakAt,
// opcodeAt and attention are all clear, with no step or trace on, takes the short way: its
// history entry, and it runs.
std::array<std::atomic<Byte>, 0x10000> breakAt{};
std::array<std::atomic<Byte>, 0x10000> watchAt{};
std::array<std::atomic<Byte>, 256> watchedPage{}; // per page, the watchAt bits of its addresses
std::array<std::atomic<Byte>, 256> opcodeAt{};
// The opcodeAt bits lie apart from breakAt's and from attention's 1, as the hot path ORs them.
// The quick watch test looks at data accesses and pointers; a watched stack takes the long way.
constexpr Byte opcodeStacked = 0x08;  // its stack accesses may touch a watched byte
constexpr Byte opcodeCaught = 0x10;   // a catch stops before it
constexpr Byte opcodeWatched = 0x20;  // its data access or pointer may touch a watched byte
constexpr Byte opcodeRecorded = 0x40; // it changes the call record
std::atomic<Byte> attention{0};       // a pause request, an entry stop: look before the next one
std::atomic<bool> pauseRequested{false};
std::atomic<bool> stopped{false};
std::atomic<void (*)()> runStateHook{nullptr};

void runStateChanged() {
    if (void (*hook)() = runStateHook.load(std::memory_order_relaxed)) hook();
}
std::atomic<bool> attached{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Byte>::is_always_lock_free,
              "requestDebugPause runs in signal handlers");

// The history ring, written by the processor's thread only, one field at a time.
std::array<HistoryEntry, historyCapacity> ring;
static_assert(sizeof(HistoryEntry) == 16);

// Everything else is under lock. The run state (step mode and counts) is written only while the
// machine is stopped and read by the processor's thread while it runs: the hold and release
// between the two order them.
SDL_mutex* lock = nullptr;
SDL_cond* stopSignal = nullptr;

struct Guard {
    Guard() {
        if (!lock) {
            lock = SDL_CreateMutex();
            stopSignal = SDL_CreateCond();
        }
        SDL_mutexP(lock);
    }
    ~Guard() { SDL_mutexV(lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

enum class StepMode : std::uint8_t { none, into, over, out, test };

struct State {
    std::map<int, Breakpoint> points;
    int nextId = 1;
    bool catchBrk = false;
    bool catchHalt = true;
    bool entryPending = false;
    std::optional<StopEvent> last;
    std::optional<Address> standing; // where the machine stopped, or was put while stopped
    std::uint64_t serial = 0;
    std::map<int, StopListener> listeners;
    int nextListener = 1;
    std::optional<Address> until;

    // The run state, as above.
    bool skipChecks = false; // the instruction a resume starts at runs without its checks
    StepMode step = StepMode::none;
    std::uint64_t stepsLeft = 0;
    bool overActive = false; // a next inside a JSR: running until S is back at overStack
    Byte overStack = 0;
    std::size_t finishDepth = 0;
    StepTest stepTest; // StepMode::test: asked after each instruction

    std::uint64_t historyCount = 0;
    std::vector<Frame> frames;
    std::optional<Address> callWord; // the word each frame keeps (a C program's stack pointer)
};
State state;

void updateAttention() {
    attention.store(pauseRequested.load(std::memory_order_relaxed) || state.entryPending ||
                            state.skipChecks
                        ? 1
                        : 0,
                    std::memory_order_relaxed);
}

void rebuildOpcodes();

void rebuildMaps() {
    std::array<Byte, 0x10000> breaks{}, watches{};
    for (const auto& [id, point] : state.points) {
        if (!point.enabled) continue;
        if (!point.watch) {
            breaks[point.first] |= 1;
            continue;
        }
        for (std::uint32_t a = point.first; a <= point.last; ++a)
            watches[a] |= static_cast<Byte>(point.kind);
    }
    if (state.until) breaks[*state.until] |= 2;
    std::array<Byte, 256> pages{};
    for (std::size_t a = 0; a < 0x10000; ++a) {
        breakAt[a].store(breaks[a], std::memory_order_relaxed);
        watchAt[a].store(watches[a], std::memory_order_relaxed);
        pages[a >> 8] |= watches[a];
    }
    for (std::size_t page = 0; page < 256; ++page)
        watchedPage[page].store(pages[page], std::memory_order_relaxed);
    rebuildOpcodes();
}

// Where the stopped machine stands, for the caption: set at each stop and whenever a front end
// moves PC, so that the window need not read the registers that another front end may be
// writing.
std::atomic<Address> shownPc{0};

// Records the stop and announces it; the emulation thread is held before anyone hears of it,
// so that a run command that follows at once finds it held. Under lock.
void makeStop(StopEvent event) {
    event.serial = ++state.serial;
    state.step = StepMode::none;
    state.overActive = false;
    if (state.until) {
        state.until.reset();
        rebuildMaps();
    }
    state.last = event;
    state.standing = event.pc;
    shownPc.store(event.pc, std::memory_order_relaxed);
    stopped.store(true, std::memory_order_relaxed);
    holdEmulation();
    for (const auto& [id, listener] : state.listeners)
        listener(event);
    SDL_CondBroadcast(stopSignal);
    runStateChanged();
}

StopEvent stopEvent(StopReason reason, Address pc) {
    StopEvent event;
    event.reason = reason;
    event.pc = pc;
    return event;
}

// ---- conditions ----

bool compare(unsigned left, Condition::Op op, unsigned right) {
    switch (op) {
    case Condition::Op::eq:
        return left == right;
    case Condition::Op::ne:
        return left != right;
    case Condition::Op::lt:
        return left < right;
    case Condition::Op::gt:
        return left > right;
    case Condition::Op::le:
        return left <= right;
    case Condition::Op::ge:
        return left >= right;
    }
    return false;
}

bool ruleStops(const HitRule& rule, std::uint64_t hits) {
    switch (rule.kind) {
    case HitRule::Kind::always:
        return true;
    case HitRule::Kind::equal:
        return hits == rule.count;
    case HitRule::Kind::atLeast:
        return hits >= rule.count;
    case HitRule::Kind::multiple:
        return rule.count != 0 && hits % rule.count == 0;
    }
    return true;
}

// ---- before an instruction: under lock ----

[[gnu::noinline]] bool checkBefore(Address pc, Byte opcode) {
    Guard guard;
    if (state.skipChecks) {
        state.skipChecks = false;
        updateAttention();
        return false;
    }
    if (state.entryPending) {
        state.entryPending = false;
        updateAttention();
        makeStop(stopEvent(StopReason::entry, pc));
        return true;
    }
    if (pauseRequested.load(std::memory_order_relaxed)) {
        pauseRequested.store(false, std::memory_order_relaxed);
        updateAttention();
        makeStop(stopEvent(StopReason::pause, pc));
        return true;
    }
    const Byte flags = breakAt[pc].load(std::memory_order_relaxed);
    if (flags & 1) {
        StopEvent event = stopEvent(StopReason::breakpoint, pc);
        std::vector<int> expired;
        for (auto& [id, point] : state.points) {
            if (point.watch || !point.enabled || point.first != pc) continue;
            if (point.condition && !conditionHolds(*point.condition)) continue;
            ++point.hits;
            if (!ruleStops(point.hitRule, point.hits)) continue;
            event.breakpoints.push_back(id);
            if (point.temporary) expired.push_back(id);
        }
        if (!event.breakpoints.empty()) {
            for (int id : expired)
                state.points.erase(id);
            if (!expired.empty()) rebuildMaps();
            makeStop(std::move(event));
            return true;
        }
    }
    if (flags & 2) {
        makeStop(stopEvent(StopReason::until, pc));
        return true;
    }
    if (opcodeAt[opcode].load(std::memory_order_relaxed) & opcodeCaught) {
        const bool halt = instructionCell(opcode).operation == Operation::HLT;
        if (halt ? state.catchHalt : state.catchBrk) {
            StopEvent event = stopEvent(halt ? StopReason::halt : StopReason::brk, pc);
            event.opcode = opcode;
            makeStop(std::move(event));
            return true;
        }
    }
    return false;
}

// ---- watchpoints: the data accesses an instruction is about to make ----

struct Access {
    Address address;
    bool write;
};

Byte raw(Address a) {
    return memoryDetail::memory[a].load(std::memory_order_relaxed);
}

std::uint16_t callWordNow() {
    if (!state.callWord) return 0;
    const Address a = *state.callWord;
    return static_cast<std::uint16_t>(raw(a) | raw(static_cast<Address>(a + 1)) << 8);
}

// What the core needs of each opcode, taken once from the grid: its accesses, for the exact list
// of an instruction's accesses, and what the hot path reads.
enum class CallKind : std::uint8_t { none, call, ret, brk };
enum class DataAccess : std::uint8_t { none, read, write, modify };
enum class StackAccess : std::uint8_t { none, push1, pull1, push2, pull2, pull3, push3 };
struct Traits {
    Mode mode;
    DataAccess data;
    StackAccess stack;
};

// The quick watch test takes a direct data access's address without a branch on the mode:
// ((high << 8 | low) + *index) & eaMask. Through a pointer, (zp,X) adds X to the pointer and
// (zp),Y adds Y to the address it gives.
constexpr Byte noIndex = 0;
struct Quick {
    const Byte* index;    // X, Y or noIndex
    std::uint16_t eaMask; // 0xFFFF for a word operand, 0x00FF for a zero-page one
    CallKind call;
    bool viaPointer; // (zp,X), (zp),Y, (abs): the address is known only from memory
    Byte dataMask;   // the watchAt bits of its data access: 1 read, 2 write, 3 both
    Byte stackMask;  // the same for its stack accesses
};
static_assert(sizeof(Quick) == 16);

struct OpcodeTables {
    std::array<Traits, 256> traits;
    std::array<Quick, 256> quick;
};

OpcodeTables makeTables() {
    OpcodeTables tables{};
    using enum Operation;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const Cell cell = instructionCell(static_cast<Byte>(opcode));
        Traits& t = tables.traits[opcode];
        Quick& q = tables.quick[opcode];
        t.mode = cell.mode;
        switch (cell.operation) {
        case JSR:
            q.call = CallKind::call;
            t.stack = StackAccess::push2;
            break;
        case RTS:
            q.call = CallKind::ret;
            t.stack = StackAccess::pull2;
            break;
        case RTI:
            q.call = CallKind::ret;
            t.stack = StackAccess::pull3;
            break;
        case BRK:
            q.call = CallKind::brk;
            t.stack = StackAccess::push3;
            break;
        case PHA:
        case PHP:
            t.stack = StackAccess::push1;
            break;
        case PLA:
        case PLP:
            t.stack = StackAccess::pull1;
            break;
        case LDA:
        case LDX:
        case LDY:
        case ORA:
        case AND:
        case EOR:
        case ADC:
        case SBC:
        case CMP:
        case CPX:
        case CPY:
        case BIT:
            t.data = DataAccess::read;
            break;
        case STA:
        case STX:
        case STY:
            t.data = DataAccess::write;
            break;
        case ASL:
        case LSR:
        case ROL:
        case ROR:
        case INC:
        case DEC:
            t.data = cell.mode == Mode::acc ? DataAccess::none : DataAccess::modify;
            break;
        default:
            break;
        }
        if (cell.mode == Mode::imm || cell.operation == BRK) t.data = DataAccess::none;
        const Mode m = cell.mode;
        q.viaPointer = m == Mode::izx || m == Mode::izyR || m == Mode::izyW || m == Mode::ind;
        q.dataMask = t.data == DataAccess::read     ? 1
                     : t.data == DataAccess::write  ? 2
                     : t.data == DataAccess::modify ? 3
                                                    : 0;
        switch (t.stack) {
        case StackAccess::none:
            break;
        case StackAccess::push1:
        case StackAccess::push2:
        case StackAccess::push3:
            q.stackMask = 2;
            break;
        case StackAccess::pull1:
        case StackAccess::pull2:
        case StackAccess::pull3:
            q.stackMask = 1;
            break;
        }
        const bool x = m == Mode::zpx || m == Mode::abxR || m == Mode::abxW || m == Mode::izx;
        const bool y = m == Mode::zpy || m == Mode::abyR || m == Mode::abyW || m == Mode::izyR ||
                       m == Mode::izyW;
        q.index = x ? &X : y ? &Y : &noIndex;
        q.eaMask = m == Mode::abs || m == Mode::abxR || m == Mode::abxW || m == Mode::abyR ||
                           m == Mode::abyW
                       ? 0xFFFF
                       : 0x00FF;
    }
    return tables;
}

const OpcodeTables tables = makeTables();

// The opcodeAt bits from the catches and the watched pages. An opcode is worth the watch test
// when a page it may touch holds a watched byte of the kind of access it makes: zero page for
// the zero-page modes and the pointers of (zp,X) and (zp),Y, page 1 for the stack, any page for
// the rest. Under lock.
void rebuildOpcodes() {
    Byte anyPage = 0;
    for (const auto& page : watchedPage)
        anyPage |= page.load(std::memory_order_relaxed);
    const Byte zeroPage = watchedPage[0].load(std::memory_order_relaxed);
    const Byte stackPage = watchedPage[1].load(std::memory_order_relaxed);
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const Operation operation = instructionCell(static_cast<Byte>(opcode)).operation;
        const Mode mode = tables.traits[opcode].mode;
        const Quick& q = tables.quick[opcode];
        const bool inZeroPage = mode == Mode::zpg || mode == Mode::zpx || mode == Mode::zpy;
        Byte seen = (inZeroPage ? zeroPage : anyPage) & q.dataMask;
        if (q.viaPointer) seen |= (mode == Mode::ind ? anyPage : zeroPage) & 1;
        Byte flags = seen ? opcodeWatched : 0;
        if (stackPage & q.stackMask) flags |= opcodeStacked;
        if ((operation == Operation::HLT && state.catchHalt) ||
            (operation == Operation::BRK && state.catchBrk))
            flags |= opcodeCaught;
        if (q.call != CallKind::none) flags |= opcodeRecorded;
        opcodeAt[opcode].store(flags, std::memory_order_relaxed);
    }
}

int predictAccesses(Address pc, const Traits& t, std::array<Access, 6>& out) {
    const Byte b1 = raw(static_cast<Address>(pc + 1));
    const auto word = static_cast<Address>(raw(static_cast<Address>(pc + 2)) << 8 | b1);
    const auto stack = [](int offset) {
        return static_cast<Address>(0x100 + static_cast<Byte>(S + offset));
    };
    int n = 0;
    Address ea = 0;
    switch (t.mode) {
    case Mode::zpg:
        ea = b1;
        break;
    case Mode::zpx:
        ea = static_cast<Byte>(b1 + X);
        break;
    case Mode::zpy:
        ea = static_cast<Byte>(b1 + Y);
        break;
    case Mode::abs:
        ea = word;
        break;
    case Mode::abxR:
    case Mode::abxW:
        ea = static_cast<Address>(word + X);
        break;
    case Mode::abyR:
    case Mode::abyW:
        ea = static_cast<Address>(word + Y);
        break;
    case Mode::izx: {
        const auto pointer = static_cast<Byte>(b1 + X);
        out[n++] = {pointer, false};
        out[n++] = {static_cast<Byte>(pointer + 1), false};
        ea = static_cast<Address>(raw(static_cast<Byte>(pointer + 1)) << 8 | raw(pointer));
        break;
    }
    case Mode::izyR:
    case Mode::izyW:
        out[n++] = {b1, false};
        out[n++] = {static_cast<Byte>(b1 + 1), false};
        ea = static_cast<Address>((raw(static_cast<Byte>(b1 + 1)) << 8 | raw(b1)) + Y);
        break;
    case Mode::ind:
        out[n++] = {word, false};
        out[n++] = {static_cast<Address>((word & 0xFF00) | static_cast<Byte>(word + 1)), false};
        break;
    default:
        break;
    }
    switch (t.data) {
    case DataAccess::none:
        break;
    case DataAccess::read:
        out[n++] = {ea, false};
        break;
    case DataAccess::write:
        out[n++] = {ea, true};
        break;
    case DataAccess::modify:
        out[n++] = {ea, false};
        out[n++] = {ea, true};
        break;
    }
    switch (t.stack) {
    case StackAccess::none:
        break;
    case StackAccess::push1:
        out[n++] = {stack(0), true};
        break;
    case StackAccess::pull1:
        out[n++] = {stack(1), false};
        break;
    case StackAccess::push2:
        out[n++] = {stack(0), true};
        out[n++] = {stack(-1), true};
        break;
    case StackAccess::pull2:
        out[n++] = {stack(1), false};
        out[n++] = {stack(2), false};
        break;
    case StackAccess::pull3:
        out[n++] = {stack(1), false};
        out[n++] = {stack(2), false};
        out[n++] = {stack(3), false};
        break;
    case StackAccess::push3:
        out[n++] = {stack(0), true};
        out[n++] = {stack(-1), true};
        out[n++] = {stack(-2), true};
        break;
    }
    return n;
}

// The quick test before the exact one: false only when no data access of the instruction can
// be watched. A direct data access is tested exactly, a pointer in zero page by the page's bits,
// a JMP (abs) not at all; its stack accesses are opcodeStacked's.
[[gnu::always_inline]] inline bool mayTouchWatched(Address pc, const Quick& q) {
    const Byte low = raw(static_cast<Address>(pc + 1));
    unsigned ea;
    if (q.viaPointer) [[unlikely]] {
        if (!q.dataMask || watchedPage[0].load(std::memory_order_relaxed)) return true;
        const bool indexedPointer = q.index == &X; // (zp,X)
        const auto pointer = static_cast<Byte>(indexedPointer ? low + X : low);
        ea = (raw(static_cast<Byte>(pointer + 1)) << 8 | raw(pointer)) + (indexedPointer ? 0 : Y);
    } else if (q.eaMask == 0xFFFF) {
        // A word operand: indexed, the address lies in the operand's page or the next.
        const Byte high = raw(static_cast<Address>(pc + 2));
        if (((watchedPage[high].load(std::memory_order_relaxed) |
              watchedPage[static_cast<Byte>(high + 1)].load(std::memory_order_relaxed)) &
             q.dataMask) == 0)
            return false;
        ea = (high << 8 | low) + *q.index;
    } else {
        ea = (low + *q.index) & 0xFF;
    }
    return (watchAt[ea & 0xFFFF].load(std::memory_order_relaxed) & q.dataMask) != 0;
}

// The first predicted access that a watchpoint's map marks, if any.
std::optional<Access> watchedAccess(Address pc, const Traits& t) {
    std::array<Access, 6> accesses;
    const int n = predictAccesses(pc, t, accesses);
    for (int i = 0; i < n; ++i) {
        const Access& access = accesses[static_cast<std::size_t>(i)];
        if (watchAt[access.address].load(std::memory_order_relaxed) & (access.write ? 2 : 1))
            return access;
    }
    return std::nullopt;
}

// ---- after an instruction ----

[[gnu::noinline]] void dropOldestFrame() {
    state.frames.erase(state.frames.begin());
}

// The call record after the instruction at pc: a JSR or BRK adds its frame (the oldest goes
// past callRecordLimit), an RTS or RTI drops the frames it leaves behind.
[[gnu::always_inline]] inline void noteCall(Address pc, CallKind kind) {
    std::vector<Frame>& frames = state.frames;
    if (kind == CallKind::ret) {
        while (!frames.empty() && frames.back().stack < S)
            frames.pop_back();
        return;
    }
    if (kind == CallKind::call)
        frames.push_back({FrameKind::call, pc, PC, static_cast<Address>(pc + 3), S, callWordNow()});
    else
        frames.push_back({FrameKind::brk, pc, PC, static_cast<Address>(pc + 2), S, callWordNow()});
    if (frames.size() > callRecordLimit) [[unlikely]]
        dropOldestFrame();
}

// The step rules, after each instruction; true when the step has come to its end. A JSR has
// pushed two bytes, so S + 2 is where it found the stack.
bool stepEnded(const Quick& q) {
    switch (state.step) {
    case StepMode::none:
        return false;
    case StepMode::into:
        return --state.stepsLeft == 0;
    case StepMode::over:
        if (!state.overActive && q.call == CallKind::call) {
            state.overActive = true;
            state.overStack = static_cast<Byte>(S + 2);
        }
        if (state.overActive) {
            if (static_cast<std::int8_t>(S - state.overStack) < 0) return false;
            state.overActive = false;
        }
        return --state.stepsLeft == 0;
    case StepMode::out:
        return state.frames.size() < state.finishDepth;
    case StepMode::test:
        return state.stepTest(PC, state.frames.size());
    }
    return false;
}

// The byte that the instruction with opcode, run with carryIn as its C, put on the bus for a
// watched write, which the address need not keep (the display register keeps seven bits, a
// protected ROM its own byte): a store's register, a read-modify-write's result from the byte
// it found, a push's byte as the stack in RAM now holds it.
Byte valueWritten(Byte opcode, Address address, Byte before, bool carryIn) {
    using enum Operation;
    const auto byte = [](unsigned value) { return static_cast<Byte>(value); };
    switch (instructionCell(opcode).operation) {
    case STA:
        return A;
    case STX:
        return X;
    case STY:
        return Y;
    case INC:
        return byte(before + 1);
    case DEC:
        return byte(before - 1);
    case ASL:
        return byte(before << 1);
    case LSR:
        return byte(before >> 1);
    case ROL:
        return byte(before << 1 | (carryIn ? 1 : 0));
    case ROR:
        return byte(before >> 1 | (carryIn ? 0x80 : 0));
    default:
        return peekByte(address);
    }
}

// Stops for a watched access the instruction at pc made; false when no enabled watchpoint of
// that kind covers it any more.
[[gnu::noinline]] bool stopForWatch(const Access& watched, Byte valueBefore, Address pc,
                                    Byte opcode, bool carryIn) {
    Guard guard;
    for (auto& [id, point] : state.points) {
        if (!point.watch || !point.enabled || watched.address < point.first ||
            watched.address > point.last ||
            !(static_cast<int>(point.kind) & (watched.write ? 2 : 1)))
            continue;
        ++point.hits;
        StopEvent event = stopEvent(StopReason::watchpoint, PC);
        event.watchpoint = id;
        event.accessAddress = watched.address;
        event.accessWrite = watched.write;
        event.accessValue = watched.write
                                ? valueWritten(opcode, watched.address, valueBefore, carryIn)
                                : valueBefore;
        event.storedValue = watched.write ? peekByte(watched.address) : valueBefore;
        event.instructionPc = pc;
        makeStop(std::move(event));
        return true;
    }
    return false;
}

[[gnu::noinline]] void stopForStep() {
    Guard guard;
    makeStop(stopEvent(StopReason::step, PC));
}

// The history entry of the instruction about to run at pc.
[[gnu::always_inline]] inline void record(Address pc, std::uint64_t& count) {
    HistoryEntry& entry = ring[count++ & (historyCapacity - 1)];
    entry.cycles = trueCycles;
    entry.PC = pc;
    entry.A = A;
    entry.X = X;
    entry.Y = Y;
    entry.S = S;
    entry.P = P;
}

// Whether every instruction takes the long way, whatever its opcode and address: while a step
// or a trace is on. Both change only while the machine stands still, so the runner reads this
// once a slice and again after each stop point and each instruction that took the long way.
Byte everyInstruction() {
    return state.step != StepMode::none || traceActive() ? 1 : 0;
}

// The long way, out of line: the checks before the instruction, its history entry and trace
// line, the watch test, the instruction, the call record and the step rules. The history count
// is in state.historyCount. False when it stopped before the instruction.
[[gnu::noinline]] bool executeChecked(Address pc, Byte opcode) {
    const Byte flags = opcodeAt[opcode].load(std::memory_order_relaxed);
    if ((attention.load(std::memory_order_relaxed) | breakAt[pc].load(std::memory_order_relaxed) |
         (flags & opcodeCaught)) != 0 &&
        checkBefore(pc, opcode))
        return false;
    record(pc, state.historyCount);
    if (traceActive()) traceInstruction();
    const Quick& q = tables.quick[opcode];
    std::optional<Access> watched;
    Byte valueBefore = 0;
    const bool carryIn = (P & flagC) != 0;
    if ((flags & opcodeStacked) || ((flags & opcodeWatched) && mayTouchWatched(pc, q))) {
        watched = watchedAccess(pc, tables.traits[opcode]);
        if (watched) valueBefore = peekByte(watched->address);
    }
    cpuStep();
    if (q.call != CallKind::none) noteCall(pc, q.call);
    if (watched && stopForWatch(*watched, valueBefore, pc, opcode, carryIn)) return true;
    if (state.step != StepMode::none && stepEnded(q)) stopForStep();
    return true;
}

enum class Outcome : std::uint8_t { ran, stoppedAfter, stoppedBefore };

// One instruction under the core's rules, inline in both runners. The short way, when nothing
// is set for its address or opcode, or all there is is a watch test that finds nothing: its
// history entry, and it runs. The call record's opcodes go a way of their own, the rest the
// long way. The runner keeps the history count in count (and in state.historyCount whenever
// anything out of line may stop, or another thread may look) and everyInstruction() in always.
[[gnu::always_inline]] inline Outcome executeOne(std::uint64_t& count, Byte& always) {
    const Address pc = PC;
    const Byte opcode = raw(pc);
    const Byte flags = attention.load(std::memory_order_relaxed) |
                       breakAt[pc].load(std::memory_order_relaxed) |
                       opcodeAt[opcode].load(std::memory_order_relaxed) | always;
    if (flags != 0) [[unlikely]] {
        if (flags == opcodeRecorded) {
            record(pc, count);
            cpuStep();
            noteCall(pc, tables.quick[opcode].call);
            return Outcome::ran;
        }
        if (flags != opcodeWatched || mayTouchWatched(pc, tables.quick[opcode])) {
            state.historyCount = count;
            const bool ran = executeChecked(pc, opcode);
            count = state.historyCount;
            // After a stop the run state belongs to the front ends until the release. Acquire:
            // a front end may have resumed already, and its new run state is then seen here.
            if (stopped.load(std::memory_order_acquire))
                return ran ? Outcome::stoppedAfter : Outcome::stoppedBefore;
            always = everyInstruction();
            return ran ? Outcome::ran : Outcome::stoppedBefore;
        }
    }
    record(pc, count);
    cpuStep();
    return Outcome::ran;
}

// The stop point between two instructions, where a pause or a hold keeps the thread still and
// whoever holds it may read or clear the history; then, while the machine is stopped, the hold
// (made again for a thread that started while the machine was stopped, by a hard reset). False
// when the slice ends here.
[[gnu::always_inline]] inline bool passStopPoint(std::uint64_t& count, Byte& always) {
    state.historyCount = count;
    if (emulationStopPoint()) return false;
    count = state.historyCount;
    if (stopped.load(std::memory_order_relaxed)) {
        Guard guard;
        if (stopped.load(std::memory_order_relaxed)) holdEmulation();
        return false;
    }
    always = everyInstruction();
    return true;
}

} // namespace

// Only the processor's thread stops the machine, so the stop point and the stop need looking at
// only where a pause or a hold is asked for, at the start and after an instruction that stopped.
void runDebugSlice() {
    cycleCount = 0;
    const std::int32_t budget = getCyclesPerSlice();
    if (budget <= 0) return;
    std::uint64_t count = state.historyCount;
    Byte always = 1;
    if (!passStopPoint(count, always)) return;
    do {
        if (emulationDetail::attention.load(std::memory_order_relaxed)) [[unlikely]] {
            if (!passStopPoint(count, always)) return;
        }
        const Address pc = PC;
        const int served = serveRequests();
        if (served) [[unlikely]] {
            if (served & static_cast<int>(Served::reset)) state.frames.clear();
            if (served & (static_cast<int>(Served::irq) | static_cast<int>(Served::nmi))) {
                state.frames.push_back(
                    {served & static_cast<int>(Served::nmi) ? FrameKind::nmi : FrameKind::irq, pc,
                     PC, pc, S, callWordNow()});
                // A handler that never returns must not grow the record without end.
                if (state.frames.size() > callRecordLimit) dropOldestFrame();
            }
        }
        if (executeOne(count, always) != Outcome::ran) [[unlikely]] {
            if (cycleCount >= budget) break;
            if (!passStopPoint(count, always)) return;
        }
    } while (cycleCount < budget);
    state.historyCount = count;
    callSliceEndHook();
}

bool debugExecute() {
    if (stopped.load(std::memory_order_relaxed)) return false;
    std::uint64_t count = state.historyCount;
    Byte always = everyInstruction();
    const Outcome outcome = executeOne(count, always);
    state.historyCount = count;
    return outcome != Outcome::stoppedBefore;
}

// ---- attaching ----

void attachDebugger() {
    attached.store(true, std::memory_order_relaxed);
    {
        Guard guard;
        rebuildOpcodes();
    }
    setSliceRunner(runDebugSlice);
}

void detachDebugger() {
    attached.store(false, std::memory_order_relaxed);
    setSliceRunner(nullptr);
}

bool debuggerAttached() {
    return attached.load(std::memory_order_relaxed);
}

void resetDebugger() {
    detachDebugger();
    Guard guard;
    state.points.clear();
    state.nextId = 1;
    state.catchBrk = false;
    state.catchHalt = true;
    state.entryPending = false;
    state.last.reset();
    state.standing.reset();
    state.serial = 0;
    state.listeners.clear();
    state.until.reset();
    state.skipChecks = false;
    state.step = StepMode::none;
    state.stepsLeft = 0;
    state.overActive = false;
    state.stepTest = nullptr;
    state.historyCount = 0;
    state.frames.clear();
    state.callWord.reset();
    pauseRequested.store(false, std::memory_order_relaxed);
    stopped.store(false, std::memory_order_relaxed);
    updateAttention();
    rebuildMaps();
    rebuildOpcodes();
    releaseEmulation();
}

// ---- stops ----

const char* stopReasonName(StopReason reason) {
    switch (reason) {
    case StopReason::entry:
        return "entry";
    case StopReason::breakpoint:
        return "breakpoint";
    case StopReason::watchpoint:
        return "watchpoint";
    case StopReason::step:
        return "step";
    case StopReason::until:
        return "until";
    case StopReason::pause:
        return "pause";
    case StopReason::halt:
        return "halt";
    case StopReason::brk:
        return "brk";
    }
    return "stop";
}

void stopAtEntry() {
    Guard guard;
    state.entryPending = true;
    updateAttention();
}

void requestDebugPause() {
    pauseRequested.store(true, std::memory_order_relaxed);
    attention.store(1, std::memory_order_relaxed);
}

bool machineStopped() {
    return stopped.load(std::memory_order_relaxed);
}

std::optional<StopEvent> lastStop() {
    Guard guard;
    return state.last;
}

StopEvent waitForStop() {
    Guard guard;
    while (!stopped.load(std::memory_order_relaxed))
        SDL_CondWait(stopSignal, lock);
    return *state.last;
}

std::optional<StopEvent> waitForStopFor(std::uint32_t ms) {
    Guard guard;
    const std::uint32_t start = SDL_GetTicks();
    while (!stopped.load(std::memory_order_relaxed)) {
        const std::uint32_t elapsed = SDL_GetTicks() - start;
        if (elapsed >= ms) return std::nullopt;
        SDL_CondWaitTimeout(stopSignal, lock, ms - elapsed);
    }
    return state.last;
}

int addStopListener(StopListener listener) {
    Guard guard;
    state.listeners[state.nextListener] = std::move(listener);
    return state.nextListener++;
}

void removeStopListener(int id) {
    Guard guard;
    state.listeners.erase(id);
}

void setRunStateHook(void (*changed)()) {
    runStateHook.store(changed, std::memory_order_relaxed);
}

// ---- run commands ----

namespace {

std::optional<std::string> resume(StepMode mode, std::uint64_t count) {
    if (!stopped.load(std::memory_order_relaxed)) return std::string("the machine is running");
    state.step = mode;
    state.stepsLeft = count;
    state.overActive = false;
    // A resume goes past the instruction it stands at, whatever made it stop there, unless the
    // front end moved PC meanwhile or an entry stop is to come before it.
    state.skipChecks = !state.entryPending && state.standing == PC;
    pauseRequested.store(false, std::memory_order_relaxed);
    updateAttention();
    stopped.store(false, std::memory_order_release); // after the run state it publishes
    releaseEmulation();
    runStateChanged();
    return std::nullopt;
}

} // namespace

std::optional<std::string> debugContinue() {
    Guard guard;
    return resume(StepMode::none, 0);
}

std::optional<std::string> debugStep(std::uint64_t count) {
    if (count == 0) return std::string("a step count must be 1 or more");
    Guard guard;
    return resume(StepMode::into, count);
}

std::optional<std::string> debugNext(std::uint64_t count) {
    if (count == 0) return std::string("a step count must be 1 or more");
    Guard guard;
    return resume(StepMode::over, count);
}

std::optional<std::string> debugFinish() {
    Guard guard;
    if (!stopped.load(std::memory_order_relaxed)) return std::string("the machine is running");
    if (state.frames.empty())
        return std::string("finish needs a subroutine to return from: no call is recorded");
    state.finishDepth = state.frames.size();
    return resume(StepMode::out, 0);
}

std::optional<std::string> debugStepUntil(StepTest done) {
    if (!done) return std::string("a step needs its test");
    Guard guard;
    if (!stopped.load(std::memory_order_relaxed)) return std::string("the machine is running");
    state.stepTest = std::move(done);
    return resume(StepMode::test, 0);
}

std::optional<std::string> debugUntil(Address address) {
    Guard guard;
    if (!stopped.load(std::memory_order_relaxed)) return std::string("the machine is running");
    state.until = address;
    rebuildMaps();
    return resume(StepMode::none, 0);
}

// ---- conditions ----

namespace {

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

// The first comparison in text, the longer spelling where two start at one place ("<=" over
// "<"): its position and length, with condition.op set; npos when there is none.
std::pair<std::size_t, std::size_t> findComparison(std::string_view text, Condition& condition) {
    static constexpr std::pair<std::string_view, Condition::Op> ops[] = {
        {"==", Condition::Op::eq}, {"!=", Condition::Op::ne}, {"<=", Condition::Op::le},
        {">=", Condition::Op::ge}, {"<", Condition::Op::lt},  {">", Condition::Op::gt}};
    std::size_t where = text.npos;
    std::size_t length = 0;
    for (const auto& [spelling, op] : ops) {
        const std::size_t found = text.find(spelling);
        if (found != text.npos &&
            (where == text.npos || found < where || (found == where && spelling.size() > length))) {
            where = found;
            length = spelling.size();
            condition.op = op;
        }
    }
    return {where, length};
}

// A register or flag name, in either case, into condition's subject; false for another name.
bool takeRegisterName(std::string_view left, Condition& condition) {
    std::string name(left);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::pair<std::string_view, Condition::Subject> registers[] = {
        {"A", Condition::Subject::A}, {"X", Condition::Subject::X}, {"Y", Condition::Subject::Y},
        {"S", Condition::Subject::S}, {"P", Condition::Subject::P}, {"PC", Condition::Subject::PC}};
    static constexpr std::pair<std::string_view, Byte> flags[] = {
        {"N", flagN}, {"V", flagV}, {"B", flagB}, {"D", flagD},
        {"I", flagI}, {"Z", flagZ}, {"C", flagC}};
    for (const auto& [spelling, subject] : registers)
        if (name == spelling) {
            condition.subject = subject;
            return true;
        }
    for (const auto& [spelling, mask] : flags)
        if (name == spelling) {
            condition.subject = Condition::Subject::flag;
            condition.flagMask = mask;
            return true;
        }
    return false;
}

} // namespace

std::optional<Condition> conditionFromText(std::string_view text, std::string* problem) {
    const auto fail = [&](std::string why) -> std::optional<Condition> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    Condition condition;
    const auto [where, opLength] = findComparison(text, condition);
    if (where == text.npos)
        return fail("a condition is REG OP VALUE or [ADDR] OP VALUE, OP one of == != < > <= >=");
    const std::string_view left = trimmed(text.substr(0, where));
    std::string_view right = trimmed(text.substr(where + opLength));
    if (!right.empty() && right[0] == '$') right.remove_prefix(1);
    const auto value = hexValue(right);
    if (!value) return fail("bad value '" + std::string(right) + "'");
    condition.value = *value;
    if (left.size() >= 2 && left.front() == '[' && left.back() == ']') {
        std::string why;
        const auto address = addressOf(trimmed(left.substr(1, left.size() - 2)), &why);
        if (!address) return fail(why);
        condition.subject = Condition::Subject::memory;
        condition.address = *address;
    } else if (!takeRegisterName(left, condition)) {
        return fail("unknown register '" + std::string(left) +
                    "' (A X Y S P PC, a flag N V B D I Z C, or [ADDR])");
    }
    const unsigned limit = condition.subject == Condition::Subject::PC     ? 0xFFFF
                           : condition.subject == Condition::Subject::flag ? 1
                                                                           : 0xFF;
    if (value > limit) return fail("the value $" + std::string(right) + " does not fit");
    return condition;
}

bool conditionHolds(const Condition& condition) {
    unsigned left = 0;
    switch (condition.subject) {
    case Condition::Subject::A:
        left = A;
        break;
    case Condition::Subject::X:
        left = X;
        break;
    case Condition::Subject::Y:
        left = Y;
        break;
    case Condition::Subject::S:
        left = S;
        break;
    case Condition::Subject::P:
        left = P;
        break;
    case Condition::Subject::PC:
        left = PC;
        break;
    case Condition::Subject::flag:
        left = (P & condition.flagMask) ? 1 : 0;
        break;
    case Condition::Subject::memory:
        left = peekByte(condition.address);
        break;
    }
    return compare(left, condition.op, condition.value);
}

std::string conditionText(const Condition& condition) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto hex = [](unsigned value, int width) {
        std::string text = "$";
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            text += digits[(value >> shift) & 0xF];
        return text;
    };
    std::string left;
    switch (condition.subject) {
    case Condition::Subject::A:
        left = "A";
        break;
    case Condition::Subject::X:
        left = "X";
        break;
    case Condition::Subject::Y:
        left = "Y";
        break;
    case Condition::Subject::S:
        left = "S";
        break;
    case Condition::Subject::P:
        left = "P";
        break;
    case Condition::Subject::PC:
        left = "PC";
        break;
    case Condition::Subject::flag: {
        static constexpr char letters[] = "CZIDB-VN";
        for (int bit = 0; bit < 8; ++bit)
            if (condition.flagMask == (1 << bit)) left = letters[bit];
        break;
    }
    case Condition::Subject::memory:
        left = "[" + hex(condition.address, 4) + "]";
        break;
    }
    static constexpr const char* opText[] = {"==", "!=", "<", ">", "<=", ">="};
    const std::string right =
        condition.subject == Condition::Subject::flag ? std::to_string(condition.value)
        : condition.subject == Condition::Subject::PC ? hex(condition.value, 4)
                                                      : hex(condition.value, 2);
    return left + " " + opText[static_cast<int>(condition.op)] + " " + right;
}

// ---- breakpoints ----

int addBreakpoint(Address address, const BreakpointOptions& options) {
    Guard guard;
    Breakpoint point;
    point.id = state.nextId++;
    point.first = point.last = address;
    point.enabled = options.enabled;
    point.temporary = options.temporary;
    point.condition = options.condition;
    point.hitRule = options.hitRule;
    state.points[point.id] = point;
    rebuildMaps();
    return point.id;
}

int addWatchpoint(Address first, Address last, WatchKind kind, bool enabled) {
    Guard guard;
    Breakpoint point;
    point.id = state.nextId++;
    point.watch = true;
    point.first = first;
    point.last = std::max(first, last);
    point.kind = kind;
    point.enabled = enabled;
    state.points[point.id] = point;
    rebuildMaps();
    return point.id;
}

bool deleteBreakpoint(int id) {
    Guard guard;
    if (!state.points.erase(id)) return false;
    rebuildMaps();
    return true;
}

bool enableBreakpoint(int id, bool enabled) {
    Guard guard;
    const auto found = state.points.find(id);
    if (found == state.points.end()) return false;
    found->second.enabled = enabled;
    rebuildMaps();
    return true;
}

bool setBreakpointCondition(int id, std::optional<Condition> condition) {
    Guard guard;
    const auto found = state.points.find(id);
    if (found == state.points.end() || found->second.watch) return false;
    found->second.condition = condition;
    return true;
}

bool setBreakpointHitRule(int id, HitRule rule) {
    Guard guard;
    const auto found = state.points.find(id);
    if (found == state.points.end() || found->second.watch) return false;
    found->second.hitRule = rule;
    return true;
}

void deleteAllBreakpoints() {
    Guard guard;
    state.points.clear();
    rebuildMaps();
}

std::vector<Breakpoint> breakpoints() {
    Guard guard;
    std::vector<Breakpoint> all;
    for (const auto& [id, point] : state.points)
        all.push_back(point);
    return all;
}

std::optional<Breakpoint> findBreakpoint(int id) {
    Guard guard;
    const auto found = state.points.find(id);
    if (found == state.points.end()) return std::nullopt;
    return found->second;
}

std::optional<WatchAccess> watchpointAhead() {
    const Address pc = PC;
    const Byte opcode = raw(pc);
    const Byte flags = opcodeAt[opcode].load(std::memory_order_relaxed);
    if (!(flags & opcodeStacked) &&
        !((flags & opcodeWatched) && mayTouchWatched(pc, tables.quick[opcode])))
        return std::nullopt;
    const std::optional<Access> access = watchedAccess(pc, tables.traits[opcode]);
    if (!access) return std::nullopt;
    Guard guard;
    for (const auto& [id, point] : state.points)
        if (point.watch && point.enabled && access->address >= point.first &&
            access->address <= point.last &&
            (static_cast<int>(point.kind) & (access->write ? 2 : 1)))
            return WatchAccess{id, access->address, access->write};
    return std::nullopt;
}

void setCatchBrk(bool on) {
    Guard guard;
    state.catchBrk = on;
    rebuildOpcodes();
}
bool catchBrk() {
    Guard guard;
    return state.catchBrk;
}
void setCatchHalt(bool on) {
    Guard guard;
    state.catchHalt = on;
    rebuildOpcodes();
}
bool catchHalt() {
    Guard guard;
    return state.catchHalt;
}

// ---- the machine ----

namespace {} // namespace

Registers readRegisters() {
    EmulationPause paused;
    return {PC, A, X, Y, S, P, trueCycles};
}

Address stoppedPc() {
    return shownPc.load(std::memory_order_relaxed);
}

void writeRegisters(const Registers& registers) {
    EmulationPause paused;
    PC = registers.PC;
    shownPc.store(PC, std::memory_order_relaxed);
    A = registers.A;
    X = registers.X;
    Y = registers.Y;
    S = registers.S;
    P = registers.P;
}

std::optional<std::string> setRegister(std::string_view name, unsigned value) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::pair<std::string_view, Byte> flags[] = {
        {"N", flagN}, {"V", flagV}, {"B", flagB}, {"D", flagD},
        {"I", flagI}, {"Z", flagZ}, {"C", flagC}};
    EmulationPause paused;
    for (const auto& [spelling, mask] : flags)
        if (upper == spelling) {
            if (value > 1) return "a flag is 0 or 1";
            P = value ? static_cast<Byte>(P | mask) : static_cast<Byte>(P & ~mask);
            return std::nullopt;
        }
    if (upper == "PC") {
        if (value > 0xFFFF) return std::string("PC takes 0 to FFFF");
        PC = static_cast<Address>(value);
        shownPc.store(PC, std::memory_order_relaxed);
        return std::nullopt;
    }
    Byte* reg = upper == "A"   ? &A
                : upper == "X" ? &X
                : upper == "Y" ? &Y
                : upper == "S" ? &S
                : upper == "P" ? &P
                               : nullptr;
    if (!reg)
        return "unknown register '" + std::string(name) + "' (A X Y S P PC, or N V B D I Z C)";
    if (value > 0xFF) return std::string(name) + " takes 0 to FF";
    *reg = static_cast<Byte>(value);
    return std::nullopt;
}

std::string registersLine(const Registers& r) {
    char text[128];
    static constexpr char letters[] = "NV-BDIZC";
    char flags[9];
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = (r.P & (0x80 >> bit)) != 0;
        const char letter = letters[bit];
        flags[bit] = letter == '-' ? '-' : set ? letter : static_cast<char>(letter - 'A' + 'a');
    }
    flags[8] = 0;
    std::snprintf(text, sizeof text, "PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X %s cycles=%llu",
                  r.PC, r.A, r.X, r.Y, r.S, r.P, flags, static_cast<unsigned long long>(r.cycles));
    return text;
}

void debugResetProcessor() {
    if (!machineStopped()) {
        requestCpuReset(); // the runner empties the call record when it serves the reset
        return;
    }
    EmulationPause paused;
    Guard guard;
    cpuReset();
    state.frames.clear();
}

Byte peekByte(Address address) {
    if (memoryDetail::isPia(address)) return peekPiaRegister(address);
    if (address >= aciFirst && address < aciEnd && aciPlugged()) return aciPeek(address);
    return peekMemory(address);
}

std::vector<Byte> peekBytes(Address first, std::size_t count) {
    std::vector<Byte> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = peekByte(static_cast<Address>(first + i));
    return bytes;
}

void pokeByte(Address address, Byte value) {
    EmulationPause paused;
    if (memoryDetail::isPia(address))
        writeByteFromOutside(address, value);
    else
        pokeMemoryFromOutside(address, value);
}

// ---- history and call record ----

std::vector<HistoryEntry> history(std::size_t count) {
    EmulationPause paused;
    Guard guard;
    const std::uint64_t have = std::min<std::uint64_t>(state.historyCount, historyCapacity);
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, have));
    std::vector<HistoryEntry> entries;
    for (std::uint64_t i = state.historyCount - count; i < state.historyCount; ++i) {
        entries.push_back(ring[i & (historyCapacity - 1)]);
    }
    return entries;
}

void clearHistory() {
    EmulationPause paused;
    Guard guard;
    state.historyCount = 0;
}

std::vector<Frame> callRecord() {
    EmulationPause paused;
    Guard guard;
    return state.frames;
}

void setCallRecordWord(std::optional<Address> address) {
    EmulationPause paused;
    Guard guard;
    state.callWord = address;
}

void debugMachineReplaced() {
    EmulationPause paused;
    Guard guard;
    state.historyCount = 0;
    state.frames.clear();
    // A step under way goes on from the new state; a resume's pass over its first instruction
    // belonged to the old one.
    state.overActive = false;
    state.skipChecks = false;
    updateAttention();
    if (stopped.load(std::memory_order_relaxed)) state.standing = PC;
    shownPc.store(PC, std::memory_order_relaxed);
}

} // namespace tesk
