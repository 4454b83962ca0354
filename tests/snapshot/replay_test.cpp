// Replay from the rewind ring's snapshots with the input record: a program that reads keys and
// the cassette card's input and takes IRQs and NMIs runs for six emulated seconds on the real
// processor, with keys pressed, bytes written from outside and interrupts asked for between its
// slices, and a tape level driven directly; then the machine is replayed from several ring
// entries to later slice ends, and its registers and memory must be those of the first run.
#include "start_up_state.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "machine_programs.h"
#include "replay/input_record.h"
#include "replay/replay.h"
#include "snapshot/rewind.h"
#include "snapshot/snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tesk {
namespace {

constexpr std::uint64_t second = realCyclesPerSecond;

struct MachineState {
    Address pc;
    Byte a, x, y, s, p;
    std::vector<Byte> memory;
    bool operator==(const MachineState&) const = default;
};

MachineState machineNow() {
    return {PC, A, X, Y, S, P, copyMemoryRange(0x0000, 0xFFFF)};
}

// A square wave whose half period changes with time, so that its changes fall at odd cycles.
bool tapeLevel(std::uint64_t cycle) {
    return (cycle / (600 + (cycle >> 18) % 400)) % 2 != 0;
}
void tapeFlip(std::uint64_t, bool) {}
constexpr AciTape squareTape{tapeLevel, tapeFlip};

void placeProgram() {
    // clang-format off
    test::place(0x0300, {
        0x58,             // 0300 CLI
        0xAD, 0x11, 0xD0, // 0301 LDA KBDCR
        0x10, 0x09,       // 0304 BPL $030F      no key
        0xAD, 0x10, 0xD0, // 0306 LDA KBD
        0xA6, 0x20,       // 0309 LDX $20
        0x95, 0x40,       // 030B STA $40,X      the keys, in order
        0xE6, 0x20,       // 030D INC $20
        0xAD, 0x81, 0xC0, // 030F LDA $C081      the tape's input
        0x29, 0x01,       // 0312 AND #$01
        0xC5, 0x21,       // 0314 CMP $21
        0xF0, 0x04,       // 0316 BEQ $031C
        0x85, 0x21,       // 0318 STA $21
        0xE6, 0x22,       // 031A INC $22        level changes seen
        0xE6, 0x23,       // 031C INC $23
        0x4C, 0x01, 0x03, // 031E JMP $0301
    });
    test::place(0x0400, {0xE6, 0x24, 0x40}); // IRQ: INC $24; RTI
    test::place(0x0410, {0xE6, 0x26, 0x40}); // NMI: INC $26; RTI
    // clang-format on
    test::place(0xFFFA, {0x10, 0x04, 0x00, 0x03, 0x00, 0x04});
    std::array<Byte, 0x100> rom{};
    rom[0x80] = 0x00; // read at C081 while the input is low
    rom[0x81] = 0x01;
    plugAciWith(rom);
    setAciTape(&squareTape);
    PC = 0x0300;
    setEmulationSpeed(1000, 50);
}

class Replay : public test::StartUpTest {
  protected:
    void TearDown() override {
        stopInputRecord();
        stopRewind();
    }

    // Runs six emulated seconds in slices, with input between them; notes the machine at every
    // slice end.
    void runLive() {
        startRewind();
        startInputRecord();
        for (int slice = 0; trueCycles < 6 * second; ++slice) {
            if (slice % 3 == 1) pressKey(static_cast<Byte>('A' + slice % 26));
            if (slice % 5 == 2)
                writeByteFromOutside(static_cast<Address>(0x0500 + slice % 64),
                                     static_cast<Byte>(slice));
            if (slice % 7 == 3) irqPending = 1;
            if (slice % 7 == 4) irqPending = 0;
            if (slice % 11 == 6) nmiPending = 1;
            runSlice();
            seen[trueCycles] = machineNow();
        }
    }

