/*
 * Turns blocks of samples into the times at which a two-level signal flips, running each sample
 * through the high-pass, the envelope and the threshold test; the filter state and position carry
 * over between calls, so blocks must arrive in order.
 */
#include "media/tape_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tesk {

LevelDetector::LevelDetector(int sampleRate)
    : blockerPole(1.0 - 2.0 * std::numbers::pi * dcCutoffHz / sampleRate),
      envelopeDecay(std::exp(-1000.0 / (envelopeMs * sampleRate))) {}

void LevelDetector::addSamples(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++position) {
        // A NaN or infinity would otherwise stay in previousOut and spoil every later output.
        const double in = std::isfinite(samples[i]) ? samples[i] : 0.0;
        if (first) { // no step at the start: the blocker begins settled on the first sample
            previousIn = in;
            first = false;
        }
        const double out = in - previousIn + blockerPole * previousOut;
        envelope = std::max(std::fabs(out), envelope * envelopeDecay);
        const double threshold = std::max(hysteresisShare * envelope, levelFloor);
        const bool rising = !level && out > threshold;
        const bool falling = level && out < -threshold;
        if (rising || falling) {
            const double target = rising ? threshold : -threshold;
            // With previousOut 0, out 0.4 and envelope 0.4 the target is 0.1, so the fraction is
            // 0.25 and sample 10 gives time 9.25. The clamp matters because the threshold itself
            // moves between samples.
            double fraction = 1.0;
            if (position > 0 && out != previousOut)
                fraction = std::clamp((target - previousOut) / (out - previousOut), 0.0, 1.0);
            const double time =
                position == 0 ? 0.0 : static_cast<double>(position) - 1.0 + fraction;
            changes.push_back(changes.empty() ? time : std::max(time, changes.back()));
            level = rising;
        }
        previousIn = in;
        previousOut = out;
    }
}

} // namespace tesk
