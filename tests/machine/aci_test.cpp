// The cassette card on the bus: without it 0xC000-0xD00F are the memory they have always been;
// with it the ROM page, the flip-flop flipped by every access to the I/O page, and the input
// seen as one of two ROM bytes, each at the processor's cycle of the access.
#include "cpu/cpu.h"
#include "machine/aci.h"
#include "machine/memory.h"
#include "start_up_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tesk {
namespace {

// A tape for the card: the level it was told to give, and every flip with its cycle.
struct Flip {
    std::uint64_t cycle;
    bool level;
};
bool inputHighNow = false;
std::vector<std::uint64_t> inputReads;
std::vector<Flip> flips;
bool testInputLevel(std::uint64_t cycle) {
    inputReads.push_back(cycle);
    return inputHighNow;
}
void testOutputFlipped(std::uint64_t cycle, bool level) {
    flips.push_back({cycle, level});
}
const AciTape testTape{testInputLevel, testOutputFlipped};

// A ROM whose every byte names its offset, so a read shows which byte it got.
std::array<Byte, 0x100> namingRom() {
    std::array<Byte, 0x100> rom{};
    for (int i = 0; i < 0x100; ++i)
        rom[i] = static_cast<Byte>(i ^ 0x5A);
    return rom;
}

class AciTest : public testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        inputHighNow = false;
        inputReads.clear();
        flips.clear();
    }
};

TEST_F(AciTest, UnpluggedTheCardsRangeAndTheRestUpToThePiaAreMemory) {
    for (int ram8k : {0, 1}) {
        setRam8k(ram8k);
        for (unsigned a = 0xBFF0; a < 0xD010; ++a) {
            pokeMemory(static_cast<Address>(a), 0x11);
            writeByte(static_cast<Address>(a), static_cast<Byte>(a * 7));
            const Byte expected = ram8k ? 0x11 : static_cast<Byte>(a * 7);
            ASSERT_EQ(readByte(static_cast<Address>(a)), expected) << std::hex << a;
            ASSERT_EQ(peekMemory(static_cast<Address>(a)), expected) << std::hex << a;
        }
    }
    EXPECT_FALSE(aciPlugged());
}

TEST_F(AciTest, PluggedTheRomAnswersAndIgnoresWritesOverTheMemoryBeneath) {
    pokeMemory(0xC123, 0x77);
    plugAciWith(namingRom());
    for (unsigned a = 0xC100; a < 0xC200; ++a)
        ASSERT_EQ(readByte(static_cast<Address>(a)), (a & 0xFF) ^ 0x5A);
    writeByte(0xC123, 0x99);
    EXPECT_EQ(readByte(0xC123), 0x23 ^ 0x5A);
    EXPECT_EQ(readByte(0xC200), 0) << "no mirror above the card";
    unplugAci();
    EXPECT_EQ(readByte(0xC123), 0x77) << "the memory beneath is untouched";
}

TEST_F(AciTest, EveryAccessToTheIoPageFlipsTheOutputAtItsCycle) {
    plugAciWith(namingRom());
    setAciTape(&testTape);
    trueCycles = 1000;
    EXPECT_EQ(readByte(0xC000), 0x00 ^ 0x5A);
    trueCycles = 1250;
    EXPECT_EQ(readByte(0xC07F), 0x7F ^ 0x5A);
    trueCycles = 1500;
    writeByte(0xC028, 0);
    trueCycles = 1600;
    readByte(0xC080); // the input half flips it too
    readByte(0xC100); // the ROM does not
    ASSERT_EQ(flips.size(), 4u);
    EXPECT_EQ(flips[0].cycle, 1000u);
    EXPECT_TRUE(flips[0].level);
    EXPECT_EQ(flips[1].cycle, 1250u);
    EXPECT_FALSE(flips[1].level);
    EXPECT_EQ(flips[2].cycle, 1500u);
    EXPECT_EQ(flips[3].cycle, 1600u);
}