    std::map<std::uint64_t, MachineState> seen;
};

TEST_F(Replay, FromEachOfSeveralSnapshotsTheMachineIsTheSameAtTheSameInstruction) {
    placeProgram();
    runLive();
    // The program saw all of it.
    EXPECT_GT(peekMemory(0x20), 20) << "keys taken";
    EXPECT_GT(peekMemory(0x22) + 0, 0) << "tape changes seen";
    EXPECT_GT(peekMemory(0x24) + 0, 0) << "IRQs taken";
    EXPECT_GT(peekMemory(0x26) + 0, 0) << "NMIs taken";
    EXPECT_GT(inputRecordFigures().events, 1000u);

    const std::vector<std::uint64_t> entries = rewindEntryCycles();
    ASSERT_GE(entries.size(), 5u);
    int compared = 0;
    for (const std::uint64_t entry : entries) {
        const auto start = rewindEntryAtOrBefore(entry);
        ASSERT_TRUE(start);
        ASSERT_EQ(start->processor.trueCycles, entry);
        // Three slice ends after the entry: the next one, one half a second on, one a second on.
        for (const std::uint64_t ahead : {std::uint64_t{1}, second / 2, second}) {
            const auto target = seen.lower_bound(entry + ahead);
            if (target == seen.end()) continue;
            std::string problem;
            const auto outcome = replayFrom(*start, target->first, &problem);
            ASSERT_TRUE(outcome) << problem;
            ASSERT_EQ(trueCycles, target->first);
            EXPECT_GT(outcome->instructions, 0u);
            const MachineState now = machineNow();
            EXPECT_EQ(now.pc, target->second.pc) << "from " << entry << " to " << target->first;
            EXPECT_EQ(now.a, target->second.a);
            EXPECT_EQ(now.x, target->second.x);
            EXPECT_EQ(now.y, target->second.y);
            EXPECT_EQ(now.s, target->second.s);
            EXPECT_EQ(now.p, target->second.p);
            std::string differing;
            for (std::size_t a = 0; a < now.memory.size(); ++a)
                if (now.memory[a] != target->second.memory[a] && differing.size() < 80)
                    differing += std::to_string(a) + " ";
            EXPECT_TRUE(differing.empty()) << "memory differs from " << entry << " to "
                                           << target->first << " at " << differing;
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
}

TEST_F(Replay, WithoutTheRecordOrBeforeTheSnapshotNothingHappens) {
    placeProgram();
    startRewind();
    while (trueCycles < 2 * second)
        runSlice();
    const auto start = rewindEntryAtOrBefore(trueCycles - 1); // older than the present
    ASSERT_TRUE(start);
    ASSERT_LT(start->processor.trueCycles, trueCycles);
    const MachineState before = machineNow();
    std::string problem;
    EXPECT_FALSE(replayFrom(*start, trueCycles, &problem)) << "no record was kept";
    EXPECT_NE(problem.find("record"), std::string::npos) << problem;
    startInputRecord();
    EXPECT_FALSE(replayFrom(*start, trueCycles, &problem)) << "the record starts later";
    EXPECT_TRUE(machineNow() == before);
}

TEST_F(Replay, CuttingTheFutureDropsTheLaterInputAndRingEntries) {
    placeProgram();
    runLive();
    const std::uint64_t end = trueCycles;
    const auto outcome = goBackTo(3 * second);
    ASSERT_TRUE(outcome);
    EXPECT_GE(trueCycles, 3 * second);
    EXPECT_LT(trueCycles, end);
    EXPECT_EQ(inputRecordPresent(), end);
    const std::uint64_t back = trueCycles;
    ASSERT_FALSE(inputEventsFrom(back + 1).empty());
    EXPECT_FALSE(cutRecordedFuture().empty());
    EXPECT_TRUE(inputEventsFrom(back + 1).empty());
    for (const std::uint64_t entry : rewindEntryCycles())
        EXPECT_LE(entry, back);
}

} // namespace
} // namespace tesk
