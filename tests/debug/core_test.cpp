// The debug core on the real processor: the stops, the stepping rules, watchpoints on RAM and on
// the PIA's display register, the catches, history and the call record; first on the calling
// thread (as the headless runner drives it), then on the real emulation thread, paused from
// another thread and standing still while stopped.
#include "machine_programs.h"
#include "start_up_state.h"
#include "wait_until.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "cpu/instruction_set.h"
#include "debug/core.h"
#include "debug/symbols.h"
#include "machine/memory.h"
#include "machine/pia.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tesk::test {
namespace {

// clang-format off
// 0300: main: LDX #0 / JSR sub / INX / JSR sub / STA $0400 / JMP main
// 0310: sub:  LDA #$41 / STA $0401 / LDA $0402 / RTS
// 0320: far:  JMP far          (a routine that never returns)
// 0330: JSR far / BRK / NOP
const std::vector<Byte> mainProgram = {0xA2, 0x00, 0x20, 0x10, 0x03, 0xE8, 0x20, 0x10, 0x03,
                                       0x8D, 0x00, 0x04, 0x4C, 0x00, 0x03};
const std::vector<Byte> subroutine = {0xA9, 0x41, 0x8D, 0x01, 0x04, 0xAD, 0x02, 0x04, 0x60};
// clang-format on

class CoreTest : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        place(0x0300, mainProgram);
        place(0x0310, subroutine);
        place(0x0320, {0x4C, 0x20, 0x03});
        place(0x0330, {0x20, 0x20, 0x03, 0x00, 0x00, NOP});
        PC = 0x0300;
        S = 0xFF;
        attachDebugger();
    }

    // Runs on this thread until the core stops the machine; false after limit instructions.
    static bool runToStop(int limit = 100000) {
        for (int i = 0; i < limit; ++i) {
            debugExecute();
            if (machineStopped()) return true;
        }
        return false;
    }

    // The stop that the run command (its problem, if any) comes to; a stop of no kind, after a
    // failure, when none comes within runToStop's bound, so that a test goes on without one.
    static StopEvent stopAfter(std::optional<std::string> problem) {
        EXPECT_FALSE(problem) << *problem;
        if (!runToStop() || !lastStop()) {
            ADD_FAILURE() << "no stop within the bound";
            StopEvent none;
            none.pc = 0xFFFF;
            return none;
        }
        return *lastStop();
    }

    // The machine starts stopped at its entry, as --break-at-start makes it.
    static void stopHere() {
        stopAtEntry();
        ASSERT_TRUE(runToStop(1));
        ASSERT_EQ(lastStop()->reason, StopReason::entry);
    }
};

TEST_F(CoreTest, BreakpointStopsBeforeItsInstructionAndContinueGoesPast) {
    const int id = addBreakpoint(0x0310);
    ASSERT_TRUE(runToStop());
    StopEvent stop = *lastStop();
    EXPECT_EQ(stop.reason, StopReason::breakpoint);
    EXPECT_EQ(stop.pc, 0x0310);
    EXPECT_EQ(stop.breakpoints, std::vector<int>{id});
    EXPECT_EQ(PC, 0x0310);
    EXPECT_EQ(A, 0x00) << "the instruction at the breakpoint has not run";
    stop = stopAfter(debugContinue());
    EXPECT_EQ(stop.pc, 0x0310) << "the second call reaches it again";
    EXPECT_EQ(X, 1);
    EXPECT_EQ(findBreakpoint(id)->hits, 2u);
    EXPECT_GT(stop.serial, 1u);
}

TEST_F(CoreTest, ConditionsAndHitRulesChooseTheStops) {
    std::string problem;
    const auto condition = conditionFromText("x == 1", &problem);
    ASSERT_TRUE(condition) << problem;
    BreakpointOptions options;
    options.condition = condition;
    addBreakpoint(0x0310, options);
    EXPECT_EQ(stopAfter(std::nullopt).pc, 0x0310);
    EXPECT_EQ(X, 1) << "the first call, with X = 0, went by";

    deleteAllBreakpoints();
    BreakpointOptions third;
    third.hitRule = {HitRule::Kind::equal, 3};
    const int id = addBreakpoint(0x0305, third); // INX, once per loop
    stopAfter(debugContinue());
    EXPECT_EQ(findBreakpoint(id)->hits, 3u);

    struct Bad {
        const char* text;
    };
    for (const char* bad : {"A = 1", "Q == 1", "[nowhere] == 1", "A == 100", "C == 2", "A =="})
        EXPECT_FALSE(conditionFromText(bad, &problem)) << bad;
    ASSERT_FALSE(loadSymbolText("al 000402 .value\n", "t.lbl"));
    const auto memory = conditionFromText("[value] >= $80");
    ASSERT_TRUE(memory);
    EXPECT_EQ(conditionText(*memory), "[$0402] >= $80");
}

