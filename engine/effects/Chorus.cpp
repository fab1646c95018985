#include "engine/effects/Chorus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#include "engine/oscillators/Unison.h"

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
// The lines hold this many samples beyond their longest delay; RingDelay adds 4 of them itself.
constexpr int kLineMargin = 72 - 4;
} // namespace

int modulatedLineLength (double seconds, double sampleRate) noexcept
{
    return static_cast<int> (seconds * sampleRate) + kLineMargin;
}

void Chorus::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;
    for (auto& line : chorusLine)
        line.prepare (modulatedLineLength (kLineSeconds, sampleRate));
    chorusPhase = 0.0;
}

void Chorus::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // Recursive state decaying into silence must not pass through denormals, whatever the
    // calling thread's floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    const auto voices = std::clamp (fx.choVoices, 2, 4);
    const auto increment = static_cast<double> (fx.choRate) / rate;
    const auto msToSamples = 0.001 * rate;
    const auto swing = kSwingMs * static_cast<double> (fx.choDepth) * msToSamples;
    const auto spread = 1.0 / voices;
    const auto scale = static_cast<float> (spread);
    const auto mix = fx.choMix;
    auto& lineLeft = chorusLine[0];
    auto& lineRight = chorusLine[1];
    auto phase = chorusPhase;

    for (int i = 0; i < count; ++i)
    {
        lineLeft.write (left[i]);
        lineRight.write (right[i]);
        phase = advancePhase (phase, increment);

        // Left and right side by side: (wetLeft, wetRight).
        auto wet = _mm_setzero_pd();
        for (int j = 0; j < voices; ++j)
        {
            const auto base = (kBaseMs + kVoiceStepMs * j) * msToSamples;
            const auto m = std::sin (kTwoPi * (phase + j * spread)) * swing;
            // Written first, so each read lands one sample nearer than its delay.
            wet = _mm_add_pd (wet, readLagrangeTwo (lineLeft, lineRight, _mm_setr_pd (base + m, base - m)));
        }
        const auto wetLeft = _mm_cvtsd_f64 (wet), wetRight = _mm_cvtsd_f64 (_mm_unpackhi_pd (wet, wet));

        left[i] += (static_cast<float> (wetLeft) * scale - left[i]) * mix;
        right[i] += (static_cast<float> (wetRight) * scale - right[i]) * mix;
    }

    chorusPhase = phase;
}
} // namespace tesk
