/*
 * Moves low-frequency oscillators forward one sub-block at a time and turns their phase into a
 * smoothed modulation value. start() sets the phase, the smoother and the random stream for a
 * note; after it, each advance() steps the phase, wraps or parks it, reads the raw wave at the new
 * phase and lets the smoother follow that. advanceFour() takes the same path for four LFOs with
 * steps and sines in SIMD registers. Its results must equal advance() to the bit, so the three
 * sine routines share constants and order of operations, and a change to one belongs in all of
 * them.
 */
#include "engine/modulation/Lfo.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "engine/SubBlock.h"
#include "engine/WideLanes.h"
#include "engine/modulation/TempoDivisions.h"

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

// In cycles per sample, so at 48000 Hz the rate is capped at 23520 Hz.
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
    // The negated form also catches a NaN, which fails both comparisons and so never reaches the
    // conversion to int below.
    if (! (x >= 0.0 && x <= kTwoPi))
        return std::sin (x);

    // Near 2^52 neighbouring doubles are 1 apart, so the addition drops the fraction and the
    // subtraction leaves the nearest whole number. Letting the compiler cancel the two constants
    // would break this. Phase 0.3 gives 1.2 quarter turns, so n = 1 and r is about 0.314.
    const auto n = (x * twoOverPi + roundingMagic) - roundingMagic;
    const auto r = (x - n * halfPiHigh) - n * halfPiLow;
    const auto z = r * r;
    const auto z2 = z * z;
    const auto z4 = z2 * z2;

    double y;
    // Phases close to 1 round to n = 4, which the mask turns into quadrant 0: phase 0.95 gives 3.8
    // quarter turns, n = 4 and the sine of r = -0.314, about -0.309.
    const auto quadrant = static_cast<int> (n) & 3;
    if ((quadrant & 1) == 0)
    {
        const auto p = (-1.66666666666666324348e-01 + z * 8.33333333332248946124e-03)
                     + z2 * (-1.98412698298579493134e-04 + z * 2.75573137070700676789e-06)
                     + z4 * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10);
        // Evaluated as (r * z) * p, the grouping the register versions spell out; another one
        // could change the last bit.
        y = r + r * z * p;
    }
    else
    {
        const auto p = (4.16666666666666019037e-02 + z * -1.38888888888741095749e-03)
                     + z2 * (2.48015872894767294178e-05 + z * -2.75573143513906633035e-07)
                     + z4 * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11);
        y = (1.0 - 0.5 * z) + z2 * p;
    }
    // Adding n quarter turns to r gives sin r, cos r, -sin r and -cos r for quadrants 0 to 3.
    return quadrant >= 2 ? -y : y;
}