// Each comparison at the value, one below and one above it, on a register, a flag, PC and a byte
// of memory: an operator that compares as its neighbour fails at one of the three.
TEST_F(CoreTest, ConditionsCompareAsTheirOperatorSays) {
    struct Case {
        const char* text;
        bool below, at, above; // with the subject one below, at and one above 10 ($0310 for PC)
    };
    const Case cases[] = {
        {"A == 10", false, true, false},     {"A != 10", true, false, true},
        {"A < 10", true, false, false},      {"A <= 10", true, true, false},
        {"A > 10", false, false, true},      {"A >= 10", false, true, true},
        {"[0280] <= 10", true, true, false}, {"[0280] >= $10", false, true, true},
        {"PC <= 0310", true, true, false},   {"PC >= 0310", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const auto condition = conditionFromText(c.text, &problem);
        ASSERT_TRUE(condition) << problem;
        const bool expected[] = {c.below, c.at, c.above};
        for (int step = 0; step < 3; ++step) {
            A = static_cast<Byte>(0x0F + step);
            pokeMemory(0x0280, A);
            PC = static_cast<Address>(0x030F + step);
            EXPECT_EQ(conditionHolds(*condition), expected[step]) << "subject at 10 " << step - 1;
        }
    }
    // A flag compares as 0 or 1.
    const auto carryAtMost0 = conditionFromText("C <= 0");
    ASSERT_TRUE(carryAtMost0);
    P = 0x20;
    EXPECT_TRUE(conditionHolds(*carryAtMost0));
    P = 0x21;
    EXPECT_FALSE(conditionHolds(*carryAtMost0));
}

// Enabling and disabling take effect at once, for breakpoints and watchpoints made disabled
// and for those disabled later.
TEST_F(CoreTest, EnableAndDisableDecideTheStops) {
    BreakpointOptions off;
    off.enabled = false;
    const int breakpoint = addBreakpoint(0x0310, off);
    EXPECT_FALSE(runToStop(1000)) << "a breakpoint made disabled";
    ASSERT_TRUE(enableBreakpoint(breakpoint, true));
    StopEvent stop = stopAfter(std::nullopt);
    EXPECT_EQ(stop.reason, StopReason::breakpoint);
    EXPECT_EQ(stop.pc, 0x0310);
    ASSERT_TRUE(enableBreakpoint(breakpoint, false));
    EXPECT_FALSE(debugContinue());
    EXPECT_FALSE(runToStop(1000)) << "a breakpoint disabled after a stop";

    const int watch = addWatchpoint(0x0401, 0x0401, WatchKind::write, false);
    EXPECT_FALSE(runToStop(1000)) << "a watchpoint made disabled";
    ASSERT_TRUE(enableBreakpoint(watch, true));
    stop = stopAfter(std::nullopt);
    EXPECT_EQ(stop.reason, StopReason::watchpoint);
    EXPECT_EQ(stop.watchpoint, watch);
    ASSERT_TRUE(enableBreakpoint(watch, false));
    EXPECT_FALSE(debugContinue());
    EXPECT_FALSE(runToStop(1000)) << "a watchpoint disabled after a stop";
    EXPECT_EQ(findBreakpoint(breakpoint)->hits, 1u);
}

TEST_F(CoreTest, InterruptsThatNeverReturnKeepTheCallRecordWithinItsLimit) {
    place(0x0900, {0x4C, 0x00, 0x09}); // 0900 JMP $0900: a handler with no RTI
    setVector(0xFFFA, 0x0900);
    setEmulationSpeed(1, 10); // slices of 10 charges: one interrupt each
    for (int i = 0; i < 5000; ++i) {
        nmiPending = 1;
        runDebugSlice();
    }
    const std::vector<Frame> record = callRecord();
    EXPECT_GT(record.size(), 4000u) << "every interrupt entry is recorded";
    EXPECT_LE(record.size(), 4096u);
    EXPECT_EQ(record.back().kind, FrameKind::nmi);
}

TEST_F(CoreTest, TemporaryBreakpointGoesAtItsFirstStop) {
    BreakpointOptions once;
    once.temporary = true;
    const int id = addBreakpoint(0x0305, once);
    EXPECT_EQ(stopAfter(std::nullopt).breakpoints, std::vector<int>{id});
    EXPECT_FALSE(findBreakpoint(id));
    addBreakpoint(0x0300);
    EXPECT_EQ(stopAfter(debugContinue()).pc, 0x0300) << "it did not stop at 0305 again";
}

TEST_F(CoreTest, StepGoesIntoSubroutinesAndNextOverThem) {
    stopHere();
    EXPECT_EQ(stopAfter(debugStep(2)).pc, 0x0310) << "LDX, then into the JSR";
    EXPECT_EQ(lastStop()->reason, StopReason::step);
    EXPECT_EQ(stopAfter(debugStep()).pc, 0x0312);

    // Back at the start: next treats the JSR and all it runs as one.
    PC = 0x0300;
    S = 0xFF;
    EXPECT_EQ(stopAfter(debugNext(2)).pc, 0x0305);
    EXPECT_EQ(peekMemory(0x0401), 0x41) << "the subroutine ran";
    EXPECT_EQ(S, 0xFF);
    EXPECT_EQ(stopAfter(debugNext(3)).pc, 0x030C) << "INX, JSR, STA";
}

// next over a JSR ends at the instruction after it, however the routine uses the stack and
// wherever the stack stands, the page's wrap included.
TEST_F(CoreTest, NextOverAJsrEndsAtItsReturn) {
    // 0700: JSR 0710 / NOP
    // 0710: PHA / JSR 0720 / PLA / RTS    (a nested call, with a byte of its own on the stack)
    // 0720: PHA / PHA / PLA / PLA / RTS
    place(0x0700, {0x20, 0x10, 0x07, NOP});
    place(0x0710, {0x48, 0x20, 0x20, 0x07, 0x68, 0x60});
    place(0x0720, {0x48, 0x48, 0x68, 0x68, 0x60});
    stopHere();
    for (const Byte stack : {Byte{0xFF}, Byte{0x80}, Byte{0x03}, Byte{0x01}, Byte{0x00}}) {
        SCOPED_TRACE("S = " + std::to_string(stack));
        PC = 0x0700;
        S = stack;
        const StopEvent stop = stopAfter(debugNext());
        EXPECT_EQ(stop.reason, StopReason::step);
        EXPECT_EQ(stop.pc, 0x0703);
        EXPECT_EQ(S, stack);
        EXPECT_EQ(history(1).at(0).PC, 0x0715) << "the outer RTS ran last";
    }
}

TEST_F(CoreTest, NextStopsAtABreakpointInsideTheSubroutine) {
    stopHere();
    stopAfter(debugStep());
    addBreakpoint(0x0315);
    const StopEvent stop = stopAfter(debugNext());
    EXPECT_EQ(stop.reason, StopReason::breakpoint);
    EXPECT_EQ(stop.pc, 0x0315);
}

TEST_F(CoreTest, FinishReturnsFromTheSubroutineAndNeedsOne) {
    stopHere();
    const auto topLevel = debugFinish();
    ASSERT_TRUE(topLevel);
    EXPECT_NE(topLevel->find("no call"), std::string::npos) << *topLevel;
    EXPECT_TRUE(machineStopped()) << "the refused command left the machine stopped";
    EXPECT_EQ(stopAfter(debugStep(3)).pc, 0x0312);
    ASSERT_EQ(callRecord().size(), 1u);
    const Frame frame = callRecord()[0];
    EXPECT_EQ(frame.callSite, 0x0302);
    EXPECT_EQ(frame.target, 0x0310);
    EXPECT_EQ(frame.returnAddress, 0x0305);
    EXPECT_EQ(stopAfter(debugFinish()).pc, 0x0305);
    EXPECT_TRUE(callRecord().empty());
}

// A step of the caller's rule is asked after each instruction with the PC and the call record's
// depth; each call keeps the chosen word as the JSR found it.
TEST_F(CoreTest, StepUntilAsksItsTestAndCallsKeepTheWord) {
    setCallRecordWord(0x0080);
    pokeMemory(0x0080, 0x34);
    pokeMemory(0x0081, 0x12);
    stopHere();
    std::vector<std::pair<Address, std::size_t>> asked;
    const StopEvent stop = stopAfter(debugStepUntil([&](Address pc, std::size_t depth) {
        asked.emplace_back(pc, depth);
        return depth == 0 && pc == 0x030C;
    }));
    EXPECT_EQ(stop.reason, StopReason::step);
    EXPECT_EQ(stop.pc, 0x030C);
    const std::vector<std::pair<Address, std::size_t>> expected = {
        {0x0302, 0}, {0x0310, 1}, {0x0312, 1}, {0x0315, 1}, {0x0318, 1}, {0x0305, 0}, {0x0306, 0},
        {0x0310, 1}, {0x0312, 1}, {0x0315, 1}, {0x0318, 1}, {0x0309, 0}, {0x030C, 0}};
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(debugStepUntil(nullptr)) << "a step without its test is refused";

    PC = 0x0330;
    stopAfter(debugStep());
    ASSERT_EQ(callRecord().size(), 1u);
    EXPECT_EQ(callRecord()[0].word, 0x1234);
    setCallRecordWord(std::nullopt);
    PC = 0x0330;
    stopAfter(debugStep());
    EXPECT_EQ(callRecord().back().word, 0) << "no word chosen: none kept";
}

TEST_F(CoreTest, UntilStopsOnceAtItsAddress) {
    stopHere();
    const StopEvent stop = stopAfter(debugUntil(0x030C));
    EXPECT_EQ(stop.reason, StopReason::until);
    EXPECT_EQ(stop.pc, 0x030C);
    addBreakpoint(0x0302);
    EXPECT_EQ(stopAfter(debugContinue()).pc, 0x0302) << "the until address did not stop again";
}

TEST_F(CoreTest, WatchpointsStopAfterTheAccess) {
    const int write = addWatchpoint(0x0400, 0x0401, WatchKind::write);
    StopEvent stop = stopAfter(std::nullopt);
    EXPECT_EQ(stop.reason, StopReason::watchpoint);
    EXPECT_EQ(stop.watchpoint, write);
    EXPECT_EQ(stop.accessAddress, 0x0401);
    EXPECT_TRUE(stop.accessWrite);
    EXPECT_EQ(stop.accessValue, 0x41);
    EXPECT_EQ(stop.instructionPc, 0x0312);
    EXPECT_EQ(stop.pc, 0x0315) << "the machine stands after the instruction";

    deleteBreakpoint(write);
    pokeMemory(0x0402, 0x99);
    const int read = addWatchpoint(0x0402, 0x0402, WatchKind::read);
    stop = stopAfter(debugContinue());
    EXPECT_EQ(stop.watchpoint, read);
    EXPECT_FALSE(stop.accessWrite);
    EXPECT_EQ(stop.accessValue, 0x99);
    EXPECT_EQ(A, 0x99);

    // The stack counts: the JSR's two pushes land in page 1.
    deleteBreakpoint(read);
    const int stack = addWatchpoint(0x01F0, 0x01FF, WatchKind::write);
    stop = stopAfter(debugContinue());
    EXPECT_EQ(stop.watchpoint, stack);
    EXPECT_EQ(stop.pc, 0x0310);
}

// Every way an instruction reaches memory, each against a watchpoint on the byte it touches.
TEST_F(CoreTest, WatchpointsSeeEveryAddressingMode) {
    struct Case {
        const char* name;
        std::vector<Byte> code; // at 0x0600
        Address watched;
        WatchKind kind;
        bool write;
    };
    // ($30) = $0700, X = 2, Y = 5; ($32) = $0780.
    const Case cases[] = {
        {"zero page", {0xA5, 0x40}, 0x0040, WatchKind::read, false},
        {"zero page,X wraps", {0x95, 0xFF}, 0x0001, WatchKind::write, true},
        {"zero page,Y", {0xB6, 0x40}, 0x0045, WatchKind::read, false},
        {"absolute", {0xAD, 0x10, 0x07}, 0x0710, WatchKind::read, false},
        {"absolute,X into the next page", {0x9D, 0xFF, 0x06}, 0x0701, WatchKind::write, true},
        {"absolute,Y", {0xB9, 0x00, 0x07}, 0x0705, WatchKind::read, false},
        {"absolute,Y wraps past FFFF", {0xB9, 0xFE, 0xFF}, 0x0003, WatchKind::read, false},
        {"(zp),Y", {0xB1, 0x30}, 0x0705, WatchKind::read, false},
        {"(zp,X)", {0x81, 0x30}, 0x0780, WatchKind::write, true},
        {"the pointer of (zp),Y", {0xB1, 0x30}, 0x0031, WatchKind::read, false},
        {"JMP (abs) reads its pointer", {0x6C, 0x30, 0x00}, 0x0030, WatchKind::read, false},
        {"INC writes", {0xEE, 0x10, 0x07}, 0x0710, WatchKind::write, true},
        {"PHA pushes", {0x48}, 0x01FF, WatchKind::write, true},
        {"RTS pulls", {0x60}, 0x01FE, WatchKind::read, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDebugger();
        attachDebugger();
        place(0x0030, {0x00, 0x07, 0x80, 0x07});
        place(0x0600, c.code);
        PC = 0x0600;
        X = 2;
        Y = 5;
        S = c.code[0] == 0x60 ? 0xFD : 0xFF;
        addWatchpoint(c.watched, c.watched, c.kind);
        debugExecute();
        ASSERT_TRUE(machineStopped());
        EXPECT_EQ(lastStop()->accessAddress, c.watched);
        EXPECT_EQ(lastStop()->accessWrite, c.write);
        // The other kind of access to the same byte does not stop (INC makes both).
        if (c.code[0] == 0xEE) continue;
        resetDebugger();
        attachDebugger();
        PC = 0x0600;
        X = 2;
        Y = 5;
        S = c.code[0] == 0x60 ? 0xFD : 0xFF;
        addWatchpoint(c.watched, c.watched, c.write ? WatchKind::read : WatchKind::write);
        debugExecute();
        EXPECT_FALSE(machineStopped());
    }
}

// Every opcode under a watchpoint on all of memory, for reads and then for writes: it stops
// after the instruction exactly when the instruction makes such an access beyond its opcode and
// operand fetches (its pointer, its data, the stack), by the data sheet's account of each.
TEST_F(CoreTest, EveryOpcodeStopsAWatchOnAllMemoryWhenItMakesThatAccess) {
    struct Accesses {
        bool reads = false;
        bool writes = false;
    };
    const auto accessesOf = [](Cell cell) {
        using enum Operation;
        const Mode m = cell.mode;
        Accesses made;
        made.reads = m == Mode::izx || m == Mode::izyR || m == Mode::izyW || m == Mode::ind;
        switch (cell.operation) {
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
            made.reads |= m != Mode::imm;
            break;
        case STA:
        case STX:
        case STY:
        case PHA:
        case PHP:
        case JSR:
        case BRK:
            made.writes = true;
            break;
        case ASL:
        case LSR:
        case ROL:
        case ROR:
        case INC:
        case DEC:
            made.reads = made.writes = m != Mode::acc;
            break;
        case PLA:
        case PLP:
        case RTS:
        case RTI:
            made.reads = true;
            break;
        default:
            break;
        }
        return made;
    };
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const Cell cell = instructionCell(static_cast<Byte>(opcode));
        const Accesses made = accessesOf(cell);
        for (const WatchKind kind : {WatchKind::read, WatchKind::write}) {
            SCOPED_TRACE(std::string(operationName(cell.operation)) + " opcode " +
                         std::to_string(opcode) + (kind == WatchKind::read ? " read" : " write"));
            resetDebugger();
            attachDebugger();
            setCatchHalt(false);
            place(0x0600, {static_cast<Byte>(opcode), 0x40, 0x07});
            place(0x0040, {0x80, 0x07});
            PC = 0x0600;
            X = 2;
            Y = 5;
            S = 0xF0;
            P = 0x24;
            addWatchpoint(0x0000, 0xFFFF, kind);
            debugExecute();
            EXPECT_EQ(machineStopped(), kind == WatchKind::read ? made.reads : made.writes);
            if (machineStopped()) {
                EXPECT_EQ(lastStop()->reason, StopReason::watchpoint);
                EXPECT_EQ(lastStop()->instructionPc, 0x0600);
            }
        }
    }
}

TEST_F(CoreTest, WatchpointOnTheDisplayRegisterSeesEveryCharacter) {
    // STA $D012 three times, with the real PIA behind it.
    place(0x0500, {0xA9, 0xC1, 0x8D, 0x12, 0xD0, 0xA9, 0xC2, 0x8D, 0x12, 0xD0, 0x8D, 0x12, 0xD0,
                   0x4C, 0x0D, 0x05});
    PC = 0x0500;
    addWatchpoint(0xD012, 0xD012, WatchKind::write);
    std::vector<Byte> written, stored;
    StopEvent stop = stopAfter(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stop.accessAddress, 0xD012);
        written.push_back(stop.accessValue);
        stored.push_back(stop.storedValue);
        if (i < 2) stop = stopAfter(debugContinue());
    }
    EXPECT_EQ(written, (std::vector<Byte>{0xC1, 0xC2, 0xC2})) << "what the program wrote";
    EXPECT_EQ(stored, (std::vector<Byte>{0x41, 0x42, 0x42})) << "the register keeps seven bits";
    EXPECT_FALSE(debugContinue());
    EXPECT_FALSE(runToStop(1000)) << "the loop at the end writes nothing";
}

