// The reverse commands on the real processor, rewind ring and input record: a program that reads
// keys and the cassette card's input, calls a routine that stores to a known address, and runs
// live under the debugger for three emulated seconds with keys pressed between its slices; then
// it stops after the store, goes back by each command, and forward again to the present.
#include "machine_programs.h"
#include "start_up_state.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "debug/core.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "replay/input_record.h"
#include "replay/reverse.h"
#include "snapshot/rewind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesk::test {
namespace {

constexpr Address storeAt = 0x0345; // STA $0400 in the routine
constexpr Address rtsAt = 0x0348;
constexpr Address jsrAt = 0x0313;
constexpr Address afterJsr = 0x0316;
constexpr Address sumStoreAt = 0x0311; // STA $31, the tape's running sum

struct MachineState {
    Address pc;
    Byte a, x, y, s, p;
    std::uint64_t cycles;
    std::vector<Byte> memory;
    bool operator==(const MachineState&) const = default;
};

MachineState machineNow() {
    return {PC, A, X, Y, S, P, trueCycles, copyMemoryRange(0x0000, 0xFFFF)};
}

bool tapeLevel(std::uint64_t cycle) {
    return (cycle / (700 + (cycle >> 17) % 300)) % 2 != 0;
}
void tapeFlip(std::uint64_t, bool) {}
constexpr AciTape squareTape{tapeLevel, tapeFlip};

class Reverse : public StartUpTest {
  protected:
    void SetUp() override {
        StartUpTest::SetUp();
        // clang-format off
        place(0x0300, {
            0xAD, 0x11, 0xD0, // 0300 LDA KBDCR
            0x10, 0x05,       // 0303 BPL $030A      no key
            0xAD, 0x10, 0xD0, // 0305 LDA KBD
            0x85, 0x30,       // 0308 STA $30        the last key
            0xAD, 0x81, 0xC0, // 030A LDA $C081      the tape's input
            0x29, 0x01,       // 030D AND #$01
            0x65, 0x31,       // 030F ADC $31
            0x85, 0x31,       // 0311 STA $31        the levels summed
            0x20, 0x40, 0x03, // 0313 JSR $0340
            0xE6, 0x32,       // 0316 INC $32
            0x4C, 0x00, 0x03, // 0318 JMP $0300
        });
        place(0x0340, {
            0xA5, 0x30,       // 0340 LDA $30
            0x18,             // 0342 CLC
            0x65, 0x31,       // 0343 ADC $31
            0x8D, 0x00, 0x04, // 0345 STA $0400      the known store
            0x60,             // 0348 RTS
        });
        // clang-format on
        std::array<Byte, 0x100> rom{};
        rom[0x81] = 0x01; // C081 reads 1 while the input is high
        plugAciWith(rom);
        setAciTape(&squareTape);
        PC = 0x0300;
        S = 0xFF;
        setEmulationSpeed(1000, 50);
        attachDebugger();
        startReverseRecording();
        // Three emulated seconds live, a key every third slice.
        for (int slice = 0; trueCycles < 3 * realCyclesPerSecond; ++slice) {
            if (slice % 3 == 1) pressKey(static_cast<Byte>(0xC1 + slice % 26));
            runDebugSlice();
        }
        ASSERT_NE(peekMemory(0x30), 0) << "the program took keys";
        ASSERT_GE(rewindEntryCycles().size(), 2u);
    }

    void TearDown() override {
        stopReverseRecording();
        stopRewind();
        resetDebugger();
    }

    // Runs on this thread until the core stops the machine.
    static void runToStop() {
        for (int i = 0; i < 1000000 && !machineStopped(); ++i)
            debugExecute();
        ASSERT_TRUE(machineStopped());
    }

    // Stops before the instruction at pc (its next run), with a breakpoint that goes again.
    static void stopAt(Address pc) {
        if (machineStopped()) {
            ASSERT_FALSE(debugContinue());
        }
        const int id = addBreakpoint(pc);
        runToStop();
        ASSERT_EQ(PC, pc);
        deleteBreakpoint(id);
    }

    // Live again after a forward run, which starts the core's history afresh: runs six slices
    // (more than the history holds), then stops before pc.
    static void runLiveThenStopAt(Address pc) {
        if (machineStopped()) {
            ASSERT_FALSE(debugContinue());
        }
        for (int slice = 0; slice < 6; ++slice)
            runDebugSlice();
        stopAt(pc);
    }

    // The history entry n instructions before the present.
    static HistoryEntry back(std::size_t n) {
        const std::vector<HistoryEntry> entries = history(n);
        EXPECT_EQ(entries.size(), n);
        return entries.front();
    }