// sinOfTurns on two phases in one register, operation for operation; a phase outside 0..1 takes
// libm's sine as there.
inline void sinOfTurnsTwo (__m128d phase, double* out) noexcept
{
    const auto twoPi = _mm_set1_pd (kTwoPi);
    const auto magic = _mm_set1_pd (6755399441055744.0);
    const auto one = _mm_set1_pd (1.0);

    const auto x = _mm_mul_pd (twoPi, phase);
    // A NaN compares false here too, so its lane counts as out of range, as in the scalar test.
    const auto inRange = _mm_and_pd (_mm_cmpge_pd (x, _mm_setzero_pd()), _mm_cmple_pd (x, twoPi));

    const auto n = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (6.36619772367581382433e-01)), magic), magic);
    const auto r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (1.57079632673412561417e+00))),
                               _mm_mul_pd (n, _mm_set1_pd (6.07710050650619224932e-11)));
    const auto z = _mm_mul_pd (r, r);
    const auto z2 = _mm_mul_pd (z, z);
    const auto z4 = _mm_mul_pd (z2, z2);

    // c0 + z c1 + z2 (c2 + z c3) + z4 (c4 + z c5), grouped as in sinOfTurns.
    const auto estrin = [z, z2, z4] (double c0, double c1, double c2, double c3, double c4, double c5) {
        const auto low = _mm_add_pd (_mm_set1_pd (c0), _mm_mul_pd (z, _mm_set1_pd (c1)));
        const auto mid = _mm_add_pd (_mm_set1_pd (c2), _mm_mul_pd (z, _mm_set1_pd (c3)));
        const auto high = _mm_add_pd (_mm_set1_pd (c4), _mm_mul_pd (z, _mm_set1_pd (c5)));
        return _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (z2, mid)), _mm_mul_pd (z4, high));
    };

    const auto ps = estrin (-1.66666666666666324348e-01, 8.33333333332248946124e-03, -1.98412698298579493134e-04,
                            2.75573137070700676789e-06, -2.50507602534068634195e-08, 1.58969099521155010221e-10);
    const auto pc = estrin (4.16666666666666019037e-02, -1.38888888888741095749e-03, 2.48015872894767294178e-05,
                            -2.75573143513906633035e-07, 2.08757232129817482790e-09, -1.13596475577881948265e-11);
    const auto sine = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (r, z), ps));
    const auto cosine = _mm_add_pd (_mm_sub_pd (one, _mm_mul_pd (_mm_set1_pd (0.5), z)), _mm_mul_pd (z2, pc));

    // n is a whole number from 0 to 4 in range: odd quadrants take the cosine, 2 and 3 the minus.
    const auto three = _mm_cmpeq_pd (n, _mm_set1_pd (3.0));
    const auto odd = _mm_or_pd (_mm_cmpeq_pd (n, one), three);
    // n = 4 matches none of these masks and so takes the plain sine, as quadrant 0 does in
    // sinOfTurns.
    const auto negative = _mm_or_pd (_mm_cmpeq_pd (n, _mm_set1_pd (2.0)), three);
    auto y = _mm_or_pd (_mm_and_pd (odd, cosine), _mm_andnot_pd (odd, sine));
    // Flips just the sign bit, which is what the scalar negation does, zeros included.
    y = _mm_xor_pd (y, _mm_and_pd (negative, _mm_set1_pd (-0.0)));
    _mm_storeu_pd (out, y);

    const auto lanes = _mm_movemask_pd (inRange);
    // One bit per lane, so 3 means both phases were in range and the libm path can be skipped.
    if (lanes != 3)
    {
        alignas (16) double xs[2];
        // The fallback takes the sine of the x already formed, the same argument sinOfTurns hands
        // to libm.
        _mm_store_pd (xs, x);
        for (int i = 0; i < 2; ++i)
            if ((lanes & (1 << i)) == 0)
                out[i] = std::sin (xs[i]);
    }
}

// The sum estrin forms in sinOfTurnsTwo, four lanes wide.
TESK_WIDE inline __m256d estrinFour (__m256d z, __m256d z2, __m256d z4, double c0, double c1, double c2, double c3,
                                     double c4, double c5) noexcept
{
    const auto low = _mm256_add_pd (_mm256_set1_pd (c0), _mm256_mul_pd (z, _mm256_set1_pd (c1)));
    const auto mid = _mm256_add_pd (_mm256_set1_pd (c2), _mm256_mul_pd (z, _mm256_set1_pd (c3)));
    const auto high = _mm256_add_pd (_mm256_set1_pd (c4), _mm256_mul_pd (z, _mm256_set1_pd (c5)));
    return _mm256_add_pd (_mm256_add_pd (low, _mm256_mul_pd (z2, mid)), _mm256_mul_pd (z4, high));
}