// A write watchpoint tells the byte the instruction wrote and the byte the address then holds,
// which differ where the address does not keep what is written.
TEST_F(CoreTest, WriteWatchpointsTellTheByteWrittenAndTheByteStored) {
    struct Case {
        const char* name;
        std::vector<Byte> code; // at 0x0600, run with A = C8, X = 5A, Y = 3C, C set
        Address watched;
        Byte before; // the watched byte before the instruction
        Byte written;
        Byte stored;
    };
    const Case cases[] = {
        {"STA to the display register", {0x8D, 0x12, 0xD0}, 0xD012, 0x00, 0xC8, 0x48},
        {"STX to RAM", {0x86, 0x40}, 0x0040, 0x00, 0x5A, 0x5A},
        {"STY to the protected monitor ROM", {0x8C, 0x00, 0xFF}, 0xFF00, 0xD8, 0x3C, 0xD8},
        {"INC", {0xE6, 0x40}, 0x0040, 0x7F, 0x80, 0x80},
        {"DEC", {0xC6, 0x40}, 0x0040, 0x00, 0xFF, 0xFF},
        {"ASL", {0x06, 0x40}, 0x0040, 0x81, 0x02, 0x02},
        {"LSR", {0x46, 0x40}, 0x0040, 0x81, 0x40, 0x40},
        {"ROL takes the carry in", {0x26, 0x40}, 0x0040, 0x81, 0x03, 0x03},
        {"ROR takes the carry in", {0x66, 0x40}, 0x0040, 0x02, 0x81, 0x81},
        {"PHA", {0x48}, 0x01FF, 0x00, 0xC8, 0xC8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDebugger();
        attachDebugger();
        place(0x0600, c.code);
        const bool rom = c.watched >= 0xFF00;
        setWriteInRom(rom ? 0 : 1);
        if (rom)
            ASSERT_EQ(peekMemory(c.watched), c.before) << "the monitor's first byte";
        else
            pokeMemory(c.watched, c.before);
        PC = 0x0600;
        A = 0xC8;
        X = 0x5A;
        Y = 0x3C;
        S = 0xFF;
        P = 0x21;
        addWatchpoint(c.watched, c.watched, WatchKind::write);
        debugExecute();
        ASSERT_TRUE(machineStopped());
        const StopEvent stop = *lastStop();
        EXPECT_TRUE(stop.accessWrite);
        EXPECT_EQ(stop.accessValue, c.written);
        EXPECT_EQ(stop.storedValue, c.stored);
        EXPECT_EQ(peekByte(c.watched), c.stored);
    }
}

TEST_F(CoreTest, CatchesStopBeforeBrkAndHalt) {
    place(0x0340, {NOP, HALT});
    PC = 0x0340;
    StopEvent stop = stopAfter(std::nullopt);
    EXPECT_EQ(stop.reason, StopReason::halt);
    EXPECT_EQ(stop.pc, 0x0341);
    EXPECT_EQ(stop.opcode, 0x02);

    setCatchHalt(false);
    setCatchBrk(true);
    setVector(0xFFFE, 0x0350);
    place(0x0350, {HALT});
    PC = 0x0333;
    stop = stopAfter(debugContinue());
    EXPECT_EQ(stop.reason, StopReason::brk);
    EXPECT_EQ(stop.pc, 0x0333);
    EXPECT_FALSE(debugContinue());
    EXPECT_FALSE(runToStop(1000)) << "halt is not caught now";
    EXPECT_EQ(PC, 0x0350);
    ASSERT_EQ(callRecord().size(), 1u);
    EXPECT_EQ(callRecord()[0].kind, FrameKind::brk);
}

TEST_F(CoreTest, HistoryKeepsTheLastInstructionsWithTheirRegisters) {
    stopHere();
    stopAfter(debugStep(5));
    const auto last = history(3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].PC, 0x0310);
    EXPECT_EQ(last[1].PC, 0x0312);
    EXPECT_EQ(last[1].A, 0x41);
    EXPECT_EQ(last[2].PC, 0x0315);
    EXPECT_LT(last[0].cycles, last[2].cycles);
    EXPECT_EQ(history(100).size(), 5u);
    ASSERT_FALSE(debugContinue());
    for (int i = 0; i < 70000; ++i)
        debugExecute();
    ASSERT_FALSE(machineStopped());
    EXPECT_EQ(history(100000).size(), historyCapacity);
}

