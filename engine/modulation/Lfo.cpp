#include "engine/modulation/Lfo.h"

#include <algorithm>
#include <cmath>

#include "engine/SubBlock.h"
#include "engine/modulation/TempoDivisions.h"

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

constexpr double kLfoMaxPhaseIncrement = 0.49;

float clampedSmooth (float smooth) noexcept
{
    return std::clamp (smooth, 0.0f, kLfoMaxSmooth);
}
} // namespace

float lfoSmoothingCoefficient (float smooth, double sampleRate, bool engine10Legacy) noexcept
{
    if (engine10Legacy || sampleRate == kLfoSmoothingReferenceRate)
        return -1.0f;

    return 1.0f - std::pow (clampedSmooth (smooth), static_cast<float> (kLfoSmoothingReferenceRate / sampleRate));
}

double lfoRate (const LfoSettings& settings, double bpm, float rateModulation) noexcept
{
    if (settings.sync)
        return tempoDivisionRateHz (settings.division, bpm);

    const auto rate = static_cast<double> (settings.rateHz);
    return rateModulation == 0.0f ? rate : rate * std::exp2 (3.0 * static_cast<double> (rateModulation));
}

float lfoShapeValue (int shape, double phase, float heldValue) noexcept
{
    switch (shape)
    {
        case static_cast<int> (LfoShape::triangle): return static_cast<float> (1.0 - 4.0 * std::abs (phase - 0.5));
        case static_cast<int> (LfoShape::saw):      return static_cast<float> (1.0 - 2.0 * phase);
        case static_cast<int> (LfoShape::square):   return phase < 0.5 ? 1.0f : -1.0f;
        case static_cast<int> (LfoShape::sampleAndHold): return heldValue;
        default:                                    return static_cast<float> (std::sin (kTwoPi * phase));
    }
}

std::uint64_t lfoStreamSeed (std::uint64_t noteSeed, int lfoIndex) noexcept
{
    return hashSeed (hashSeed (noteSeed, kLfoStreamSalt + static_cast<std::uint64_t> (lfoIndex), 0), kLfoStreamSalt, 0);
}

float lfoFadeGain (double fadeClock, float fadeSeconds) noexcept
{
    if (! (fadeSeconds > 0.0f))
        return 1.0f;

    return static_cast<float> (std::min (1.0, fadeClock / static_cast<double> (fadeSeconds)));
}

void Lfo::start (const LfoSettings& settings, std::uint64_t absoluteSamplePosition, double sampleRate,
                 double bpm, std::uint64_t streamSeed) noexcept
{
    const auto startPhase = static_cast<double> (settings.phase);

    if (settings.perVoice)
        phase = startPhase;
    else
        phase = std::fmod (static_cast<double> (absoluteSamplePosition) * lfoRate (settings, bpm, 0.0f) / sampleRate
                               + startPhase,
                           1.0);

    done = false;
    smoothed = 0.0f;
    stream = SplitMix64 (streamSeed);
    held = stream.nextNoise();
}

void Lfo::reset() noexcept
{
    *this = Lfo();
}

float Lfo::advance (const LfoSettings& settings, int numSamples, double sampleRate, double bpm,
                    float rateModulation) noexcept
{
    if (! (settings.oneShot && done))
    {
        // However far the rate is modulated, the phase moves less than half a cycle per sample.
        const auto rate = std::min (lfoRate (settings, bpm, rateModulation), kLfoMaxPhaseIncrement * sampleRate);
        phase += static_cast<double> (numSamples) * rate / sampleRate;

        if (phase >= 1.0)
        {
            if (settings.oneShot)
            {
                phase = 1.0;
                done = true;
            }
            else
            {
                phase -= std::floor (phase);
                held = stream.nextNoise();
            }
        }
    }

    const auto k = settings.smoothingCoefficient >= 0.0f ? settings.smoothingCoefficient
                                                         : 1.0f - clampedSmooth (settings.smooth);
    smoothed += (lfoShapeValue (settings.shape, phase, held) - smoothed) * subBlockFollow (k, numSamples);
    return smoothed;
}
} // namespace tesk
