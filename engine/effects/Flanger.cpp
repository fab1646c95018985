#include "engine/effects/Flanger.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#include "engine/oscillators/Unison.h"

#include "engine/effects/Biquad.h"
#include "engine/effects/Chorus.h"

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The feedback recirculates for ever in silence; below this it is silence.
float snapped (float v) noexcept
{
    return std::abs (v) < Biquad::kSnap ? 0.0f : v;
}
} // namespace

void Flanger::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;
    for (auto& line : flangerLine)
        line.prepare (modulatedLineLength (kLineSeconds, sampleRate));
    flangerPhase = 0.0;
}

void Flanger::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // Recursive state decaying into silence must not pass through denormals, whatever the
    // calling thread's floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    const auto increment = static_cast<double> (fx.flgRate) / rate;
    const auto msToSamples = 0.001 * rate;
    const auto sweep = kSweepMs * static_cast<double> (fx.flgDepth);
    const auto feedback = fx.flgFeedback;
    const auto wet = kWetLevel * fx.flgMix;
    auto& lineLeft = flangerLine[0];
    auto& lineRight = flangerLine[1];
    auto phase = flangerPhase;

    for (int i = 0; i < count; ++i)
    {
        phase = advancePhase (phase, increment);
        const auto d = (kMinMs + sweep * (0.5 + 0.5 * std::sin (kTwoPi * phase))) * msToSamples;

        // Read before the write, so delay d is the input of d samples ago.
        alignas (16) float reads[4];
        _mm_store_ps (reads, _mm_cvtpd_ps (readLagrangeTwo (lineLeft, lineRight, _mm_setr_pd (d, kRightStretch * d))));
        const auto rL = reads[0], rR = reads[1];
        lineLeft.write (snapped (left[i] + feedback * rL));
        lineRight.write (snapped (right[i] + feedback * rR));

        left[i] += rL * wet;
        right[i] += rR * wet;
    }

    flangerPhase = phase;
}
} // namespace tesk