// sinOfTurnsTwo on four phases in one eight-float register, lane for lane the same operations.
TESK_WIDE void sinOfTurnsFour (double phase0, double phase1, double phase2, double phase3, double* out) noexcept
{
    // Works in 256-bit registers, so advanceFour() calls it only once wideLanes::available() has
    // returned true.
    const auto twoPi = _mm256_set1_pd (kTwoPi);
    const auto magic = _mm256_set1_pd (6755399441055744.0);
    const auto one = _mm256_set1_pd (1.0);
    // The intrinsic takes its highest lane first; the reversed order makes out[i] the sine of
    // phase i.
    const auto phase = _mm256_set_pd (phase3, phase2, phase1, phase0);

    const auto x = _mm256_mul_pd (twoPi, phase);
    const auto inRange = _mm256_and_pd (_mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_GE_OQ), _mm256_cmp_pd (x, twoPi, _CMP_LE_OQ));

    const auto n = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (x, _mm256_set1_pd (6.36619772367581382433e-01)), magic), magic);
    const auto r = _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (n, _mm256_set1_pd (1.57079632673412561417e+00))),
                                  _mm256_mul_pd (n, _mm256_set1_pd (6.07710050650619224932e-11)));
    const auto z = _mm256_mul_pd (r, r);
    const auto z2 = _mm256_mul_pd (z, z);
    const auto z4 = _mm256_mul_pd (z2, z2);

    const auto ps = estrinFour (z, z2, z4, -1.66666666666666324348e-01, 8.33333333332248946124e-03, -1.98412698298579493134e-04,
                                2.75573137070700676789e-06, -2.50507602534068634195e-08, 1.58969099521155010221e-10);
    const auto pc = estrinFour (z, z2, z4, 4.16666666666666019037e-02, -1.38888888888741095749e-03, 2.48015872894767294178e-05,
                                -2.75573143513906633035e-07, 2.08757232129817482790e-09, -1.13596475577881948265e-11);
    const auto sine = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, z), ps));
    const auto cosine = _mm256_add_pd (_mm256_sub_pd (one, _mm256_mul_pd (_mm256_set1_pd (0.5), z)), _mm256_mul_pd (z2, pc));

    const auto three = _mm256_cmp_pd (n, _mm256_set1_pd (3.0), _CMP_EQ_OQ);
    const auto odd = _mm256_or_pd (_mm256_cmp_pd (n, one, _CMP_EQ_OQ), three);
    const auto negative = _mm256_or_pd (_mm256_cmp_pd (n, _mm256_set1_pd (2.0), _CMP_EQ_OQ), three);
    auto y = _mm256_or_pd (_mm256_and_pd (odd, cosine), _mm256_andnot_pd (odd, sine));
    y = _mm256_xor_pd (y, _mm256_and_pd (negative, _mm256_set1_pd (-0.0)));
    _mm256_storeu_pd (out, y);

    const auto lanes = _mm256_movemask_pd (inRange);
    // Four lanes give four bits, so 15 means that no lane needs libm.
    if (lanes != 15)
    {
        alignas (32) double xs[4];
        _mm256_store_pd (xs, x);
        for (int i = 0; i < 4; ++i)
            if ((lanes & (1 << i)) == 0)
                out[i] = std::sin (xs[i]);
    }
}

float clampedSmooth (float smooth) noexcept
{
    // The lower bound matters as well: lfoSmoothingCoefficient() raises this to a fractional
    // power, which would be NaN for a negative base.
    return std::clamp (smooth, 0.0f, kLfoMaxSmooth);
}

// However far the rate is modulated, the phase moves less than half a cycle per sample.
double stepRate (const LfoSettings& settings, double sampleRate, double bpm, float rateModulation) noexcept
{
    // The cap applies to synced rates too. A free rate of 4000 Hz under a modulation sum of 1
    // becomes 32000 Hz and is cut to 23520 Hz at a sample rate of 48000.
    return std::min (lfoRate (settings, bpm, rateModulation), kLfoMaxPhaseIncrement * sampleRate);
}

// The shapes lfoShapeValue() plays as the sine.
bool playsSine (int shape) noexcept
{
    // Must agree with the default case of lfoShapeValue(): a shape given its own case there but
    // still accepted here would sound different in advance() and advanceFour(). The test relies on
    // triangle to sampleAndHold being consecutive values.
    return shape < static_cast<int> (LfoShape::triangle) || shape > static_cast<int> (LfoShape::sampleAndHold);
}
} // namespace

