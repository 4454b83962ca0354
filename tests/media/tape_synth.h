// A tape synthesiser for the tests: writes an Apple 1 cassette recording from the format's own
// timing, as a recorder would have taken it from the card, into a real sound file through
// libsndfile. It shares nothing with the cassette ROM or the deck: a 1 is one full cycle of
// 1000 Hz, a 0 one full cycle of 2000 Hz, a block is a header of 1000 Hz, one 2000 Hz cycle of
// sync and the bytes most significant bit first; after the last bit comes one 1000 Hz cycle and
// a tenth of a second of silence. Every cycle is a sine that starts at phase 0.
//
// The options spoil the recording in the ways a real one is spoiled: the speed (a factor on
// every frequency), the level, a DC offset, inverted polarity, white noise at an SNR, stereo
// with the signal in both channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::test {

struct TapeRecipe {
    int sampleRate = 44100;
    int format = 0; // a libsndfile format; 0: WAV, 16-bit
    int channels = 1;
    double headerSeconds = 4.0;
    double speed = 1.0;    // 1.05 plays 5 % fast
    double levelDb = -1.0; // peak of the sine against full scale
    double dcOffset = 0.0; // in full scale
    bool inverted = false;
    double snrDb = 0.0; // 0: no noise; else white noise at this signal-to-noise ratio
    std::uint32_t noiseSeed = 1;
};

// Writes the blocks (each one range's bytes, with a header of its own) to path; false when
// libsndfile could not write it.
bool writeTape(const std::string& path, const std::vector<std::vector<std::uint8_t>>& blocks,
               const TapeRecipe& recipe = {});

// The samples the recipe makes, before they are stored, for measuring.
std::vector<double> synthesise(const std::vector<std::vector<std::uint8_t>>& blocks,
                               const TapeRecipe& recipe);

} // namespace tesk::test
