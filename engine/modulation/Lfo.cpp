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

// sin (2 pi phase) for a phase in 0..1, within about a unit in the last place of a double, so that
// it rounds to the float that libm's sine of the same argument rounds to: x = 2 pi phase is formed
// as libm would get it and brought to |r| <= pi/4 by n quarter turns, with pi/2 in two parts (the
// first short enough that n times it and x minus that are exact for n <= 4); then the classic
// minimax kernels of sine and cosine on that range, in Estrin's order, as the chain is what costs.
double sinOfTurns (double phase) noexcept
{
    constexpr double halfPiHigh = 1.57079632673412561417e+00;
    constexpr double halfPiLow = 6.07710050650619224932e-11;
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double roundingMagic = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer

    const auto x = kTwoPi * phase;
    if (! (x >= 0.0 && x <= kTwoPi))
        return std::sin (x);

    const auto n = (x * twoOverPi + roundingMagic) - roundingMagic;
    const auto r = (x - n * halfPiHigh) - n * halfPiLow;
    const auto z = r * r;
    const auto z2 = z * z;
    const auto z4 = z2 * z2;

    double y;
    const auto quadrant = static_cast<int> (n) & 3;
    if ((quadrant & 1) == 0)
    {
        const auto p = (-1.66666666666666324348e-01 + z * 8.33333333332248946124e-03)
                     + z2 * (-1.98412698298579493134e-04 + z * 2.75573137070700676789e-06)
                     + z4 * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10);
        y = r + r * z * p;
    }
    else
    {
        const auto p = (4.16666666666666019037e-02 + z * -1.38888888888741095749e-03)
                     + z2 * (2.48015872894767294178e-05 + z * -2.75573143513906633035e-07)
                     + z4 * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11);
        y = (1.0 - 0.5 * z) + z2 * p;
    }
    return quadrant >= 2 ? -y : y;
}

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
        default:                                    return static_cast<float> (sinOfTurns (phase));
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