float lfoSmoothingCoefficient (float smooth, double sampleRate, bool engine10Legacy) noexcept
{
    // The negative result is a marker that makes follow() use 1 - smooth; a real coefficient lies
    // between 0 and 1.
    if (engine10Legacy || sampleRate == kLfoSmoothingReferenceRate)
        return -1.0f;

    // Smooth is the share of the distance left after one step at the reference rate. At 96000 Hz
    // the exponent is 0.5, so 0.9 becomes about 0.949 per step, and two steps again leave 0.9.
    return 1.0f - std::pow (clampedSmooth (smooth), static_cast<float> (kLfoSmoothingReferenceRate / sampleRate));
}

double lfoRate (const LfoSettings& settings, double bpm, float rateModulation) noexcept
{
    if (settings.sync)
        return tempoDivisionRateHz (settings.division, bpm);

    const auto rate = static_cast<double> (settings.rateHz);
    // A sum of 0.5 multiplies the rate by 2^1.5, so 2 Hz becomes about 5.66 Hz. Without modulation
    // the factor would be 1, so exp2 is skipped.
    return rateModulation == 0.0f ? rate : rate * std::exp2 (3.0 * static_cast<double> (rateModulation));
}

float lfoShapeValue (int shape, double phase, float heldValue) noexcept
{
    switch (shape)
    {
        // The triangle starts at -1, crosses 0 at phase 0.25 and peaks at phase 0.5. At phase 1,
        // where a finished one-shot rests, triangle, saw and square all give -1.
        case static_cast<int> (LfoShape::triangle): return static_cast<float> (1.0 - 4.0 * std::abs (phase - 0.5));
        case static_cast<int> (LfoShape::saw):      return static_cast<float> (1.0 - 2.0 * phase);
        case static_cast<int> (LfoShape::square):   return phase < 0.5 ? 1.0f : -1.0f;
        case static_cast<int> (LfoShape::sampleAndHold): return heldValue;
        default:                                    return static_cast<float> (sinOfTurns (phase));
    }
}

std::uint64_t lfoStreamSeed (std::uint64_t noteSeed, int lfoIndex) noexcept
{
    // The index enters through the salt, 496 to 499 for LFOs 0 to 3. Changing either hashing stage
    // would change the sample-and-hold values that a given note seed produces.
    return hashSeed (hashSeed (noteSeed, kLfoStreamSalt + static_cast<std::uint64_t> (lfoIndex), 0), kLfoStreamSalt, 0);
}

float lfoFadeGain (double fadeClock, float fadeSeconds) noexcept
{
    // Zero, negative and NaN fade times all end here with full gain, which also keeps zero out of
    // the division.
    if (! (fadeSeconds > 0.0f))
        return 1.0f;

    // The ramp is linear: a clock of 0.5 with a fade time of 2 gives 0.25.
    return static_cast<float> (std::min (1.0, fadeClock / static_cast<double> (fadeSeconds)));
}

void Lfo::start (const LfoSettings& settings, std::uint64_t absoluteSamplePosition, double sampleRate,
                 double bpm, std::uint64_t streamSeed) noexcept
{
    const auto startPhase = static_cast<double> (settings.phase);

    // Shared LFOs count cycles from sample 0 at the unmodulated rate: position 72000 at 48000 Hz,
    // 1 Hz and a start phase of 0.25 makes 1.75 cycles, so phase 0.75.
    if (settings.perVoice)
        phase = startPhase;
    else
        phase = std::fmod (static_cast<double> (absoluteSamplePosition) * lfoRate (settings, bpm, 0.0f) / sampleRate
                               + startPhase,
                           1.0);

    done = false;
    smoothed = 0.0f;
    stream = SplitMix64 (streamSeed);
    // Drawn after seeding, so that sample-and-hold has a value before its first wrap.
    held = stream.nextNoise();
}

void Lfo::reset() noexcept
{
    *this = Lfo();
}

void Lfo::wrapAfterStep (const LfoSettings& settings) noexcept
{
    if (phase >= 1.0)
    {
        if (settings.oneShot)
        {
            // Parked at exactly 1, the wave holds its end value while follow() keeps gliding
            // towards it.
            phase = 1.0;
            done = true;
        }
        else
        {
            // One step can span several cycles: 64 samples at the cap move 31.36. Subtracting 1
            // would leave the phase out of range. Only one new value is drawn however many cycles
            // passed.
            phase -= std::floor (phase);
            held = stream.nextNoise();
        }
    }
}

