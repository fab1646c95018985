/*
 * Shifts pitch by writing each sample to a ring and reading it back at steadily drifting delays,
 * four windowed reads to a voice. prepare sizes the ring and must come first. setVoices leaves the
 * phases alone, so ratios can change while sound is running.
 */
#include "engine/effects/GrainShifter.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr float kTwoPi = 6.2831853f;
} // namespace

void GrainShifter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    grainLength = static_cast<float> (0.08 * sampleRate);
    ring.prepare (static_cast<int> (0.08 * sampleRate) + 8);
    ratios = { 2.0f, 2.0f };
    voices = 1;
    reset();
}

void GrainShifter::setVoices (float ratio0, float ratio1, int count) noexcept
{
    ratios = { ratio0, ratio1 };
    voices = std::clamp (count, 0, kMaxVoices);
}

float GrainShifter::process (float x) noexcept
{
    ring.write (x);
    if (voices <= 0)
        return 0.0f;

    // Four Hann windows a quarter apart sum to 2, so a half brings each voice to unit level before
    // the voices are averaged.
    const auto weight = 0.5f / static_cast<float> (voices);
    float out = 0.0f;
    for (int v = 0; v < voices; ++v)
    {
        // Ratio 2 at 48 kHz gives -1/3840: the delay shrinks by nearly one sample per sample, so
        // the read runs at about double speed. The phase wraps where the window is zero, which
        // hides the jump in delay.
        const auto increment = (1.0f - ratios[static_cast<size_t> (v)]) / grainLength;
        float sum = 0.0f;
        for (auto& phase : phases[static_cast<size_t> (v)])
        {
            phase += increment;
            phase -= std::floor (phase);
            const auto delay = std::max (1.0f, (grainLength - 6.0f) * phase + 2.0f);
            sum += ring.readCubic (delay) * (0.5f - 0.5f * std::cos (kTwoPi * phase));
        }
        out += sum * weight;
    }
    return out;
}

void GrainShifter::reset() noexcept
{
    ring.clear();
    for (auto& voice : phases)
        voice = { 0.0f, 0.25f, 0.5f, 0.75f };
}
} // namespace tesk
