// The address space: routing to the PIA, the two write protections, the ROM page and snapshots.
#include "machine/memory.h"
#include "machine/pia.h"
#include "screen/terminal.h"
#include "start_up_state.h"
#include "test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tesk {
namespace {

// Gives each test a machine in its start-up state with a working display. The tests set up and
// inspect the array directly with pokeMemory and peekMemory, and go through readByte and writeByte
// for what a running program would see, so a difference between the two shows the routing or the
// protection at work.
class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Memory, settings and registers are global, so without this one test's values would carry
        // over into the next.
        test::restoreStartUpState();
        // A display write reaches the terminal, which draws; give it a surface and no pacing.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_NE(SDL_SetVideoMode(280, 192, 8, 0), nullptr);
        setTerminalSpeed(-1);
        resetTerminal();
    }
    // This runs even when an ASSERT in SetUp failed, so SDL is shut down in that case too.
    void TearDown() override { SDL_Quit(); }
};

// One write under one pair of settings; stored tells whether the new byte must arrive or the old
// one remain.
struct WriteCase {
    int ram8k;
    int writeInRom;
    Address address;
    bool stored;
};

TEST_F(MemoryTest, WritesObeyTheProtectionSettings) {
    // The addresses sit on both sides of each limit. With ram8k on, 0x2000 to 0xFEFF refuse
    // writes; the page from 0xFF00 follows writeInRom alone. 0xD00F and 0xD014 are the neighbours
    // of the PIA registers and behave as plain memory.
    const WriteCase cases[] = {
        {0, 1, 0x0000, true},  {0, 1, 0x1FFF, true},  {0, 1, 0x2000, true},  {0, 1, 0xFEFF, true},
        {0, 1, 0xFF00, true},  {0, 1, 0xFFFF, true},  {1, 1, 0x1FFF, true},  {1, 1, 0x2000, false},
        {1, 1, 0x8000, false}, {1, 1, 0xFEFF, false}, {1, 1, 0xFF00, true},  {1, 1, 0xFFFC, true},
        {0, 0, 0xFF00, false}, {0, 0, 0xFFFF, false}, {0, 0, 0xFEFF, true},  {0, 0, 0x0300, true},
        {1, 0, 0xFF00, false}, {1, 0, 0x1000, true},  {1, 0, 0xD014, false}, {0, 1, 0xD014, true},
        {0, 1, 0xD00F, true},
    };
    for (const WriteCase& c : cases) {
        // The settings of the previous case are still in force here, so this relies on pokeMemory
        // storing whatever they are.
        pokeMemory(c.address, 0x11);
        setRam8k(c.ram8k);
        setWriteInRom(c.writeInRom);
        writeByte(c.address, 0x5A);
        EXPECT_EQ(readByte(c.address), c.stored ? 0x5A : 0x11)
            << std::hex << "address " << c.address << " ram8k " << c.ram8k << " writeInRom "
            << c.writeInRom;
    }
}

TEST_F(MemoryTest, PiaAddressesGoToThePiaWhateverTheSettings) {
    // Both protections are on, and 0xD010 to 0xD013 lie in the range ram8k closes, so a write can
    // only arrive if the PIA is chosen first.
    setRam8k(1);
    setWriteInRom(0);
    writeByte(0xD012, 0xC1); // the display drops bit 7
    EXPECT_EQ(readByte(0xD012), 0x41);
    writeByte(0xD010, 0xC2);
    EXPECT_EQ(readByte(0xD010), 0xC2);
    // The array under the four registers is never written.
    for (Address a = 0xD010; a <= 0xD013; ++a)
        EXPECT_EQ(peekMemory(a), 0) << std::hex << a;
}

TEST_F(MemoryTest, ReadsAreNotAffectedBySettings) {
    pokeMemory(0x3000, 0x77);
    pokeMemory(0xFF10, 0x66);
    setRam8k(1);
    setWriteInRom(0);
    EXPECT_EQ(readByte(0x3000), 0x77);
    EXPECT_EQ(readByte(0xFF10), 0x66);
}

TEST_F(MemoryTest, ClearMemoryKeepsTheRomPage) {
    // 0x0000 and 0xFEFF are the first and last bytes that clearing must reach.
    writeByte(0x0000, 1);
    writeByte(0xFEFF, 2);
    writeByte(0xFFFC, 0x34); // a program may change the reset vector while ROM writes are on
    clearMemory();
    EXPECT_EQ(readByte(0x0000), 0);
    EXPECT_EQ(readByte(0xFEFF), 0);
    EXPECT_EQ(readByte(0xFFFC), 0x34);
}

