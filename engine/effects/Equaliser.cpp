/*
 * Glides five settings towards the block's snapshot, designs three filters from the glided values
 * and runs each channel through them in series, in place. prepare must come first: it sets the
 * rate and clears the flag that lets the next process call take its settings at once. The glide
 * moves once per call, so its fineness follows the block length.
 */
#include "engine/effects/Equaliser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#include "engine/effects/EqBand.h"

namespace tesk
{
void Equaliser::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;
    eqStages = {};
    eqSmoothed = {};
    eqInitialised = false;
}

void Equaliser::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // Recursive state decaying into silence must not pass through denormals, whatever the
    // calling thread's floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    const std::array<float, 5> target { fx.eqLowGain, fx.eqMidGain, fx.eqMidFreq, fx.eqHighGain, fx.eqTilt };

    if (! eqInitialised)
    {
        eqSmoothed = target;
        eqInitialised = true;
    }

    // The step grows with count, so the glide takes the same time at any block length: 480 samples
    // at 48 kHz are 10 ms, and 1 - exp (-0.01 / 0.06) covers about 15 % of the way.
    const auto k = static_cast<float> (1.0 - std::exp (-static_cast<double> (count) / (kGlideSeconds * rate)));
    for (size_t i = 0; i < eqSmoothed.size(); ++i)
    {
        auto& s = eqSmoothed[i];
        s += k * (target[i] - s);
        // Arrived is arrived: an endless approach would end in denormals.
        if (std::abs (target[i] - s) < 1.0e-6f)
            s = target[i];
    }

    const auto [low, mid, midFreq, high, tilt] = eqSmoothed;
    // A tilt of 1 takes 3 dB off this shelf and adds 3 dB to the high one.
    Biquad::setCoefficients (eqStages[0], makeEqBand (eqLowShelf, kLowShelfHz, low - kTiltDb * tilt, kShelfQ, rate));
    Biquad::setCoefficients (eqStages[1], makeEqBand (eqPeak, midFreq, mid, kMidQ, rate));
    Biquad::setCoefficients (eqStages[2], makeEqBand (eqHighShelf, kHighShelfHz, high + kTiltDb * tilt, kShelfQ, rate));

    float* channels[] { left, right };
    for (size_t c = 0; c < 2; ++c)
    {
        auto& s0 = eqStages[0][c];
        auto& s1 = eqStages[1][c];
        auto& s2 = eqStages[2][c];
        auto* x = channels[c];

        for (int i = 0; i < count; ++i)
            x[i] = s2.process (s1.process (s0.process (x[i])));

        s0.snapToZero();
        s1.snapToZero();
        s2.snapToZero();
    }
}
} // namespace tesk
