// Saving: the cassette ROM's write command recorded by the deck into a WAV file, headless. The
// file is checked twice: decoded by a reader written here from the format's timing (full cycles
// cut at 750 us, the header 1000 Hz, the sync one 2000 Hz cycle), and read back by the ROM's own
// read command into another address, byte for byte.
#include "frontends/headless/run.h"
#include "headless_runs.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "start_up_state.h"
#include "test_files.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

HeadlessResult runHeadless(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--idle", "3000000", "--max-cycles", "900000000"};
    all.insert(all.end(), args.begin(), args.end());
    return runHeadlessMachine(test::headlessOptions(all), nullptr);
}

struct Recording {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<short> samples;
};

Recording readRecording(const std::string& path) {
    Recording r;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.format = info.format;
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(file, r.samples.data(), static_cast<sf_count_t>(r.samples.size()));
    sf_close(file);
    return r;
}

// The half-cycles of a square wave, in seconds: the time between two changes of its sign.
std::vector<double> halfCycles(const Recording& r) {
    std::vector<double> changes;
    for (std::size_t i = 1; i < r.samples.size(); ++i)
        if ((r.samples[i - 1] < 0) != (r.samples[i] < 0)) changes.push_back(static_cast<double>(i));
    std::vector<double> halves;
    for (std::size_t i = 1; i < changes.size(); ++i)
        halves.push_back((changes[i] - changes[i - 1]) / r.rate);
    return halves;
}

struct Block {
    std::size_t headerCycles = 0;
    double headerHz = 0;
    std::vector<double> bitCycles; // each data bit's full cycle
    std::vector<std::uint8_t> bytes;
};

// The format's reader: the header's half-cycles are longer than 375 us; the first shorter one
// begins the sync, a single 2000 Hz cycle; then each bit is a full cycle, a 1 from 750 us up.
// Bits are read until the halves run out or another header (200 long halves in a row at a
// byte's start, which random data does not hold) begins.
std::vector<Block> decode(const std::vector<double>& halves) {
    std::vector<Block> blocks;
    std::size_t i = 0;
    while (i < halves.size()) {
        Block block;
        const std::size_t first = i;
        double time = 0;
        while (i < halves.size() && halves[i] >= 375e-6)
            time += halves[i++];
        if (i - first < 100) break; // no header
        block.headerCycles = (i - first) / 2;
        block.headerHz = (i - first - 1) / (2 * (time - halves[first]));
        i += 2; // the sync
        std::uint8_t byte = 0;
        for (; i + 1 < halves.size(); i += 2) {
            const double cycle = halves[i] + halves[i + 1];
            if (block.bitCycles.size() % 8 == 0) { // at a byte's start: is it another header?
                std::size_t run = i;
                while (run < halves.size() && halves[run] >= 375e-6 && run - i < 200)
                    ++run;
                if (run - i >= 200 || run == halves.size()) break;
            }
            block.bitCycles.push_back(cycle);
            byte = static_cast<std::uint8_t>(byte << 1 | (cycle >= 750e-6 ? 1 : 0));
            if (block.bitCycles.size() % 8 == 0) block.bytes.push_back(byte);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

class TapeSave : public testing::Test {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::copyRoms(dir.path());
        std::mt19937 random(4096);
        data.resize(4096);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        test::writeFile(dir.file("data.bin"), data);
    }
    std::vector<std::uint8_t> memoryAt(Address start) const {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < data.size(); ++i)
            bytes.push_back(peekMemory(static_cast<Address>(start + i)));
        return bytes;
    }
    test::TempDir dir;
    std::vector<std::uint8_t> data;
};

TEST_F(TapeSave, FourKilobytesWrittenByTheRomReadBackByteForByte) {
    test::writeFile(dir.file("save.txt"), std::string("C100R\n0300.12FFW\n"));
    const std::string wav = dir.file("saved.wav");
    HeadlessResult saved = runHeadless(
        {"--load", dir.file("data.bin") + "@300", "--type", dir.file("save.txt"), "--record", wav});
    ASSERT_EQ(saved.stop, HeadlessStop::idle);
    EXPECT_FALSE(tapeRecording()) << "the run's end closes the recording";

    const Recording r = readRecording(wav);
    EXPECT_EQ(r.rate, 44100);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<Block> blocks = decode(halfCycles(r));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_GE(blocks[0].headerCycles, 9500u) << "about ten seconds of header";
    EXPECT_NEAR(blocks[0].headerHz, 1000.0, 10.0);
    ASSERT_GE(blocks[0].bytes.size(), data.size());
    EXPECT_EQ(std::vector<std::uint8_t>(blocks[0].bytes.begin(), blocks[0].bytes.begin() + 4096),
              data);

    test::restoreStartUpState();
    test::writeFile(dir.file("load.txt"), std::string("C100R\n2000.2FFFR\n"));
    const HeadlessResult loaded = runHeadless({"--tape", wav, "--type", dir.file("load.txt")});
    EXPECT_EQ(loaded.stop, HeadlessStop::idle);
    EXPECT_EQ(memoryAt(0x2000), data);
}

TEST_F(TapeSave, EveryBitIsOneFullCycleOfItsFrequency) {
    // Two ranges on one line: two blocks, each with its header, its bits timed alike.
    test::writeFile(dir.file("save.txt"), std::string("C100R\n300.33FW 400.43FW\n"));
    const std::string wav = dir.file("saved.wav");
    runHeadless(
        {"--load", dir.file("data.bin") + "@300", "--type", dir.file("save.txt"), "--record", wav});
    const std::vector<Block> blocks = decode(halfCycles(readRecording(wav)));
    ASSERT_EQ(blocks.size(), 2u);
    std::vector<double> ones, zeros;
    for (std::size_t b = 0; b < 2; ++b) {
        const std::size_t from = b == 0 ? 0 : 0x100; // 0x300 and 0x400 in data loaded at 0x300
        ASSERT_GE(blocks[b].bytes.size(), 64u);
        EXPECT_EQ(std::vector<std::uint8_t>(blocks[b].bytes.begin(), blocks[b].bytes.begin() + 64),
                  std::vector<std::uint8_t>(data.begin() + from, data.begin() + from + 64));
        for (double c : blocks[b].bitCycles)
            (c >= 750e-6 ? ones : zeros).push_back(c);
    }
    // An edge lands on a whole sample at 44.1 kHz, so each measured cycle is within about a
    // sample of its length; the first bit after the sync comes a few cycles early.
    const double sample = 1.0 / 44100;
    for (double c : ones)
        ASSERT_NEAR(c, 1000e-6, 1.5 * sample + 30e-6);
    for (double c : zeros)
        ASSERT_NEAR(c, 500e-6, 1.5 * sample + 30e-6);
    EXPECT_GT(zeros.size(), 500u);
}

} // namespace
} // namespace tesk