// The slice runner against the plain processor: the same instructions from the same state, and
// a history entry for each with the cycles and registers it found, whichever way the runner
// took for it (nothing set; the call record; a watch test that finds nothing; the long way for a
// watched stack or zero page, a condition that does not hold, a catch that is armed), an NMI's
// entry and a page crossing included, over two slices.
TEST_F(CoreTest, SliceRunnerRecordsEveryInstructionAsThePlainProcessorRunsIt) {
    // clang-format off
    const std::vector<Byte> main = {
        0xA2, 0x00,       // 0800 LDX #$00
        0xBD, 0xC0, 0x10, // 0802 LDA $10C0,X   (crosses into 1100 from X = 40)
        0x9D, 0x80, 0x11, // 0805 STA $1180,X
        0x65, 0x20,       // 0808 ADC $20
        0x85, 0x20,       // 080A STA $20
        0x2A,             // 080C ROL A
        0xE6, 0x21,       // 080D INC $21
        0x20, 0x30, 0x08, // 080F JSR $0830
        0xE8,             // 0812 INX
        0xD0, 0xED,       // 0813 BNE $0802
        0x4C, 0x00, 0x08, // 0815 JMP $0800
    };
    const std::vector<Byte> sub = {
        0x48,             // 0830 PHA
        0xA4, 0x21,       // 0831 LDY $21
        0xB1, 0x30,       // 0833 LDA ($30),Y
        0xF8,             // 0835 SED
        0xE9, 0x07,       // 0836 SBC #$07
        0xD8,             // 0838 CLD
        0x08,             // 0839 PHP
        0x28,             // 083A PLP
        0x68,             // 083B PLA
        0x60,             // 083C RTS
    };
    const std::vector<Byte> nmi = {0x48, 0xA9, 0x42, 0x68, 0x40}; // 0850 PHA LDA #$42 PLA RTI
    // clang-format on
    place(0x0800, main);
    place(0x0830, sub);
    place(0x0850, nmi);
    place(0x0030, {0x00, 0x14});
    for (Address a = 0x1000; a < 0x1600; ++a)
        pokeMemory(a, static_cast<Byte>(a * 7 + 3));
    setVector(0xFFFA, 0x0850);
    std::vector<Byte> memory(0x10000);
    for (std::size_t a = 0; a < memory.size(); ++a)
        memory[a] = peekMemory(static_cast<Address>(a));
    const auto start = [&] {
        for (std::size_t a = 0; a < memory.size(); ++a)
            pokeMemory(static_cast<Address>(a), memory[a]);
        PC = 0x0800;
        A = 0x11;
        X = 0x22;
        Y = 0x33;
        S = 0xF0;
        P = 0x20;
        trueCycles = 1000;
        nmiPending = 1;
        irqPending = 0;
    };
    setEmulationSpeed(1000, 10);
    constexpr int slices = 2;

    // The plain processor, as runSlice drives it.
    start();
    std::vector<HistoryEntry> expected;
    for (int slice = 0; slice < slices; ++slice) {
        cycleCount = 0;
        do {
            serveRequests();
            expected.push_back({trueCycles, PC, A, X, Y, S, P});
            cpuStep();
        } while (cycleCount < getCyclesPerSlice());
    }
    const Registers end{PC, A, X, Y, S, P, trueCycles};
    ASSERT_LT(expected.size(), historyCapacity);

    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "with breakpoints, watchpoints and a catch set" : "nothing set");
        resetDebugger();
        attachDebugger();
        if (armed) {
            addWatchpoint(0x0600, 0x06FF, WatchKind::readWrite);
            addWatchpoint(0x0100, 0x0100, WatchKind::write);
            addWatchpoint(0x0090, 0x0090, WatchKind::read);
            BreakpointOptions never;
            never.condition = conditionFromText("[0000] == 55");
            addBreakpoint(0x0836, never);
            addBreakpoint(0x0700);
            setCatchBrk(true);
        }
        start();
        for (int slice = 0; slice < slices; ++slice)
            runDebugSlice();
        ASSERT_FALSE(machineStopped()) << stopReasonName(lastStop()->reason);
        const Registers now = readRegisters();
        EXPECT_EQ(registersLine(now), registersLine(end));
        const std::vector<HistoryEntry> got = history(historyCapacity);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const HistoryEntry& e = expected[i];
            const HistoryEntry& g = got[i];
            ASSERT_EQ(registersLine({g.PC, g.A, g.X, g.Y, g.S, g.P, g.cycles}),
                      registersLine({e.PC, e.A, e.X, e.Y, e.S, e.P, e.cycles}))
                << "entry " << i;
        }
    }
}