void Lfo::follow (const LfoSettings& settings, float value, int numSamples) noexcept
{
    const auto k = settings.smoothingCoefficient >= 0.0f ? settings.smoothingCoefficient
                                                         : 1.0f - clampedSmooth (settings.smooth);
    smoothed += (value - smoothed) * subBlockFollow (k, numSamples);
}

float Lfo::advance (const LfoSettings& settings, int numSamples, double sampleRate, double bpm,
                    float rateModulation) noexcept
{
    // done counts only while the one-shot setting is on; switching that off lets a parked LFO run
    // on from phase 1.
    if (! (settings.oneShot && done))
    {
        // 32 samples at 3 Hz and 48000 Hz add 0.002 cycles. Multiplying before dividing is the
        // order advanceFour() repeats.
        phase += static_cast<double> (numSamples) * stepRate (settings, sampleRate, bpm, rateModulation) / sampleRate;
        wrapAfterStep (settings);
    }

    // Reading the shape after the wrap lets a newly drawn value show in the same sub-block.
    follow (settings, lfoShapeValue (settings.shape, phase, held), numSamples);
    return smoothed;
}

void Lfo::advanceFour (Lfo* lfos, const LfoSettings* settings, int numSamples, double sampleRate, double bpm,
                       const float* rateModulation) noexcept
{
    constexpr int four = 4;
    alignas (16) double stepped[four];
    alignas (16) double sines[four];
    double rates[four];
    bool moves[four];
    bool anySine = false;

    for (int i = 0; i < four; ++i)
    {
        moves[i] = ! (settings[i].oneShot && lfos[i].done);
        // A parked lane gets rate 0 merely to fill its register; its stepped phase is never
        // written back.
        rates[i] = moves[i] ? stepRate (settings[i], sampleRate, bpm, rateModulation[i]) : 0.0;
        anySine = anySine || playsSine (settings[i].shape);
    }

    // Registers are filled from registers, not from stores just made: a wide load of two narrow
    // stores would wait for them to land.
    const auto pair = [lfos] (int i) { return _mm_set_pd (lfos[i + 1].phase, lfos[i].phase); };
    const auto samples = _mm_set1_pd (static_cast<double> (numSamples));
    const auto rate = _mm_set1_pd (sampleRate);

    for (int i = 0; i < four; i += 2)
    {
        const auto step = _mm_div_pd (_mm_mul_pd (samples, _mm_set_pd (rates[i + 1], rates[i])), rate);
        // pair() reads the phases anew at each call: here the ones before the step, in the sine
        // pass below the stepped and wrapped ones.
        _mm_store_pd (stepped + i, _mm_add_pd (pair (i), step));
    }

    for (int i = 0; i < four; ++i)
    {
        if (moves[i])
        {
            lfos[i].phase = stepped[i];
            lfos[i].wrapAfterStep (settings[i]);
        }
    }

    // sines stays uninitialised when no LFO plays the sine; the last loop reads it only for shapes
    // that set this flag. Otherwise all four lanes are computed and the unneeded ones ignored.
    if (anySine)
    {
        if (wideLanes::available())
        {
            sinOfTurnsFour (lfos[0].phase, lfos[1].phase, lfos[2].phase, lfos[3].phase, sines);
        }
        else
        {
            sinOfTurnsTwo (pair (0), sines);
            sinOfTurnsTwo (pair (2), sines + 2);
        }
    }

    for (int i = 0; i < four; ++i)
    {
        auto& lfo = lfos[i];
        const auto shape = settings[i].shape;
        const auto value = playsSine (shape) ? static_cast<float> (sines[i]) : lfoShapeValue (shape, lfo.phase, lfo.held);
        lfo.follow (settings[i], value, numSamples);
    }
}
} // namespace tesk