    // The newest history entry at pc.
    static HistoryEntry newestAt(Address pc) {
        const std::vector<HistoryEntry> entries = history(historyCapacity);
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
            if (e->PC == pc) return *e;
        ADD_FAILURE() << "no history entry at " << pc;
        return {};
    }

    static void expectAt(const HistoryEntry& entry) {
        EXPECT_EQ(PC, entry.PC);
        EXPECT_EQ(A, entry.A);
        EXPECT_EQ(X, entry.X);
        EXPECT_EQ(Y, entry.Y);
        EXPECT_EQ(S, entry.S);
        EXPECT_EQ(P, entry.P);
        EXPECT_EQ(trueCycles, entry.cycles);
    }
};

TEST_F(Reverse, StepBackBeforeTheStoreThenForwardStoresAgainAndIsLive) {
    stopAt(storeAt);
    const MachineState beforeStore = machineNow();
    ASSERT_FALSE(debugStep());
    runToStop();
    const MachineState present = machineNow();
    ASSERT_EQ(present.pc, rtsAt);
    ASSERT_NE(present.memory[0x0400], beforeStore.memory[0x0400]) << "the store changes it";

    std::string problem;
    const auto outcome = reverseStep(1, &problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::step);
    EXPECT_EQ(outcome->stop.pc, storeAt);
    EXPECT_TRUE(isBackInTime());
    EXPECT_EQ(reversePresent(), present.cycles);
    EXPECT_TRUE(machineNow() == beforeStore) << "registers and memory as before the store";
    EXPECT_TRUE(history(1).empty()) << "the core starts its history again";

    const auto forward = forwardStep(1, &problem);
    ASSERT_TRUE(forward) << problem;
    EXPECT_EQ(peekMemory(0x0400), present.memory[0x0400]) << "the store happened again";
    EXPECT_TRUE(forward->live) << "one step reaches the present";
    EXPECT_FALSE(isBackInTime());
    EXPECT_EQ(forward->note.find("differed"), std::string::npos) << forward->note;
    EXPECT_TRUE(machineNow() == present);
}

TEST_F(Reverse, StepsBackOfEachLengthLandOnTheHistoryAndForwardReturnsToThePresent) {
    stopAt(rtsAt);
    MachineState present = machineNow();
    // Within the newest second, across a rewind entry, and most of the history.
    for (const std::size_t n :
         {std::size_t{2}, std::size_t{37}, std::size_t{5000}, std::size_t{60000}}) {
        const HistoryEntry entry = back(n);
        const HistoryEntry before = back(n + 1);
        std::string problem;
        const auto outcome = reverseStep(n, &problem);
        ASSERT_TRUE(outcome) << n << ": " << problem;
        expectAt(entry);
        EXPECT_TRUE(isBackInTime());
        // Once more from back in time, where the core's history is empty and the step is
        // found by re-running.
        ASSERT_TRUE(reverseStep(1, &problem)) << n << ": " << problem;
        expectAt(before);
        const auto forward = forwardStep(n + 1, &problem);
        ASSERT_TRUE(forward) << n << ": " << problem;
        EXPECT_TRUE(forward->live) << n;
        EXPECT_TRUE(machineNow() == present) << n;
        runLiveThenStopAt(rtsAt);
        present = machineNow();
    }
}

TEST_F(Reverse, ContinueBackwardsFindsTheLastHitOfEachKindOrTheRecordStart) {
    stopAt(rtsAt);
    const HistoryEntry afterSumStore = newestAt(jsrAt); // the watchpoint's stop stands there
    std::string problem;

    const int watch = addWatchpoint(0x31, 0x31, WatchKind::write);
    auto outcome = reverseContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::watchpoint);
    EXPECT_EQ(outcome->stop.watchpoint, watch);
    EXPECT_EQ(outcome->stop.instructionPc, sumStoreAt);
    EXPECT_EQ(outcome->stop.accessValue, peekMemory(0x31));
    expectAt(afterSumStore);
    // Again: the hit one loop before.
    const std::uint64_t first = trueCycles;
    outcome = reverseContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::watchpoint);
    EXPECT_EQ(PC, jsrAt);
    EXPECT_LT(trueCycles, first);
    deleteBreakpoint(watch);

    ASSERT_TRUE(forwardContinue(&problem)) << problem;
    runLiveThenStopAt(rtsAt);
    const HistoryEntry atIncrement = newestAt(afterJsr);
    const int breakpoint = addBreakpoint(afterJsr);
    outcome = reverseContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::breakpoint);
    EXPECT_EQ(outcome->stop.breakpoints, std::vector<int>{breakpoint});
    expectAt(atIncrement);
    deleteBreakpoint(breakpoint);

    outcome = reverseContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_TRUE(outcome->atRecordStart);
    EXPECT_EQ(outcome->stop.reason, StopReason::step);
    ASSERT_TRUE(reverseReach());
    EXPECT_EQ(trueCycles, *reverseReach());
    EXPECT_EQ(trueCycles, 0u + inputRecordReach()) << "the record's own start";
}

