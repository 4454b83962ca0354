// From sound to levels: the level detector that turns a recording into the tape input the
// cassette card's comparator sees, as a list of level changes.
//
// The samples (one channel; the deck mixes a stereo file down first) go through a DC blocker (a
// one-pole high-pass at dcCutoffHz), so an offset does not hold the level on one side; then an
// envelope follower (peaks decaying over envelopeMs) sets the hysteresis at hysteresisShare of
// the recent peak, never below levelFloor, so quiet tapes still switch and noise well under the
// signal does not. The level goes high above +threshold, low below -threshold, and stays as it
// is in between (so a sample exactly on zero never moves it). Each change is timed where the
// signal crosses the threshold, interpolated between its two samples.
//
// It knows nothing of files or the card: feed samples with addSamples in any block sizes, and
// read the changes in samples from the start.
#pragma once

#include <cstddef>
#include <vector>

namespace tesk {

inline constexpr double dcCutoffHz = 20.0;
inline constexpr double envelopeMs = 20.0;
inline constexpr double hysteresisShare = 0.25;
inline constexpr double levelFloor = 0.003; // about -50 dB of full scale

struct LevelDetector {
    explicit LevelDetector(int sampleRate);
    void addSamples(const float* samples, std::size_t count);

    std::vector<double> changes; // times of the level changes, in samples, ascending
    bool level = false;          // the level after the last sample; it starts low

  private:
    double blockerPole;
    double envelopeDecay;
    double previousIn = 0.0;
    double previousOut = 0.0;
    double envelope = 0.0;
    std::size_t position = 0;
    bool first = true;
};

} // namespace tesk