TEST_F(AciTest, TheInputChoosesBetweenTwoRomBytesAtOddAddressesOfTheUpperHalf) {
    plugAciWith(namingRom());
    setAciTape(&testTape);
    for (bool high : {false, true}) {
        inputHighNow = high;
        for (unsigned a = 0xC080; a < 0xC100; ++a) {
            const unsigned seen = (a & 1) && !high ? (a & 0xFE) : a;
            ASSERT_EQ(readByte(static_cast<Address>(a)), (seen & 0xFF) ^ 0x5A)
                << std::hex << a << " high " << high;
        }
    }
    EXPECT_EQ(inputReads.size(), 256u) << "every read of the upper half asks for the level";
}

TEST_F(AciTest, TheProcessorsAccessIsTimedAfterItsInstructionsCycles) {
    plugAciWith(namingRom());
    setAciTape(&testTape);
    // BIT $C000; LDA $C081 at 0x0300.
    const Byte program[] = {0x2C, 0x00, 0xC0, 0xAD, 0x81, 0xC0};
    for (std::size_t i = 0; i < sizeof program; ++i)
        pokeMemory(static_cast<Address>(0x300 + i), program[i]);
    PC = 0x300;
    trueCycles = 5000;
    cpuStep();
    cpuStep();
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(flips[0].cycle, 5004u);
    ASSERT_EQ(inputReads.size(), 1u);
    EXPECT_EQ(inputReads[0], 5008u);
    EXPECT_EQ(A, 0x80 ^ 0x5A) << "a low input reads the even byte";
}

// Each access to the I/O page sees every cycle of its instruction so far: the page crossing of
// an indexed read included, no extra for an indexed write or modify.
TEST_F(AciTest, AnIndexedOrIndirectAccessIsTimedWithItsPageCrossing) {
    struct Case {
        const char* name;
        std::vector<Byte> program; // at 0x0300; ($30) holds the pointer 0xBFFF, ($32) 0xC000
        Byte index;                // in X and in Y
        std::size_t accesses;
        std::uint64_t cycle; // of every access, from 5000 before the instruction
    };
    const Case cases[] = {
        {"LDA $BFFF,X crossing", {0xBD, 0xFF, 0xBF}, 1, 1, 5005},
        {"LDA $C000,X", {0xBD, 0x00, 0xC0}, 1, 1, 5004},
        {"LDA $BFFF,Y crossing", {0xB9, 0xFF, 0xBF}, 1, 1, 5005},
        {"LDA ($30),Y crossing", {0xB1, 0x30}, 1, 1, 5006},
        {"LDA ($32),Y", {0xB1, 0x32}, 1, 1, 5005},
        {"STA $BFFF,X", {0x9D, 0xFF, 0xBF}, 1, 1, 5005},
        {"STA ($30),Y", {0x91, 0x30}, 1, 1, 5006},
        {"INC $BFFF,X", {0xFE, 0xFF, 0xBF}, 1, 2, 5007},
        {"LDA ($32,X)", {0xA1, 0x31}, 1, 1, 5006},
        {"JMP ($C000)", {0x6C, 0x00, 0xC0}, 0, 2, 5005},
    };
    plugAciWith(namingRom());
    setAciTape(&testTape);
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.program.size(); ++i)
            pokeMemory(static_cast<Address>(0x300 + i), c.program[i]);
        pokeMemory(0x30, 0xFF);
        pokeMemory(0x31, 0xBF);
        pokeMemory(0x32, 0x00);
        pokeMemory(0x33, 0xC0);
        PC = 0x300;
        X = Y = c.index;
        flips.clear();
        trueCycles = 5000;
        cpuStep();
        ASSERT_EQ(flips.size(), c.accesses) << c.name;
        for (const Flip& flip : flips)
            EXPECT_EQ(flip.cycle, c.cycle) << c.name;
    }
}

TEST_F(AciTest, PluggingReadsTheUsersImageInRomFirst) {
    test::TempDir dir;
    EXPECT_EQ(plugAci(), 0) << "no image: no card";
    EXPECT_FALSE(aciPlugged());
    std::filesystem::create_directory(dir.file("rom"));
    test::writeFile(dir.file("rom/aci.rom"), std::vector<std::uint8_t>(256, 0xEA));
    ASSERT_EQ(plugAci(), 1);
    EXPECT_TRUE(aciPlugged());
    EXPECT_EQ(readByte(0xC155), 0xEA);
}

} // namespace
} // namespace tesk
