/*
 * Checks the small building blocks of the effects on their own, without an engine: Biquad, the EQ
 * band designs, RingDelay and fastTanh. Filters are judged in two ways, by running samples through
 * a Biquad until it settles, or by evaluating raw coefficients as a transfer function. The delay
 * line is filled with a known function of time, so a read at any delay can be compared with that
 * function's value. Several tests compare floats exactly on purpose, where two inputs or two code
 * paths must give the same result.
 */
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/Biquad.h"
#include "engine/effects/EqBand.h"
#include "engine/effects/FastTanh.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;

// |H| of a raw six-coefficient design at frequency f, evaluated from the transfer function.
double magnitude (const std::array<double, 6>& raw, double f, double rate = kRate)
{
    // This is z to the power -1, one sample of delay, so the higher powers below are longer
    // delays. The raw order is b0, b1, b2, a0, a1, a2, and dividing the two sums makes a prior
    // division by a0 unnecessary.
    const auto z = std::polar (1.0, -2.0 * kPi * f / rate);
    const auto num = raw[0] + raw[1] * z + raw[2] * z * z;
    const auto den = raw[3] + raw[4] * z + raw[5] * z * z;
    return std::abs (num / den);
}

double db (double gain) { return 20.0 * std::log10 (gain); }

// The settled gain of a section for DC (a constant) or Nyquist (alternating signs).
double settledGain (Biquad b, bool nyquist)
{
    // The section is a copy, so the caller's filter keeps its state. 4000 samples let the
    // transient die out, and the absolute value at the end removes the alternating sign of the
    // Nyquist input.
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
        y = b.process (nyquist && (i % 2) != 0 ? -1.0f : 1.0f);
    return std::abs (y);
}
} // namespace

TEST (DspBlocks, BiquadDesignsPassAndStopWhereTheyShould)
{
    struct Case { const char* name; Biquad b; double dc, nyquist; };
    Biquad low, high, lowShelf, highShelf, cut;
    low.setLowPass (kRate, 1000.0, 0.70710677);
    high.setHighPass (kRate, 1000.0, 0.70710677);
    lowShelf.setShelf (kRate, 200.0, 6.0, true);
    highShelf.setShelf (kRate, 5000.0, -12.0, false);
    // Above 0.49 of the rate the design holds at 0.49, still a low-pass.
    cut.setLowPass (kRate, 40000.0, 0.70710677);

    // The shelf gains as linear factors, about 1.995 and 0.251, since settledGain returns a ratio
    // and not decibels.
    const auto plus6 = std::pow (10.0, 6.0 / 20.0);
    const auto minus12 = std::pow (10.0, -12.0 / 20.0);
    for (const auto& c : { Case { "low-pass", low, 1.0, 0.0 }, Case { "high-pass", high, 0.0, 1.0 },
                           Case { "low shelf +6", lowShelf, plus6, 1.0 }, Case { "high shelf -12", highShelf, 1.0, minus12 },
                           Case { "low-pass held below Nyquist", cut, 1.0, 0.0 } })
    {
        EXPECT_NEAR (settledGain (c.b, false), c.dc, 2.0e-3) << c.name;
        EXPECT_NEAR (settledGain (c.b, true), c.nyquist, 2.0e-2) << c.name;
    }
}

TEST (DspBlocks, ShelfBelowATenThousandthOfADecibelIsTheIdentity)
{
    // The two gains lie on either side of the limit: 0.00009 dB must give the identity, while
    // 0.0001 dB itself still gets a real design.
    Biquad flat, real;
    flat.z1 = real.z1 = 0.25f; // the design leaves the state alone
    flat.setShelf (kRate, 300.0, 0.00009, true);
    real.setShelf (kRate, 300.0, 0.0001, true);

    EXPECT_EQ (flat.b0, 1.0f);
    EXPECT_EQ (flat.b1 + flat.b2 + flat.a1 + flat.a2, 0.0f);
    // A pole coefficient other than zero shows that the second call did design a shelf and did not
    // take the identity path too.
    EXPECT_NE (real.a1, 0.0f);
    EXPECT_EQ (flat.z1, 0.25f);
    EXPECT_EQ (real.z1, 0.25f);
}

TEST (DspBlocks, SetCoefficientsNormalisesBothChannelsAndMutesWithoutA0)
{
    Biquad::Stereo stage;
    // State set on the second channel only, to show that new coefficients leave a running filter's
    // memory in place.
    stage[1].z2 = 0.5f;
    // Everything is divided by the fourth value, a0 = 2: b0 becomes 2 / 2 = 1, b2 becomes 6 / 2 =
    // 3 and a2 becomes 0.5 / 2 = 0.25.
    Biquad::setCoefficients (stage, { 2.0, 4.0, 6.0, 2.0, 1.0, 0.5 });
    for (const auto& b : stage)
    {
        EXPECT_FLOAT_EQ (b.b0, 1.0f);
        EXPECT_FLOAT_EQ (b.b2, 3.0f);
        EXPECT_FLOAT_EQ (b.a2, 0.25f);
    }
    EXPECT_EQ (stage[1].z2, 0.5f);

    // With a0 = 0 there is nothing to divide by, so all five coefficients become 0 and the stage
    // goes silent instead of producing infinities.
    Biquad::setCoefficients (stage, { 1.0, 1.0, 1.0, 0.0, 1.0, 1.0 });
    EXPECT_EQ (stage[0].b0 + stage[0].b1 + stage[0].b2 + stage[0].a1 + stage[0].a2, 0.0f);
}

