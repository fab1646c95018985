#pragma once

#include <algorithm>
#include <cmath>

#include "engine/oscillators/OscillatorSettings.h"

namespace tesk
{
inline int unisonCount (const OscillatorSettings& settings) noexcept
{
    return std::clamp (settings.voices, 1, kMaxUnison);
}

// Voice 0 in the centre, odd voices up, even voices down; an even count leaves the last at +1.
inline float unisonPosition (int i, int n) noexcept
{
    if (n <= 1)
        return 0.0f;

    const int steps = (i + 1) / 2;
    const float sign = (i % 2 == 1) ? 1.0f : -1.0f;
    return std::clamp (static_cast<float> (steps) * sign / static_cast<float> (n / 2), -1.0f, 1.0f);
}

inline double unisonDetuneRatio (int i, const OscillatorSettings& settings) noexcept
{
    auto p = unisonPosition (i, unisonCount (settings));

    if (settings.curve == 1 || settings.curve == 2)
        p *= std::abs (p);

    auto cents = static_cast<double> (settings.detune * p);

    if (i % 3 == 1)
        cents += settings.stack == 1 ? 1200.0 : (settings.stack == 2 ? 700.0 : 0.0);

    return std::exp2 (cents / 1200.0);
}

// What one unison voice needs for a whole sub-block.
struct UnisonVoice
{
    float position = 0.0f; // unshaped
    double ratio = 1.0;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    double phaseOffset = 0.0;  // "Phase" spread, cycles
    float tableOffset = 0.0f;  // "Table" spread
    float formantDepth = 0.0f; // "Formant" spread

    static UnisonVoice make (int i, const OscillatorSettings& settings) noexcept
    {
        const int n = unisonCount (settings);
        UnisonVoice v;
        v.position = unisonPosition (i, n);
        v.ratio = unisonDetuneRatio (i, settings);

        const float gain = (i == 0 ? 1.0f : settings.blend) / std::sqrt (static_cast<float> (n));
        v.leftGain = v.rightGain = gain;
        const float amount = v.position * settings.spread;

        switch (settings.spreadMode)
        {
            case 0:
                if (amount > 0.0f)
                    v.leftGain *= 1.0f - amount;
                else if (amount < 0.0f)
                    v.rightGain *= 1.0f + amount;
                break;
            case 1: v.phaseOffset = 0.5 * static_cast<double> (amount); break;
            case 2: v.tableOffset = 0.5f * amount; break;
            case 3: v.formantDepth = 0.12f * amount; break;
            default: break;
        }

        v.leftGain *= settings.level;
        v.rightGain *= settings.level;
        return v;
    }
};

// frac (x) = x - floor (x), without the library call std::floor costs on baseline x86-64.
// The unison voices of one oscillator, kept from one sub-block to the next while the settings
// they come from hold: each costs an exp2 and a square root to make.
struct UnisonVoices
{
    // The voices for these settings, made again only where a setting they read has moved.
    const UnisonVoice* update (const OscillatorSettings& settings) noexcept
    {
        const Key now { unisonCount (settings), settings.detune, settings.curve, settings.spread, settings.blend,
                        settings.spreadMode, settings.stack, settings.level };

        if (! (now == key))
        {
            key = now;
            ++made;
            for (int i = 0; i < now.voices; ++i)
                voices[i] = UnisonVoice::make (i, settings);
        }

        return voices;
    }

    // Moves on each time the voices are made again, for what is built from them.
    unsigned revision() const noexcept { return made; }

private:
    struct Key
    {
        int voices = 0; // none: the first update makes them
        float detune = 0.0f;
        int curve = 0;
        float spread = 0.0f;
        float blend = 0.0f;
        int spreadMode = 0;
        int stack = 0;
        float level = 0.0f;

        // A NaN never matches, so such settings are made afresh each time as before.
        bool operator== (const Key& other) const noexcept
        {
            return voices == other.voices && detune == other.detune && curve == other.curve && spread == other.spread
                   && blend == other.blend && spreadMode == other.spreadMode && stack == other.stack && level == other.level;
        }
    };

    Key key;
    unsigned made = 0;
    UnisonVoice voices[kMaxUnison] {};
};

inline double wrapPhase (double x) noexcept
{
    auto whole = static_cast<double> (static_cast<long long> (x));
    whole -= whole > x ? 1.0 : 0.0;
    return x - whole;
}

// Shared by the per-sample loops; the branch is a select on the compare.
inline double advancePhase (double phase, double increment) noexcept
{
    phase += increment;
    return phase - (phase >= 1.0 ? 1.0 : 0.0);
}
} // namespace tesk
