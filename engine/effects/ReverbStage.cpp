/*
 * Runs the stereo reverb effect in place on the caller's buffers. Each call maps the patch to
 * reverb settings once, then works in runs of up to 64 samples: input goes through the pre-delay
 * rings, into the early reflections, and a blend of both feeds the reverb. Reflections and reverb
 * form the wet signal, which is scaled for width and mixed over the dry samples still in the
 * buffers. The rings must be prepared before the first call.
 */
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
    // Sized from 0.25 s, a little above the 0.24 s cap in preDelaySamples.
    for (auto& ring : reverbPreDelay)
        ring.prepare (modulatedLineLength (0.25, sampleRate));
    earlyReflections.prepare (sampleRate);
    reverb.allocate (sampleRate, ReverbRoom::hall());
}

ReverbSettings ReverbStage::settingsFor (const FxSnapshot& fx) noexcept
{
    const auto decay = fx.revDecay, damp = fx.revDamp;
    ReverbSettings s;
    // Decay times from the lowest band to the highest; damping shortens the top three
    // progressively. A decay of 2 s at full damping gives 1.7, 2, 2, 1.3, 0.7 and 0.3 s.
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
    // Reads s.legacy, so that has to be set first. Intervals 0 and 1 pass through unchanged.
    s.shimmerMode = interval == 2 ? (s.legacy ? 2 : 4) : interval;
    return s;
}

int ReverbStage::preDelaySamples (float ms) const noexcept
{
    // Truncates to whole samples: 20 ms at 48000 Hz is 960. Zero and negative times end up at the
    // minimum of 4.
    const auto p = static_cast<int> (rate * static_cast<double> (ms) * 0.001);
    return p < 4 ? 4 : std::min (p, static_cast<int> (0.24 * rate));
}

void ReverbStage::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    reverb.updateParameters (settingsFor (fx), count);

    auto& ringL = reverbPreDelay[0];
    auto& ringR = reverbPreDelay[1];
    // A second cap, by the ring itself, keeps the read from wrapping round onto newer samples.
    const auto p = std::min (preDelaySamples (fx.revPreDelay), ringL.size - 6);
    const auto width = fx.revWidth, mix = fx.revMix;

    // In runs: the reflections and the reverb's input for a run first, then the reverb over it.
    constexpr int kRun = 64;
    for (int start = 0; start < count; start += kRun)
    {
        const auto n = std::min (kRun, count - start);
        float* const l = left + start;
        float* const r = right + start;
        std::array<float, kRun> pL, pR, eL, eR, inL, inR, rL, rR;
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            ringL.write (finiteOrZero (l[i]));
            ringR.write (finiteOrZero (r[i]));
            // The write has already moved writeIndex on, so this reads the input of p - 1 samples
            // ago.
            pL[k] = ringL.at (ringL.writeIndex - p);
            pR[k] = ringR.at (ringR.writeIndex - p);
        }

        earlyReflections.process (pL.data(), pR.data(), eL.data(), eR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            inL[k] = 0.6f * pL[k] + 0.4f * eL[k];
            inR[k] = 0.6f * pR[k] + 0.4f * eR[k];
        }

        reverb.process (inL.data(), inR.data(), rL.data(), rR.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t> (i);
            const auto wetL = 0.35f * eL[k] + rL[k], wetR = 0.35f * eR[k] + rR[k];
            // Width scales only the difference between the channels: 0 gives a mono wet signal, 1
            // leaves it as it was.
            const auto mid = 0.5f * (wetL + wetR), side = 0.5f * (wetL - wetR) * width;
            // The buffer still holds the dry sample here, so mix moves it from fully dry at 0 to
            // fully wet at 1.
            l[i] += (mid + side - l[i]) * mix;
            r[i] += (mid - side - r[i]) * mix;
        }
    }
}
} // namespace tesk
