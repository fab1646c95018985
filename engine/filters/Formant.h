/*
 * Shapes a sound into vowels with three parallel band-passes whose weighted outputs are summed.
 * setVowel places the bands, process runs one sample through them, and clear empties them;
 * setVowel must come before the first process so that the bands are tuned.
 */
#pragma once

#include <array>

#include "engine/filters/Svf.h"

namespace tesk
{
// Three band-passes at the formants of five vowels; the morph glides through the vowel rows and
// the cutoff shifts the whole set (1000 Hz leaves the table's frequencies as they are).
struct Formant
{
    static constexpr int kFormants = 3;
    static constexpr int kVowels = 5;
    static constexpr float kNeutralCutoff = 1000.0f;

    static constexpr float kVowelTable[kVowels][kFormants] {
        { 800.0f, 1150.0f, 2900.0f },
        { 400.0f, 1600.0f, 2700.0f },
        { 350.0f, 1700.0f, 2700.0f },
        { 450.0f, 800.0f, 2830.0f },
        { 325.0f, 700.0f, 2700.0f },
    };

    std::array<Svf, kFormants> bands {};

    void setVowel (float cutoff, float resonance, float morph, double sampleRate) noexcept
    {
        // A negative or NaN morph fails the comparison and gives the first vowel, which also keeps
        // NaN out of the integer cast below.
        const auto v = morph >= 0.0f ? static_cast<float> (kVowels - 1) * std::min (morph, 1.0f) : 0.0f;
        // Stopping at the second-last row keeps row + 1 inside the table. Morph 0.6 gives v = 2.4,
        // so row 2 and t = 0.4; morph 1 gives row 3 and t = 1, exactly the last vowel.
        const auto row = std::clamp (static_cast<int> (v), 0, kVowels - 2);
        const auto t = morph >= 0.0f ? v - static_cast<float> (row) : 0.0f;
        const auto shift = std::clamp (cutoff / kNeutralCutoff, 0.25f, 4.0f);
        const auto sr = static_cast<float> (sampleRate);
        const auto k = Svf::dampingFor (0.4f * resonance + 0.55f);

        for (int n = 0; n < kFormants; ++n)
        {
            const auto from = kVowelTable[row][n];
            const auto to = kVowelTable[row + 1][n];
            // At row 2 and t = 0.4 the first band lands at 350 + 100 * 0.4 = 390 Hz; a cutoff of
            // 2000 doubles that to 780.
            const auto f = std::clamp ((from + (to - from) * t) * shift, Svf::kMinCutoff, Svf::kMaxCutoffRatio * sr);
            auto& band = bands[static_cast<size_t> (n)];
            band.setGainAndDamping (std::tan (juce::MathConstants<float>::pi * f / sr), k);
            band.setMorph (0.5f);
            band.secondStage = false;
        }
    }

    float process (float x) noexcept
    {
        return (bands[0].processOne (x) + 0.7f * bands[1].processOne (x) + 0.4f * bands[2].processOne (x)) * 1.2f;
    }

    void clear() noexcept
    {
        for (auto& band : bands)
            band.clear();
    }
};
} // namespace tesk
