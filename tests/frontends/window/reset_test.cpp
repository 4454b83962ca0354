// The two reset keys against the real processor and emulation thread: a tiny program in the ROM
// page counts the resets it is started from.
#include "operator_fixture.h"

#include "cpu/cpu.h"
#include "cpu/emulation.h"
#include "frontends/window/event_step.h"
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/blink.h"
#include "screen/render.h"
#include "screen/terminal.h"

#include <cstdint>
#include <string>

namespace tesk::test {
namespace {

class ResetTest : public OperatorTest {
  protected:
    void SetUp() override {
        OperatorTest::SetUp();
        setEmulationSpeed(1000, 50); // the nominal 1 MHz of start-up
    }
    void TearDown() override {
        stopEmulation();
        OperatorTest::TearDown();
    }

    static void configureKeyboard() {
        writeByte(0xD011, 0xA7);
        ASSERT_NE(keyboardReady(), 0);
    }
};

// A monitor stand-in for the ROM page: from the reset vector it counts the resets in $0200 once,
// then loops where it is.
void installResetCounter() {
    const Byte program[] = {0xEE, 0x00, 0x02, 0x4C, 0x03, 0xFF}; // INC $0200; JMP $FF03
    for (std::size_t i = 0; i < sizeof program; ++i)
        pokeMemory(static_cast<Address>(0xFF00 + i), program[i]);
    pokeMemory(0xFFFC, 0x00);
    pokeMemory(0xFFFD, 0xFF);
}

bool waitForByte(Address address, Byte value) {
    return waitUntil([&] { return peekMemory(address) == value; });
}

TEST_F(ResetTest, HardResetClearsEverythingButTheRomPageAndRestarts) {
    installResetCounter();
    setTerminalSpeed(0);
    for (char c : std::string("HELLO\rWORLD"))
        putTerminalChar(static_cast<std::uint8_t>(c));
    configureKeyboard();
    pokeMemory(0x0000, 0x11);
    pokeMemory(0x0200, 0x80);
    pokeMemory(0xFEFF, 0x22);
    setRam8k(1);
    setBlinkCursor(0);
    PC = 0x1234; // nothing runs yet: the hard reset has to reset the processor itself
    push(controlKey(SDLK_h));
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(keyboardReady(), 0);
    EXPECT_EQ(terminalCell(0, 0), 0);
    EXPECT_EQ(terminalCell(1, 0), 0);
    EXPECT_EQ(getCursorRow(), 0);
    EXPECT_EQ(getCursorColumn(), 0);
    EXPECT_EQ(peekMemory(0x0000), 0x00);
    EXPECT_EQ(peekMemory(0xFEFF), 0x00);
    EXPECT_EQ(peekMemory(0xFF00), 0xEE);
    EXPECT_EQ(getRam8k(), 1) << "settings are kept";
    EXPECT_EQ(getBlinkCursor(), 0);
    // A new emulation thread runs the program from the reset vector: $0200 was cleared, then
    // counted once.
    EXPECT_TRUE(waitForByte(0x0200, 0x01));
    stopEmulation();
    EXPECT_EQ(PC, 0xFF03);
}

TEST_F(ResetTest, ResetKeepsMemoryAndScreenAndResetsPiaAndProcessor) {
    installResetCounter();
    setTerminalSpeed(0);
    putTerminalChar('A');
    configureKeyboard();
    pokeMemory(0x0300, 0x33);
    cpuReset();
    startEmulation();
    ASSERT_TRUE(waitForByte(0x0200, 0x01));
    push(controlKey(SDLK_r, KMOD_LALT)); // Ctrl+Alt+R: only the Control bits count
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(keyboardReady(), 0);
    EXPECT_TRUE(waitForByte(0x0200, 0x02)) << "the emulation thread did not reset the processor";
    stopEmulation();
    EXPECT_EQ(peekMemory(0x0300), 0x33);
    EXPECT_EQ(terminalCell(0, 0), 'A');
}

} // namespace
} // namespace tesk::test