TEST_F(MemoryTest, CopyMemoryRangeReadsTheArrayOnly) {
    // Low byte XOR high byte differs between neighbouring addresses and between neighbouring
    // pages, so a copy from the wrong place shows. The counter is an int because a 16-bit one
    // would wrap to 0 and never end the loop.
    for (int a = 0; a < 0x10000; ++a)
        pokeMemory(static_cast<Address>(a), static_cast<Byte>(a ^ (a >> 8)));
    pokeMemory(0xD011, 0); // under the PIA the array holds zero, as nothing can write it

    // Both ends belong to the range, so the whole space is 65536 bytes and equal ends give one
    // byte.
    const std::vector<Byte> all = copyMemoryRange(0x0000, 0xFFFF);
    ASSERT_EQ(all.size(), 0x10000u);
    EXPECT_EQ(all[0x1234], static_cast<Byte>(0x1234 ^ 0x12));
    EXPECT_EQ(all[0xFFFF], static_cast<Byte>(0xFF ^ 0xFF));

    const std::vector<Byte> one = copyMemoryRange(0x0300, 0x0300);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], static_cast<Byte>(0x0300 ^ 0x03));

    // A first address above the last gives nothing; the range does not wrap round through 0xFFFF.
    EXPECT_TRUE(copyMemoryRange(0x0301, 0x0300).empty());
    EXPECT_TRUE(copyMemoryRange(0xFFFF, 0x0000).empty());
}

TEST_F(MemoryTest, CopyOverPiaLeavesAWaitingKeyInPlace) {
    // The first write with bit 7 set only configures the register. Without it, the key press would
    // be used up as the configuration and no key would wait.
    writeKbdCr(0x80); // configure the keyboard
    pressKey('A');
    const std::vector<Byte> pia = copyMemoryRange(0xD010, 0xD013);
    EXPECT_EQ(pia, (std::vector<Byte>{0, 0, 0, 0}));
    // This read takes the key, so it has to come after the copy.
    EXPECT_EQ(readByte(0xD011) & 0x80, 0x80); // the key is still waiting
}

// Each test starts in a temporary working directory with an empty rom folder, and with the ROM
// page filled with 0xEE as a mark for bytes the loader left alone.
class MonitorRomTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    void SetUp() override {
        test::restoreStartUpState();
        std::filesystem::create_directories("rom");
        for (int a = 0xFF00; a <= 0xFFFF; ++a)
            pokeMemory(static_cast<Address>(a), 0xEE);
    }
    // Counts up from first and wraps after 255: bytes(256, 1) runs 1, 2 and so on to 255, then 0.
    static std::vector<Byte> bytes(std::size_t count, Byte first) {
        std::vector<Byte> data(count);
        for (std::size_t i = 0; i < count; ++i)
            data[i] = static_cast<Byte>(first + i);
        return data;
    }
};

TEST_F(MonitorRomTest, MissingFileReportsFailureAndChangesNothing) {
    EXPECT_EQ(loadMonitorRom(), 0);
    EXPECT_EQ(peekMemory(0xFF00), 0xEE);
}

TEST_F(MonitorRomTest, FullImageFillsThePage) {
    test::writeFile("rom/monitor.rom", bytes(256, 1));
    EXPECT_EQ(loadMonitorRom(), 1);
    EXPECT_EQ(peekMemory(0xFF00), 1);
    // The last byte of the image is 256 cut to 0, which still differs from the 0xEE mark.
    EXPECT_EQ(peekMemory(0xFFFF), static_cast<Byte>(256));
}

TEST_F(MonitorRomTest, ShortImageFillsOnlyTheStart) {
    test::writeFile("rom/monitor.rom", bytes(100, 1));
    EXPECT_EQ(loadMonitorRom(), 1);
    // Byte i of the image holds i + 1, so offset 99 is the last one loaded and holds 100.
    EXPECT_EQ(peekMemory(0xFF00 + 99), 100);
    EXPECT_EQ(peekMemory(0xFF00 + 100), 0xEE);
    EXPECT_EQ(peekMemory(0xFFFF), 0xEE);
}

TEST_F(MonitorRomTest, LongImageReadsOnlyTheFirstPage) {
    // The image is 44 bytes longer than the page. Wrapped round, they would fill 0x0000 to 0x002B
    // with 1 to 44, so the zeros checked below at both ends rule that out.
    test::writeFile("rom/monitor.rom", bytes(300, 1));
    EXPECT_EQ(loadMonitorRom(), 1);
    EXPECT_EQ(peekMemory(0xFFFF), static_cast<Byte>(256));
    EXPECT_EQ(peekMemory(0x0000), 0); // nothing wraps round to the bottom of memory
    EXPECT_EQ(peekMemory(0x002B), 0);
}

TEST_F(MonitorRomTest, DirectoryInPlaceOfTheImageCountsAsMissing) {
    // On Linux, fopen can open a directory for reading and only the read fails, so a successful
    // open does not prove there is an image.
    std::filesystem::create_directories("rom/monitor.rom");
    EXPECT_EQ(loadMonitorRom(), 0);
    EXPECT_EQ(peekMemory(0xFF00), 0xEE);
    EXPECT_EQ(peekMemory(0xFFFF), 0xEE);
}

TEST_F(MonitorRomTest, AnythingButARegularFileCountsAsMissing) {
    // A FIFO would block start-up in fopen; /dev/zero would fill the page with zeros.
    for (const test::NotRegular kind : test::notRegularKinds) {
        SCOPED_TRACE(test::describe(kind));
        // Clears away the kind made in the previous round, so the name is free for the next.
        std::filesystem::remove_all("rom/monitor.rom");
        test::makeNotRegular("rom/monitor.rom", kind);
        EXPECT_EQ(loadMonitorRom(), 0);
        EXPECT_EQ(peekMemory(0xFF00), 0xEE);
        EXPECT_EQ(peekMemory(0xFFFF), 0xEE);
    }
}

} // namespace
} // namespace tesk