TEST (DspBlocks, EqBandsShapeTheResponseAsTheirTypeSays)
{
    // Peak and shelves reach their gain; notch and the cuts act at the frequency.
    EXPECT_NEAR (db (magnitude (makeEqBand (eqPeak, 1000.0, 6.0, 1.0, kRate), 1000.0)), 6.0, 0.01);
    EXPECT_NEAR (db (magnitude (makeEqBand (eqPeak, 1000.0, 6.0, 1.0, kRate), 20.0)), 0.0, 0.05);
    // A type number outside the known ones is designed as a peak.
    EXPECT_NEAR (db (magnitude (makeEqBand (99, 1000.0, -9.0, 1.0, kRate), 1000.0)), -9.0, 0.01);
    EXPECT_NEAR (db (magnitude (makeEqBand (eqLowShelf, 200.0, 9.0, 0.7, kRate), 10.0)), 9.0, 0.05);
    EXPECT_NEAR (db (magnitude (makeEqBand (eqHighShelf, 4000.0, -6.0, 0.7, kRate), 20000.0)), -6.0, 0.2);
    // The notch is given 12 dB here and still reaches zero at its centre, so the gain does not
    // fill it in.
    EXPECT_LT (magnitude (makeEqBand (eqNotch, 2000.0, 12.0, 2.0, kRate), 2000.0), 1.0e-6);
    EXPECT_NEAR (magnitude (makeEqBand (eqHighPass, 500.0, 0.0, 1.0, kRate), 20000.0), 1.0, 1.0e-3);
    // One decade below the corner a second-order cut is down by about 40 dB, a factor of 0.01; the
    // limit leaves twice that.
    EXPECT_LT (magnitude (makeEqBand (eqHighPass, 500.0, 0.0, 1.0, kRate), 50.0), 0.02);
    EXPECT_NEAR (magnitude (makeEqBand (eqLowPass, 500.0, 0.0, 1.0, kRate), 5.0), 1.0, 1.0e-3);
    EXPECT_LT (magnitude (makeEqBand (eqLowPass, 500.0, 0.0, 1.0, kRate), 10000.0), 0.01);
    // The cuts are close to critically damped: 1 / (2 cos(pi / 32)) at the corner, about -6 dB.
    for (const auto type : { eqLowPass, eqHighPass })
        EXPECT_NEAR (db (magnitude (makeEqBand (type, 500.0, 0.0, 1.0, kRate), 500.0)), -5.98, 0.02);
}

TEST (DspBlocks, EqBandClampsFrequencyQAndGain)
{
    // Each case designs a band from out-of-range values and again from values inside the limits
    // (for the gain, from one even further out); identical coefficients prove the clamp. At 48
    // kHz, 30 kHz is held at 22800 Hz, which is 0.475 of the rate.
    struct Case { int type; double f, gain, q; double sameF, sameGain, sameQ; };
    for (const auto& c : { Case { eqPeak, 5.0, 6.0, 1.0, 10.0, 6.0, 1.0 },
                           Case { eqHighShelf, 30000.0, 3.0, 1.0, 22800.0, 3.0, 1.0 },
                           Case { eqPeak, 800.0, 6.0, 0.05, 800.0, 6.0, 0.1 },
                           Case { eqNotch, 800.0, 0.0, 100.0, 800.0, 0.0, 40.0 },
                           Case { eqLowShelf, 300.0, -100.0, 1.0, 300.0, -250.0, 1.0 } })
    {
        const auto a = makeEqBand (c.type, c.f, c.gain, c.q, kRate);
        const auto b = makeEqBand (c.type, c.sameF, c.sameGain, c.sameQ, kRate);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_DOUBLE_EQ (a[i], b[i]) << c.type << " " << c.f << " coefficient " << i;
    }

    // No gain at all: a low shelf then removes the lows, and a peak falls silent instead of
    // dividing by zero.
    EXPECT_LT (magnitude (makeEqBand (eqLowShelf, 300.0, -100.0, 0.7, kRate), 5.0), 1.0e-3);
    // At -120 dB the linear gain counts as zero, the value a peak design would otherwise divide
    // by.
    const auto peak = makeEqBand (eqPeak, 300.0, -120.0, 0.7, kRate);
    for (const auto v : peak)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_EQ (magnitude (peak, 300.0), 0.0);
}

