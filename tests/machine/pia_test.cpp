// The PIA's register rules as sequences of register operations and the values read back.
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/render.h"
#include "screen/terminal.h"
#include "start_up_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tesk {
namespace {

using Pia = test::StartUpTest;

enum class Op { Reset, Press, WrKbd, WrKbdCr, WrDsp, WrDspCr, Kbd, KbdCr, Dsp, DspCr, Ready };

struct Step {
    Op op;
    int value; // what a write stores or pressKey delivers; what a read must return
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

void run(const Sequence& sequence) {
    SCOPED_TRACE(sequence.name);
    int index = 0;
    for (const auto& [op, value] : sequence.steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        const auto byte = static_cast<Byte>(value);
        switch (op) {
        case Op::Reset:
            resetPia();
            break;
        case Op::Press:
            pressKey(byte);
            break;
        case Op::WrKbd:
            writeKbd(byte);
            break;
        case Op::WrKbdCr:
            writeKbdCr(byte);
            break;
        case Op::WrDsp:
            writeDsp(byte);
            break;
        case Op::WrDspCr:
            writeDspCr(byte);
            break;
        case Op::Kbd:
            EXPECT_EQ(readKbd(), value);
            break;
        case Op::KbdCr:
            EXPECT_EQ(readKbdCr(), value);
            break;
        case Op::Dsp:
            EXPECT_EQ(readDsp(), value);
            break;
        case Op::DspCr:
            EXPECT_EQ(readDspCr(), value);
            break;
        case Op::Ready:
            EXPECT_EQ(keyboardReady(), value);
            break;
        }
    }
}

TEST_F(Pia, RegisterSequences) {
    setTerminalSpeed(-1);
    resetTerminal();
    const std::vector<Sequence> sequences = {
        {"at process start every register reads 0 and keys are not wanted",
         {{Op::Kbd, 0}, {Op::KbdCr, 0}, {Op::Dsp, 0}, {Op::DspCr, 0}, {Op::Ready, 0}}},
        {"first write with bit 7 set configures, the second is stored and reads as a key",
         {{Op::Reset, 0},
          {Op::WrKbd, 0xC1},
          {Op::WrKbdCr, 0xA7},
          {Op::Ready, 1},
          {Op::KbdCr, 0},
          {Op::WrKbdCr, 0xA7},
          {Op::KbdCr, 0xA7},
          {Op::KbdCr, 0},
          {Op::Kbd, 0xC1}}},
        {"a write below 0x80 before configuration is stored and configures nothing",
         {{Op::Reset, 0},
          {Op::WrKbdCr, 0x27},
          {Op::Ready, 0},
          {Op::KbdCr, 0x27},
          {Op::KbdCr, 0x27}}},
        {"before configuration a set bit 7 is not taken as a key",
         {{Op::Reset, 0},
          {Op::WrKbdCr, 0x27},
          {Op::WrKbdCr, 0x80},
          {Op::Ready, 1},
          {Op::KbdCr, 0x27},
          {Op::WrKbdCr, 0x80},
          {Op::KbdCr, 0xA7}}},
        {"one key: KBDCR reports it once, KBD keeps it",
         {{Op::Reset, 0},
          {Op::WrKbdCr, 0xA7},
          {Op::KbdCr, 0},
          {Op::Press, 'A'},
          {Op::KbdCr, 0xA7},
          {Op::KbdCr, 0},
          {Op::Kbd, 0xC1},
          {Op::Kbd, 0xC1}}},
        {"two keys before the program looks: only the second is seen",
         {{Op::Reset, 0},
          {Op::WrKbdCr, 0xA7},
          {Op::Press, 'A'},
          {Op::Press, 'B'},
          {Op::KbdCr, 0xA7},
          {Op::Kbd, 0xC2},
          {Op::KbdCr, 0}}},
        {"a key pressed before configuration only configures",
         {{Op::Reset, 0}, {Op::Press, 'X'}, {Op::Ready, 1}, {Op::KbdCr, 0}, {Op::Kbd, 0xD8}}},
        {"a reset keeps KBD but drops the waiting key and the configuration",
         {{Op::Reset, 0},
          {Op::WrKbdCr, 0xA7},
          {Op::Press, 'Q'},
          {Op::Reset, 0},
          {Op::Ready, 0},
          {Op::Kbd, 0xD1},
          {Op::KbdCr, 0},
          {Op::WrKbdCr, 0xA7},
          {Op::KbdCr, 0},
          {Op::Press, 'R'},
          {Op::KbdCr, 0xA7},
          {Op::Kbd, 0xD2}}},
        {"DSPCR: the first write with bit 7 set reads back as 0, later ones as written",
         {{Op::Reset, 0},
          {Op::WrDspCr, 0xA7},
          {Op::DspCr, 0},
          {Op::WrDspCr, 0xA7},
          {Op::DspCr, 0xA7},
          {Op::WrDspCr, 0x05},
          {Op::DspCr, 0x05},
          {Op::Ready, 0}}},
        {"DSPCR below 0x80 is stored before configuration; reset clears it",
         {{Op::Reset, 0}, {Op::WrDspCr, 0x27}, {Op::DspCr, 0x27}, {Op::Reset, 0}, {Op::DspCr, 0}}},
        {"DSP keeps the character with bit 7 clear, also across a reset",
         {{Op::Reset, 0},
          {Op::WrDsp, 0x8D},
          {Op::Dsp, 0x0D},
          {Op::WrDsp, 0xC1},
          {Op::Dsp, 0x41},
          {Op::Reset, 0},
          {Op::Dsp, 0x41},
          {Op::WrDsp, 0x7F},
          {Op::Dsp, 0x7F}}},
    };
    for (const auto& sequence : sequences)
        run(sequence);
}

TEST_F(Pia, DisplayWritesReachTheTerminalWithBit7Clear) {
    setTerminalSpeed(-1);
    resetTerminal();
    for (int value : {0xC8, 0x49, 0xFF, 0x8D, 0xDA})
        writeDsp(static_cast<Byte>(value)); // H I (0x7F: not shown) CR Z
    EXPECT_EQ(terminalCell(0, 0), 'H');
    EXPECT_EQ(terminalCell(0, 1), 'I');
    EXPECT_EQ(terminalCell(0, 2), 0);
    EXPECT_EQ(terminalCell(1, 0), 'Z');
    EXPECT_EQ(getCursorRow(), 1);
    EXPECT_EQ(getCursorColumn(), 1);
}

// DSP changes only once the character has been shown: while another thread holds the screen (as
// an open prompt does), a display write waits inside the terminal output with DSP unchanged.
TEST_F(Pia, DisplayRegisterChangesAfterTheOutput) {
    setTerminalSpeed(-1);
    resetTerminal();
    writeDsp('A');
    lockScreen();
    std::thread writer([] { writeDsp(0xC2); }); // 'B' with bit 7 set
    bool changedEarly = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!changedEarly && std::chrono::steady_clock::now() < deadline)
        changedEarly = readDsp() != 'A';
    unlockScreen();
    writer.join();
    EXPECT_FALSE(changedEarly) << "DSP changed before the terminal showed the character";
    EXPECT_EQ(readDsp(), 'B');
    EXPECT_EQ(terminalCell(0, 1), 'B');
}

TEST_F(Pia, RegistersAreReachedThroughTheBus) {
    setTerminalSpeed(-1);
    resetTerminal();
    resetPia();
    writeByte(0xD011, 0xA7); // configures KBDCR
    writeByte(0xD013, 0xA7); // configures DSPCR
    EXPECT_EQ(keyboardReady(), 1);
    pressKey('1');
    EXPECT_EQ(readByte(0xD011), 0xA7);
    EXPECT_EQ(readByte(0xD011), 0);
    EXPECT_EQ(readByte(0xD010), 0xB1);
    writeByte(0xD012, 0xB1);
    EXPECT_EQ(readByte(0xD012), 0x31);
    EXPECT_EQ(terminalCell(0, 0), '1');
}

// Keys delivered on one thread and taken on another: every key announced by KBDCR is the one in
// KBD, and none is both announced and lost to the clearing read. A mismatch ends both loops, so
// the typist is always joined.
TEST_F(Pia, KeysCrossThreadsInOrder) {
    writeKbdCr(0xA7);
    constexpr int keys = 20000;
    std::atomic<int> delivered{0};
    std::atomic<bool> failed{false};
    std::thread typist([&] {
        for (int k = 0; k < keys && !failed.load(); ++k) {
            while (delivered.load() != k && !failed.load()) {
            } // one key at a time, as a person types
            if (!failed.load()) pressKey(static_cast<Byte>('A' + k % 26));
        }
    });
    int mismatchAt = -1;
    Byte seen = 0;
    for (int k = 0; k < keys; ++k) {
        // Wait for this key, then check that KBD already holds it.
        while (readKbdCr() != 0xA7) {}
        seen = readKbd();
        if (seen != static_cast<Byte>(('A' + k % 26) | 0x80)) {
            mismatchAt = k;
            failed.store(true);
            break;
        }
        delivered.store(k + 1);
    }
    typist.join();
    EXPECT_EQ(mismatchAt, -1) << "KBD held " << int{seen} << " when the key was announced";
}

// A key counts as taken at the program's first register read after the read of KBDCR that took
// it, so a sender that waits for the count never replaces a key the program has not read.
TEST_F(Pia, CountsAKeyAsTakenAtTheReadAfterTakingIt) {
    resetPia();
    writeKbdCr(0xA7);
    const std::uint32_t start = keysTaken();
    EXPECT_EQ(readKbdCr(), 0);
    EXPECT_EQ(keysTaken(), start) << "no key waited";
    pressKey('A');
    EXPECT_EQ(keysTaken(), start) << "pressed, not taken";
    EXPECT_EQ(readKbdCr(), 0xA7);
    EXPECT_EQ(keysTaken(), start) << "taken, KBD not read yet";
    EXPECT_EQ(readKbd(), 0xC1);
    EXPECT_EQ(keysTaken(), start + 1);
    EXPECT_EQ(readKbd(), 0xC1);
    EXPECT_EQ(readKbdCr(), 0);
    EXPECT_EQ(keysTaken(), start + 1) << "later reads count nothing more";
    pressKey('B');
    EXPECT_EQ(readKbdCr(), 0xA7);
    EXPECT_EQ(readKbdCr(), 0);
    EXPECT_EQ(keysTaken(), start + 2) << "a program that only looks at KBDCR takes keys too";
    resetPia();
    writeKbdCr(0x27);
    EXPECT_EQ(readKbdCr(), 0x27);
    EXPECT_EQ(readKbd(), 0xC2);
    EXPECT_EQ(keysTaken(), start + 2) << "an unconfigured KBDCR takes nothing";
}

// A reset between the take and the read that counts it counts it then: the program's first read
// after the reset must not move the count, or a sender would take it for the take of the key it
// presses next and replace that key unseen.
TEST_F(Pia, AResetCountsATakeNotYetCounted) {
    resetPia();
    writeKbdCr(0xA7);
    const std::uint32_t start = keysTaken();
    pressKey('A');
    EXPECT_EQ(readKbdCr(), 0xA7);
    resetPia();
    EXPECT_EQ(keysTaken(), start + 1);
    writeKbdCr(0xA7);
    pressKey('B');
    EXPECT_EQ(readKbdCr(), 0xA7);
    EXPECT_EQ(keysTaken(), start + 1) << "B is taken, not yet counted";
    EXPECT_EQ(readKbd(), 0xC2);
    EXPECT_EQ(keysTaken(), start + 2);
}

// A sender that presses the next key only when the count moves, against a reader on another
// thread that takes each key and then reads it: every key arrives once, in order.
TEST_F(Pia, KeysSentByTheCountArriveWhole) {
    resetPia();
    writeKbdCr(0xA7);
    constexpr int keys = 20000;
    std::thread typist([&] {
        for (int k = 0; k < keys; ++k) {
            const std::uint32_t before = keysTaken();
            pressKey(static_cast<Byte>('A' + k % 26));
            while (keysTaken() == before) {}
        }
    });
    for (int k = 0; k < keys; ++k) {
        while (readKbdCr() != 0xA7) {}
        ASSERT_EQ(readKbd(), static_cast<Byte>(('A' + k % 26) | 0x80)) << "key " << k;
    }
    typist.join();
    EXPECT_EQ(readKbdCr(), 0) << "no key more than sent";
}

} // namespace
} // namespace tesk
