/*
 * Turns blocks of bytes into a cassette signal and writes it as a sound file. The bytes first
 * become a list of cycle frequencies, which is then sampled as sine waves; noise, inversion and DC
 * offset are applied to the finished samples in that order. Writing repeats the mono result on
 * each channel.
 */
#include "tape_synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tesk::test {
namespace {

constexpr double oneHz = 1000.0;
constexpr double zeroHz = 2000.0;

// The frequency of every full cycle on the tape, in order.
std::vector<double> cycles(const std::vector<std::vector<std::uint8_t>>& blocks, double header) {
    std::vector<double> list;
    for (const auto& block : blocks) {
        // Counted at nominal speed: a 4 s header is 4000 cycles, which a speed of 1.05 plays in
        // about 3.8 s.
        for (int i = 0; i < static_cast<int>(header * oneHz); ++i)
            list.push_back(oneHz);
        list.push_back(zeroHz);
        for (std::uint8_t byte : block)
            for (int bit = 7; bit >= 0; --bit)
                list.push_back((byte >> bit) & 1 ? oneHz : zeroHz);
        list.push_back(oneHz);
    }
    return list;
}

} // namespace

std::vector<double> synthesise(const std::vector<std::vector<std::uint8_t>>& blocks,
                               const TapeRecipe& recipe) {
    const double rate = recipe.sampleRate;
    const double peak = std::pow(10.0, recipe.levelDb / 20.0);
    std::vector<double> samples;
    double start = 0.0; // the current cycle's start, in seconds
    std::size_t n = 0;
    for (double hz : cycles(blocks, recipe.headerSeconds)) {
        const double length = 1.0 / (hz * recipe.speed);
        // n and start run on across cycles, so rounding never builds up: at 8000 Hz and speed 1.05
        // a 2000 Hz cycle spans 3.81 samples and gets three or four.
        for (; n / rate < start + length; ++n) {
            const double phase = (n / rate - start) / length;
            samples.push_back(peak * std::sin(2.0 * std::numbers::pi * phase));
        }
        start += length;
    }
    samples.resize(samples.size() + static_cast<std::size_t>(rate / 10), 0.0);
    // Zero means no noise, not noise as strong as the signal.
    if (recipe.snrDb != 0.0) {
        // A sine's RMS is peak / sqrt(2), so 20 dB at peak 1 gives a deviation of 0.0707.
        const double noise = peak / std::sqrt(2.0) / std::pow(10.0, recipe.snrDb / 20.0);
        std::mt19937 random(recipe.noiseSeed);
        std::normal_distribution<double> gauss(0.0, noise);
        for (double& s : samples)
            s += gauss(random);
    }
    for (double& s : samples)
        s = (recipe.inverted ? -s : s) + recipe.dcOffset;
    return samples;
}

bool writeTape(const std::string& path, const std::vector<std::vector<std::uint8_t>>& blocks,
               const TapeRecipe& recipe) {
    const std::vector<double> mono = synthesise(blocks, recipe);
    SF_INFO info{};
    info.samplerate = recipe.sampleRate;
    info.channels = recipe.channels;
    info.format = recipe.format ? recipe.format : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<double> frames;
    frames.reserve(mono.size() * static_cast<std::size_t>(recipe.channels));
    for (double s : mono)
        for (int c = 0; c < recipe.channels; ++c)
            frames.push_back(std::clamp(s, -1.0, 1.0));
    const auto count = static_cast<sf_count_t>(mono.size());
    const bool written = sf_writef_double(file, frames.data(), count) == count;
    // Closing comes first so that a short write still releases the file.
    return sf_close(file) == 0 && written;
}

} // namespace tesk::test
