#pragma once

#include <cstdint>

#include "engine/oscillators/OscillatorSettings.h"
#include "engine/Random.h"
#include "engine/filters/Svf.h"

namespace tesk
{
// Coloured white noise through an optional 12 dB state-variable filter.
struct NoiseOscillator
{
    static constexpr float kSilentLevel = 0.0001f; // at or below it a sub-block renders nothing

    std::uint64_t state = 0;
    float previousWhite = 0.0f;
    float lowPassed = 0.0f;
    Svf filter;
    float filterState1 = 0.0f, filterState2 = 0.0f;

    void clearRunningState() noexcept
    {
        previousWhite = lowPassed = filterState1 = filterState2 = 0.0f;
    }

    // Both colour laws as one blend: toward 3 lp (darker) below 0, toward the difference above.
    static float darkWeight (float colour) noexcept { return colour < 0.0f ? -colour : 0.0f; }
    static float brightWeight (float colour) noexcept { return colour > 0.0f ? colour : 0.0f; }
    static float gainFor (float level) noexcept { return level * 0.5f; }

    // The filter for a sub-block of a filtered source.
    void setFilter (const NoiseSettings& settings, double sampleRate, double noteFrequency) noexcept
    {
        const auto cutoff = settings.keytrack ? static_cast<float> (8.0 * noteFrequency) : settings.filterFrequency;
        filter.setCoefficients (cutoff, 0.1f, sampleRate);
        filter.setMorph (settings.filterType == 2 ? 1.0f : (settings.filterType == 3 ? 0.5f : 0.0f));
        filter.secondStage = false;
    }

    void render (float* left, float* right, int count, double sampleRate, double noteFrequency,
                 const NoiseSettings& settings) noexcept
    {
        if (settings.level <= kSilentLevel)
            return;

        const bool filtered = settings.filterType != 0;

        if (filtered)
            setFilter (settings, sampleRate, noteFrequency);

        SplitMix64 stream (state);
        const float dark = darkWeight (settings.colour);
        const float bright = brightWeight (settings.colour);
        const float gain = gainFor (settings.level);
        auto lp = lowPassed;
        auto prev = previousWhite;
        // Local copies: the output stores could alias the members, which would put the filter's
        // states through memory on every sample.
        const Svf section = filter;
        auto s1 = filterState1;
        auto s2 = filterState2;

        for (int j = 0; j < count; ++j)
        {
            const float w = stream.nextNoise();
            lp += (w - lp) * 0.1f;
            float y = w + (3.0f * lp - w) * dark + ((w - prev) - w) * bright;
            prev = w;

            if (filtered)
                y = section.processMorph (y, s1, s2);

            left[j] += y * gain;
            right[j] += y * gain;
        }

        state = stream.state;
        lowPassed = lp;
        previousWhite = prev;
        filterState1 = s1;
        filterState2 = s2;
    }
};
} // namespace tesk