TEST_F(Reverse, FinishGoesBackToTheCallAndNextStepsBackOverIt) {
    stopAt(storeAt);
    const HistoryEntry call = newestAt(jsrAt);
    std::string problem;
    auto outcome = reverseFinish(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::step);
    expectAt(call);

    ASSERT_TRUE(forwardContinue(&problem)) << problem;
    struct Case {
        const char* name;
        bool next;
        Address lands;
    };
    for (const Case& c : {Case{"step", false, rtsAt}, Case{"next", true, jsrAt}}) {
        runLiveThenStopAt(afterJsr);
        const HistoryEntry expected = newestAt(c.lands);
        outcome = c.next ? reverseNext(1, &problem) : reverseStep(1, &problem);
        ASSERT_TRUE(outcome) << c.name << ": " << problem;
        expectAt(expected);
        // Forward over the call with next returns to the point it left.
        const auto forward = c.next ? forwardNext(1, &problem) : forwardStep(1, &problem);
        ASSERT_TRUE(forward) << c.name << ": " << problem;
        EXPECT_EQ(PC, afterJsr) << c.name;
        EXPECT_TRUE(forward->live) << c.name;
    }
    // Back over everything since the previous loop's JSR at this depth: the routine's
    // instructions do not count.
    runLiveThenStopAt(afterJsr);
    const std::vector<HistoryEntry> entries = history(historyCapacity);
    std::vector<HistoryEntry> calls;
    for (const HistoryEntry& e : entries)
        if (e.PC == jsrAt) calls.push_back(e);
    ASSERT_GE(calls.size(), 2u);
    const HistoryEntry previous = calls[calls.size() - 2];
    std::uint64_t atThisDepth = 0;
    for (const HistoryEntry& e : entries)
        if (e.cycles >= previous.cycles && e.PC < 0x0340) ++atThisDepth;
    outcome = reverseNext(atThisDepth, &problem);
    ASSERT_TRUE(outcome) << problem;
    expectAt(previous);
}

TEST_F(Reverse, ContinueForwardStopsAtABreakpointThenReachesThePresentAndRunsOn) {
    stopAt(rtsAt);
    const MachineState present = machineNow();
    std::string problem;
    ASSERT_TRUE(reverseStep(20000, &problem)) << problem;
    const std::uint64_t backAt = trueCycles;
    const int id = addBreakpoint(afterJsr);
    auto outcome = forwardContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_EQ(outcome->stop.reason, StopReason::breakpoint);
    EXPECT_EQ(PC, afterJsr);
    EXPECT_GT(trueCycles, backAt);
    EXPECT_TRUE(isBackInTime());
    deleteBreakpoint(id);

    outcome = forwardContinue(&problem);
    ASSERT_TRUE(outcome) << problem;
    EXPECT_TRUE(outcome->live);
    EXPECT_TRUE(outcome->runningOn);
    EXPECT_EQ(outcome->note.find("differed"), std::string::npos) << outcome->note;
    EXPECT_FALSE(isBackInTime());
    EXPECT_FALSE(machineStopped()) << "it runs on live";
    EXPECT_TRUE(machineNow() == present);
    runDebugSlice();
    EXPECT_GT(trueCycles, present.cycles);
}

TEST_F(Reverse, NewInputWhileBackInTimeCutsTheRecordedFuture) {
    stopAt(rtsAt);
    EXPECT_TRUE(cutFutureForNewInput().empty()) << "live: nothing to cut";
    std::string problem;
    ASSERT_TRUE(reverseStep(3000, &problem)) << problem;
    const std::uint64_t now = trueCycles;
    ASSERT_FALSE(inputEventsFrom(now + 1).empty()) << "keys and tape levels lie ahead";
    const std::string line = cutFutureForNewInput();
    EXPECT_NE(line.find("cut"), std::string::npos) << line;
    EXPECT_FALSE(isBackInTime());
    EXPECT_TRUE(inputEventsFrom(now + 1).empty());
    EXPECT_EQ(reversePresent(), now);
    // Live again from here: a continue is the core's own, and a step back still goes back.
    ASSERT_TRUE(reverseStep(1, &problem)) << problem;
    EXPECT_TRUE(isBackInTime());
    EXPECT_EQ(reversePresent(), now);
}

} // namespace
} // namespace tesk::test