TEST_F(CoreTest, RegistersAndMemoryAreWrittenAsTheOperator) {
    stopHere();
    EXPECT_FALSE(setRegister("a", 0x7F));
    EXPECT_FALSE(setRegister("C", 1));
    EXPECT_FALSE(setRegister("pc", 0x0310));
    EXPECT_TRUE(setRegister("A", 0x100));
    EXPECT_TRUE(setRegister("Q", 1));
    const Registers r = readRegisters();
    EXPECT_EQ(r.A, 0x7F);
    EXPECT_EQ(r.PC, 0x0310);
    EXPECT_EQ(registersLine(r).substr(0, 37), "PC=0310 A=7F X=00 Y=00 S=FF P=25 nv-b");
    setWriteInRom(0);
    pokeByte(0xFF00, 0x12);
    EXPECT_EQ(peekByte(0xFF00), 0x12) << "the operator writes past the protection";
}

// ---- on the emulation thread ----

class ThreadTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        setEmulationSpeed(1000, 50);
        setFullSpeed(true);
    }
    void TearDown() override { stopEmulation(); }
};

TEST_F(ThreadTest, PauseFromAnotherThreadStopsARoutineThatNeverReturns) {
    stopAtEntry();
    PC = 0x0330;
    startEmulation();
    ASSERT_TRUE(waitForStopFor(10000));
    ASSERT_FALSE(debugNext()); // over JSR far, which never comes back
    std::thread other([] {
        // Read through the core, which pauses the running thread for the moment of the read.
        waitUntil([] { return readRegisters().cycles > 10000; });
        requestDebugPause();
    });
    const StopEvent stop = waitForStop();
    other.join();
    EXPECT_EQ(stop.reason, StopReason::pause);
    EXPECT_EQ(stop.pc, 0x0320);
    EXPECT_EQ(readRegisters().PC, 0x0320);
}

