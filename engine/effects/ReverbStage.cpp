#include "engine/effects/ReverbStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#include "engine/effects/Chorus.h"

namespace tesk
{
namespace
{
// A non-finite sample would stay in the reflections' all-pass for ever, which no reverb reset
// reaches; it is kept out of the wet path altogether.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void ReverbStage::prepare (double sampleRate, int maxBlock)
{
    (void) maxBlock;
    rate = sampleRate;
    for (auto& ring : reverbPreDelay)
        ring.prepare (modulatedLineLength (0.25, sampleRate));
    earlyReflections.prepare (sampleRate);
    reverb.allocate (sampleRate, ReverbRoom::hall());
}

ReverbSettings ReverbStage::settingsFor (const FxSnapshot& fx) noexcept
{
    const auto decay = fx.revDecay, damp = fx.revDamp;
    ReverbSettings s;
    s.rt = { 0.85f * decay, decay, decay, decay * (1.0f - 0.35f * damp), decay * (1.0f - 0.65f * damp), decay * (1.0f - 0.85f * damp) };
    s.sizeScale = 0.5f + 1.5f * fx.revSize;
    s.diffusion = 0.8f;
    s.modRateScale = 1.0f;
    s.modDepthScale = 1.0f;
    s.lineTilt = 0.5f;
    s.shimmerOn = fx.revShimmer > 0.001f;
    s.shimmer = fx.revShimmer;
    s.shimmerFeedback = 0.55f * fx.revShimmer;
    s.legacy = fx.legacyReverb;
    // "Detune" is two close voices now; the legacy reverb mapped it to an octave and a twelfth.
    const auto interval = std::clamp (fx.revShimmerInt, 0, 2);
    s.shimmerMode = interval == 2 ? (s.legacy ? 2 : 4) : interval;
    return s;
}

int ReverbStage::preDelaySamples (float ms) const noexcept
{
    const auto p = static_cast<int> (rate * static_cast<double> (ms) * 0.001);
    return p < 4 ? 4 : std::min (p, static_cast<int> (0.24 * rate));
}

void ReverbStage::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    reverb.updateParameters (settingsFor (fx), count);

    auto& ringL = reverbPreDelay[0];
    auto& ringR = reverbPreDelay[1];
    const auto p = std::min (preDelaySamples (fx.revPreDelay), ringL.size - 6);
    const auto width = fx.revWidth, mix = fx.revMix;

    for (int i = 0; i < count; ++i)
    {
        ringL.write (finiteOrZero (left[i]));
        ringR.write (finiteOrZero (right[i]));
        const auto pL = ringL.at (ringL.writeIndex - p);
        const auto pR = ringR.at (ringR.writeIndex - p);

        float eL, eR;
        earlyReflections.process (pL, pR, eL, eR);

        float rL, rR;
        reverb.process (0.6f * pL + 0.4f * eL, 0.6f * pR + 0.4f * eR, rL, rR);

        const auto l = 0.35f * eL + rL, r = 0.35f * eR + rR;
        const auto mid = 0.5f * (l + r), side = 0.5f * (l - r) * width;
        left[i] += (mid + side - left[i]) * mix;
        right[i] += (mid - side - right[i]) * mix;
    }
}
} // namespace tesk
