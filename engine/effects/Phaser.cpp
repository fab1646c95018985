/*
 * Sweeps a chain of all-passes with a sine and mixes the chain's output with the input. Both
 * channels use the same coefficient for each sample, so their notches move together, while each
 * keeps its own filter state and feedback. Phase and state carry over from block to block until
 * prepare clears them.
 */
#include "engine/effects/Phaser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#include "engine/oscillators/Unison.h"

#include "engine/effects/Biquad.h"
#include "engine/effects/Chorus.h"

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

void snap (float& v) noexcept
{
    if (std::abs (v) < Biquad::kSnap)
        v = 0.0f;
}
} // namespace

void Phaser::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;
    phaserPhase = 0.0;
    phaserState = {};
    phaserLast = {};
}

void Phaser::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // Recursive state decaying into silence must not pass through denormals, whatever the
    // calling thread's floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    const auto stages = static_cast<size_t> (std::clamp (fx.phsStages, 2, kMaxStages));
    const auto increment = static_cast<double> (fx.phsRate) / rate;
    const auto octaves = kSweepOctaves * static_cast<double> (fx.phsDepth);
    const auto feedback = fx.phsFeedback;
    const auto wet = 0.5f * fx.phsMix;
    float* channels[] { left, right };
    auto phase = phaserPhase;

    for (int i = 0; i < count; ++i)
    {
        phase = advancePhase (phase, increment);
        // The sine moves the exponent, so the sweep is even in octaves: at depth 1 it runs from
        // 300 Hz to 300 * 2^3.5, about 3394 Hz.
        const auto fc = kLowestHz * std::exp2 (octaves * (0.5 + 0.5 * std::sin (kTwoPi * phase)));
        // The tangent has its pole at half the sample rate, so the corner is held just below it.
        const auto t = std::tan (kPi * std::min (fc, 0.49 * rate) / rate);
        const auto c = static_cast<float> ((t - 1.0) / (t + 1.0));

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& state = phaserState[ch];
            const auto in = channels[ch][i];
            auto x = in + feedback * phaserLast[ch];
            for (size_t k = 0; k < stages; ++k)
            {
                // A first-order all-pass with a single state: y = c * x + x1 - c * y1, where x1
                // and y1 are the previous input and output. The state must be updated from y
                // before x is overwritten for the next stage.
                const auto y = c * x + state[k];
                state[k] = x - c * y;
                x = y;
            }
            phaserLast[ch] = x;
            channels[ch][i] = in + (x - in) * wet;
        }
    }

    phaserPhase = phase;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Covers all eight states, including those beyond the current stage count, which the loop
        // above leaves untouched.
        for (auto& s : phaserState[ch])
            snap (s);
        snap (phaserLast[ch]);
    }
}
} // namespace tesk