TEST_F(ThreadTest, StoppedMachineStandsStillAndGoesOnWhenContinued) {
    addBreakpoint(0x0310);
    startEmulation();
    const auto stop = waitForStopFor(10000);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->pc, 0x0310);
    const Registers before = readRegisters();
    const std::uint32_t start = SDL_GetTicks();
    waitUntil([&] { return SDL_GetTicks() - start >= 200; });
    const Registers after = readRegisters();
    EXPECT_EQ(after.cycles, before.cycles);
    EXPECT_EQ(after.PC, 0x0310);
    // A pause of the foundation's own (the load dialogue, a hard reset) still returns at once.
    pauseEmulation();
    resumeEmulation();
    EXPECT_TRUE(machineStopped());

    deleteAllBreakpoints();
    addBreakpoint(0x030C);
    ASSERT_FALSE(debugContinue());
    const auto next = waitForStopFor(10000);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pc, 0x030C);
    EXPECT_GT(readRegisters().cycles, before.cycles);
}

TEST_F(ThreadTest, StopListenersHearEveryStop) {
    std::atomic<int> heard{0};
    std::atomic<int> lastPc{0};
    addStopListener([&](const StopEvent& event) {
        lastPc = event.pc;
        ++heard;
    });
    addBreakpoint(0x0305);
    startEmulation();
    ASSERT_TRUE(waitForStopFor(10000));
    ASSERT_FALSE(debugContinue());
    ASSERT_TRUE(waitUntil([&] { return heard == 2; }));
    EXPECT_EQ(lastPc, 0x0305);
}

} // namespace
} // namespace tesk::test
