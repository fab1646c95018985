#pragma once

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace tesk
{
// A zero-delay-feedback state-variable section that morphs from low-pass over band-pass to
// high-pass. One record runs one section or two identical ones in series ("24 dB").
struct Svf
{
    static constexpr float kMinCutoff = 20.0f;
    static constexpr float kMaxCutoffRatio = 0.49f; // of the sample rate

    float g = 0.0f;
    float k = 2.0f;
    float a1 = 1.0f;
    float ga1 = 0.0f;
    float twoG = 0.0f;
    float morph = 0.0f;
    bool secondStage = false;
    float stage1State1 = 0.0f, stage1State2 = 0.0f;
    float stage2State1 = 0.0f, stage2State2 = 0.0f;

    // The morph as weights of the three responses, so the per-sample path never branches on it.
    float lowWeight = 1.0f, bandWeight = 0.0f, highWeight = 0.0f;

    // Resonance 0 gives k = 2 (no peak), 1 gives k of about 0.051.
    static float dampingFor (float resonance) noexcept
    {
        return 1.0f / (0.5f * std::exp2 (5.3f * resonance));
    }

    static float gainFor (float cutoff, double sampleRate) noexcept
    {
        const auto sr = static_cast<float> (sampleRate);
        const auto fc = std::clamp (cutoff, kMinCutoff, kMaxCutoffRatio * sr);
        return std::tan (juce::MathConstants<float>::pi * fc / sr);
    }

    void setCoefficients (float cutoff, float resonance, double sampleRate) noexcept
    {
        setGainAndDamping (gainFor (cutoff, sampleRate), dampingFor (resonance));
    }

    void setGainAndDamping (float newG, float newK) noexcept
    {
        g = newG;
        k = newK;
        a1 = 1.0f / ((g + k) * g + 1.0f);
        ga1 = g * a1;
        twoG = 2.0f * g;
    }

    void setMorph (float newMorph) noexcept
    {
        morph = std::clamp (newMorph, 0.0f, 1.0f);

        if (morph <= 0.5f)
        {
            lowWeight = 1.0f - 2.0f * morph;
            bandWeight = 2.0f * morph;
            highWeight = 0.0f;
        }
        else
        {
            const auto toHigh = 2.0f * (morph - 0.5f);
            lowWeight = 0.0f;
            bandWeight = 1.0f - toHigh;
            highWeight = toHigh;
        }
    }

    // One section with the caller's two states (the noise source keeps its own).
    float processMorph (float x, float& s1, float& s2) const noexcept
    {
        // The states' own recursion kept short (s2 + 2g band is 2 low - s2), since it, not the
        // arithmetic, sets the pace.
        const auto band = ga1 * (x - s2) + a1 * s1;
        const auto low = s2 + g * band;
        s1 = 2.0f * band - s1;
        s2 = s2 + twoG * band;
        const auto high = x - k * band - low;
        return lowWeight * low + bandWeight * band + highWeight * high;
    }

    float processOne (float x) noexcept { return processMorph (x, stage1State1, stage1State2); }

    float processTwo (float x) noexcept
    {
        return processMorph (processMorph (x, stage1State1, stage1State2), stage2State1, stage2State2);
    }

    float process (float x) noexcept { return secondStage ? processTwo (x) : processOne (x); }

    void clear() noexcept { stage1State1 = stage1State2 = stage2State1 = stage2State2 = 0.0f; }
};
} // namespace tesk