TEST (DspBlocks, RingDelaySizesToAPowerOfTwoWithRoomForItsReads)
{
    struct Case { int n; bool padded; int size; };
    // The size is the next power of two that holds n + 4 samples, or n + 8 when padded: 124 + 4
    // fits 128, 125 + 4 needs 256. A negative request still gives one slot, so size - 1 stays a
    // valid mask.
    for (const auto& c : { Case { 0, false, 4 }, Case { 124, false, 128 }, Case { 125, false, 256 },
                           Case { 120, true, 128 }, Case { 121, true, 256 }, Case { -10, false, 1 } })
    {
        RingDelay line;
        // Moved off zero first, so that the check below shows prepare resetting it.
        line.writeIndex = 3;
        c.padded ? line.preparePadded (c.n) : line.prepare (c.n);
        EXPECT_EQ (line.size, c.size) << c.n;
        EXPECT_EQ (line.mask, c.size - 1);
        EXPECT_EQ (line.writeIndex, 0);
        EXPECT_EQ (line.buffer.size(), static_cast<size_t> (c.size));
    }
}

TEST (DspBlocks, RingDelayReadsReturnThePastAtWholeAndFractionalDelays)
{
    // A slow cubic through time: Catmull-Rom reproduces its linear part, Lagrange all of it.
    const auto signal = [] (double t) { return static_cast<float> (0.001 * t + 1.0e-7 * t * t * t); };
    RingDelay line;
    // 64 + 4 rounds up to 128 slots, so the 300 writes wrap twice and the reads see a ring that
    // has been overwritten.
    line.prepare (64);
    const int written = 300;
    for (int t = 0; t < written; ++t)
        line.write (signal (t));

    // The two reads count from different points. Here delay 0 would be the newest sample, number
    // 299, so readCubic (2) is sample 297; readLagrange counts from the coming write, number 300,
    // and reaches the same sample with a delay of 3.
    const auto now = static_cast<double> (written - 1); // newest sample already written
    for (const auto d : { 1.0, 2.0, 7.0, 20.0 })
        EXPECT_NEAR (line.readCubic (static_cast<float> (d)), signal (now - d), 1.0e-6) << d;
    // Delays under 1 are read as 1, because the interpolation also needs a newer neighbour.
    EXPECT_EQ (line.readCubic (0.3f), line.readCubic (1.0f));
    EXPECT_NEAR (line.readCubic (4.25f), signal (now - 4.25), 2.0e-5);

    // Lagrange read before the next write: delay d is the input d samples before that write.
    const auto next = static_cast<double> (written);
    for (const auto d : { 3.0, 5.5, 10.25, 40.75 })
        EXPECT_NEAR (line.readLagrange (d), signal (next - d), 2.0e-6) << d;
    // The Lagrange read holds its delay between 3 and size - 6, here 122, so its neighbours stay
    // inside what the ring holds.
    EXPECT_EQ (line.readLagrange (1.0), line.readLagrange (3.0));
    EXPECT_EQ (line.readLagrange (1000.0), line.readLagrange (line.size - 6));

    zeroFloats (line.buffer);
    EXPECT_EQ (line.readCubic (5.0f), 0.0f);
}

TEST (DspBlocks, PairedLagrangeReadsMatchTheOneLaneReadsBitForBit)
{
    // Two rings at different write positions, so that one pair straddles the wrap.
    RingDelay first, second;
    first.prepare (64);
    second.prepare (64);
    for (int t = 0; t < 300; ++t)
        first.write (std::sin (0.37f * static_cast<float> (t)));
    for (int t = 0; t < 77; ++t)
        second.write (std::cos (0.21f * static_cast<float> (t)) - 0.5f);

    // After 300 writes to 128 slots, a delay of 44.9999 falls between samples 255 and 256, on
    // either side of the wrap. The pairs with 1.0, 1000.0 and -2.0 test that each lane clamps by
    // itself.
    const double delays[][2] { { 3.0, 3.0 }, { 5.5, 40.75 }, { 10.25, 1.0 }, { 44.9999, 13.3 }, { 1000.0, -2.0 }, { 12.0, 45.5 } };
    for (const auto& d : delays)
    {
        // _mm_store_pd needs a 16-byte aligned address. _mm_setr_pd puts its first argument in the
        // low lane, so both[0] belongs to the first ring and both[1] to the second.
        alignas (16) double both[2];
        _mm_store_pd (both, readLagrangeTwo (first, second, _mm_setr_pd (d[0], d[1])));
        EXPECT_EQ (both[0], static_cast<double> (first.readLagrange (d[0]))) << d[0];
        EXPECT_EQ (both[1], static_cast<double> (second.readLagrange (d[1]))) << d[1];
    }
}

TEST (DspBlocks, FastTanhIsClampedOddAndCloseToTanh)
{
    EXPECT_EQ (fastTanh (10.0f), 1.0f);
    EXPECT_EQ (fastTanh (-1.0e9f), -1.0f);
    // 28 / 36 = 0.778 against a true tanh (1) of 0.762: an error of 0.016, within the 0.025
    // allowed below.
    EXPECT_FLOAT_EQ (fastTanh (1.0f), 28.0f / 36.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    for (float x = -6.0f; x <= 6.0f; x += 0.01f)
    {
        EXPECT_EQ (fastTanh (-x), -fastTanh (x));
        EXPECT_NEAR (fastTanh (x), std::tanh (x), 0.025f) << x;
    }
}
} // namespace tesk
