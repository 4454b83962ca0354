// Whole loads: tapes from the synthesiser, played through the deck into the cassette card, read
// by the cassette ROM in the headless machine with the monitor, byte for byte. The table holds
// the spoilt recordings the ROM must still read, and a few it must not.
#include "frontends/headless/run.h"
#include "headless_runs.h"
#include "machine/memory.h"
#include "media/tape_deck.h"
#include "start_up_state.h"
#include "tape_synth.h"
#include "test_files.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tesk {
namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Runs the headless machine on a tape with the typed commands; the idle stop ends it once the
// monitor (or the ROM, waiting on a tape that has ended) waits, the cycle cap if nothing does.
HeadlessResult runWithTape(const test::TempDir& dir, const std::string& tape,
                           const std::string& typed, std::vector<std::string> extra = {}) {
    test::writeFile(dir.file("typed.txt"), typed);
    std::vector<std::string> args{"--tape", tape,      "--type",       dir.file("typed.txt"),
                                  "--idle", "3000000", "--max-cycles", "400000000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runHeadlessMachine(test::headlessOptions(args), nullptr);
}

std::vector<std::uint8_t> memoryAt(Address start, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(peekMemory(static_cast<Address>(start + i)));
    return bytes;
}

struct LoadCase {
    const char* name;
    test::TapeRecipe recipe;
    bool loads; // false: the bytes read are not the bytes on the tape
};

test::TapeRecipe at(int rate, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    test::TapeRecipe r;
    r.sampleRate = rate;
    r.format = format;
    return r;
}
test::TapeRecipe with(test::TapeRecipe r, void (*change)(test::TapeRecipe&)) {
    change(r);
    return r;
}

const LoadCase loadCases[] = {
    {"8kHz_8bit", at(8000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8), true},
    {"8kHz_16bit", at(8000), true},
    {"11kHz", at(11025), true},
    {"22kHz", at(22050), true},
    {"44kHz", at(44100), true},
    {"48kHz", at(48000), true},
    {"96kHz", at(96000), true},
    {"44kHz_8bit", at(44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8), true},
    {"stereo", with(at(44100), [](test::TapeRecipe& r) { r.channels = 2; }), true},
    {"inverted", with(at(44100), [](test::TapeRecipe& r) { r.inverted = true; }), true},
    {"slow5", with(at(44100), [](test::TapeRecipe& r) { r.speed = 0.95; }), true},
    {"fast5", with(at(44100), [](test::TapeRecipe& r) { r.speed = 1.05; }), true},
    {"slow5_8kHz", with(at(8000), [](test::TapeRecipe& r) { r.speed = 0.95; }), true},
    {"fast5_8kHz", with(at(8000), [](test::TapeRecipe& r) { r.speed = 1.05; }), true},
    {"minus20dB", with(at(44100), [](test::TapeRecipe& r) { r.levelDb = -20; }), true},
    {"minus20dB_8bit",
     with(at(22050, SF_FORMAT_WAV | SF_FORMAT_PCM_U8),
          [](test::TapeRecipe& r) { r.levelDb = -20; }),
     true},
    {"dcOffset",
     with(at(44100),
          [](test::TapeRecipe& r) {
              r.levelDb = -8;
              r.dcOffset = 0.4;
          }),
     true},
    {"noise20dB", with(at(44100), [](test::TapeRecipe& r) { r.snrDb = 20; }), true},
    // Beyond what the format allows: a 1 played half as fast again reads as a 0, and noise as
    // strong as the signal breaks the cycles up.
    {"fast50_misreads", with(at(44100), [](test::TapeRecipe& r) { r.speed = 1.5; }), false},
    {"noise0dB_misreads", with(at(44100), [](test::TapeRecipe& r) { r.snrDb = 1; }), false},
};

class TapeLoad : public testing::TestWithParam<LoadCase> {
  protected:
    void SetUp() override {
        test::restoreStartUpState();
        test::copyRoms(dir.path());
    }
    test::TempDir dir;
};

TEST_P(TapeLoad, ReadsTheBytesOnTheTapeOrFailsAsTheTableSays) {
    const LoadCase& c = GetParam();
    const auto data = randomBytes(256, 19);
    const std::string tape = dir.file("tape.wav");
    ASSERT_TRUE(test::writeTape(tape, {data}, c.recipe));
    const HeadlessResult result = runWithTape(dir, tape, "C100R\n0300.03FFR\n");
    EXPECT_EQ(result.stop, HeadlessStop::idle);
    if (c.loads)
        EXPECT_EQ(memoryAt(0x0300, data.size()), data);
    else
        EXPECT_NE(memoryAt(0x0300, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TapeLoad, testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk
