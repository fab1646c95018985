/*
 * Measures the compressor's gain from outside: a signal of known level goes through EffectRig, and
 * the output level is compared with one worked out by hand. Square waves give the static curve and
 * the attack and release times of "cmpMode" 0, read from single samples. The three-band mode,
 * "cmpMode" 1, is measured with sines through toneAmplitude, which can tell the bands apart by
 * frequency. A rig's clock and the effect's state carry on from one run to the next, and two tests
 * rely on that.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
double fromDb (double db) { return std::pow (10.0, db / 20.0); }

// A 100 Hz square wave: its peak level is the same at every sample, so the envelope settles
// exactly on it.
RackSignalRig::Signal square (double levelDb, double rate)
{
    const auto a = static_cast<float> (fromDb (levelDb));
    // Half a period in whole samples: 48000 / 200 = 240, so the sign flips every 240 samples and a
    // period lasts 480. A rate that 200 does not divide would be truncated and shift the pitch
    // slightly, but not the level.
    const auto half = static_cast<std::int64_t> (rate / 200.0);
    return [=] (std::int64_t t, float& l, float& r) { l = r = ((t / half) % 2 == 0) ? a : -a; };
}

// The sign is dropped, so either half of the square wave reads the same. toDb floors the gain at
// 1e-30, so a silent sample gives -600 dB instead of minus infinity.
double levelAt (const std::vector<float>& x, size_t i) { return toDb (std::abs (x[i])); }

// Attack and release are in milliseconds: the envelope test passes 10 and 100 and looks for them
// 480 and 4800 samples after a step at 48 kHz.
void setSingle (EffectRig& rig, float threshold, float ratio, float attack, float release, float mix)
{
    rig.set ("cmpMode", 0.0f);
    rig.set ("cmpThreshold", threshold);
    rig.set ("cmpRatio", ratio);
    rig.set ("cmpAttack", attack);
    rig.set ("cmpRelease", release);
    rig.set ("cmpMix", mix);
}
} // namespace

TEST (Compressor, GainReductionAtThresholdRatioAndMix)
{
    struct Case { const char* name; float threshold, ratio, mix; double inDb, gainDb; };
    // Slope of the reduction at 3:1, in dB per dB over the threshold: 12 dB over loses 12 * 2/3 =
    // 8 dB.
    const auto s3 = 1.0 - 1.0 / 3.0;
    // The mix blends linear signals, not decibels: -8 dB is a factor of 0.398, half of it plus
    // half of the dry signal is 0.699, or -3.1 dB rather than -4.
    const auto halfOf8 = toDb (0.5 * fromDb (-8.0) + 0.5);
    // The knee is 6 dB wide and quadratic: slope * (over + 3)^2 / 12. That is 0 at 3 dB under, 2/3
    // * 9 / 12 = 0.5 dB at the threshold, and 2/3 * 3 = 2 dB at 3 dB over, where it joins the
    // straight line.
    for (const auto& c : { Case { "12 dB over at 3:1", -18, 3, 1, -6, -8.0 },
                           Case { "below the knee", -18, 3, 1, -21.5, 0.0 },
                           Case { "knee's lower edge, 3 dB under", -18, 3, 1, -21, 0.0 },
                           Case { "at the threshold: the knee's middle", -18, 3, 1, -18, -s3 * 9.0 / 12.0 },
                           Case { "knee's upper edge meets the line", -18, 3, 1, -15, -3.0 * s3 },
                           Case { "20:1 from -40", -40, 20, 1, -10, -0.95 * 30.0 },
                           Case { "ratio 1 is 1.0001", -40, 1, 1, 0, -(1.0 - 1.0 / 1.0001) * 40.0 },
                           Case { "mix 0 leaves it untouched", -18, 3, 0, -6, 0.0 },
                           Case { "mix 0.5 halves the linear reduction", -18, 3, 0.5f, -6, halfOf8 } })
    {
        EffectRig rig (fxCompressor);
        setSingle (rig, c.threshold, c.ratio, 1.0f, 50.0f, c.mix);
        rig.signal = square (c.inDb, rig.rate);
        // 300 attack times and six release times, long enough for the last sample to show the
        // settled gain.
        rig.run (0.3);
        const auto measured = levelAt (rig.left, rig.left.size() - 1) - c.inDb;
        EXPECT_NEAR (measured, c.gainDb, 0.01) << c.name;
        EXPECT_EQ (rig.left.back(), rig.right.back()) << c.name;
        std::printf ("[cmp] %-38s in %+6.1f dB  want %+8.4f dB  got %+8.4f dB\n", c.name, c.inDb, c.gainDb, measured);
    }
}

TEST (Compressor, AttackAndReleaseMoveTheEnvelopeByTheirTimeConstants)
{
    // Threshold -30, 4:1: above the knee the reduction is 0.75 dB per dB of envelope over -30.
    EffectRig rig (fxCompressor);
    setSingle (rig, -30.0f, 4.0f, 10.0f, 100.0f, 1.0f);
    rig.signal = square (-30.0, rig.rate);
    // Settles the envelope on -30 dB, so that the step up to -6 dB is exactly 24 dB.
    rig.run (0.5);

    // The rig's clock does not restart with a run, so the switch from loud to quiet is timed from
    // here. The sample indices below count from the start of the second run.
    const auto start = rig.t;
    rig.signal = [&, loud = square (-6.0, rig.rate), quiet = square (-30.0, rig.rate)] (std::int64_t t, float& l, float& r) {
        (t - start < static_cast<std::int64_t> (0.5 * rig.rate) ? loud : quiet) (t, l, r);
    };
    rig.run (1.0);

    // The envelope covers 1 - 1/e of a step in one time constant.
    const auto attackEnv = -6.0 - 24.0 * std::exp (-1.0);
    // 480 samples are the 10 ms attack. The envelope has reached -6 - 24 * 0.368 = -14.8 dB, which
    // is 15.2 over the threshold, so the output is -6 - 11.4 = -17.4 dB.
    EXPECT_NEAR (levelAt (rig.left, 480), -6.0 - 0.75 * (attackEnv + 30.0), 0.05);
    EXPECT_NEAR (levelAt (rig.left, 24000 - 1), -6.0 - 0.75 * 24.0, 0.01);

    const auto releaseEnv = -30.0 + 24.0 * std::exp (-1.0);
    // 4800 samples after the drop are the 100 ms release. The envelope has fallen to -21.2 dB,
    // still above the knee, so the straight-line slope holds and 6.6 dB of reduction remain.
    EXPECT_NEAR (levelAt (rig.left, 24000 + 4800), -30.0 - 0.75 * (releaseEnv + 30.0), 0.05);
}

TEST (Compressor, OttWithNoAmountsIsTheBandSum)
{
    EffectRig rig (fxCompressor);
    rig.set ("cmpMode", 1.0f);
    rig.set ("cmpUpAmt", 0.0f);
    rig.set ("cmpDownAmt", 0.0f);
    for (const auto hz : { 40.0, 120.0, 700.0, 2500.0, 9000.0 })
    {
        rig.signal = RackSignalRig::sine (hz, rig.rate, 0.5f, 0.5f);
        // The rig is shared by the five tones, so the measurement skips the first 7200 samples,
        // where the previous tone still rings in the filters. The 4800 samples after them hold
        // whole cycles of each tone.
        rig.run (0.3);
        EXPECT_NEAR (toDb (toneAmplitude (rig.left, hz, rig.rate, 7200, 4800) / 0.5), 0.0, 0.02) << hz << " Hz";
    }
}

TEST (Compressor, OttCompressesEachBandAgainstItsOwnThreshold)
{
    // Threshold -30 dB: the low band compresses above -30, the mid above -27, the high above -24.
    struct Case { const char* name; std::vector<std::pair<double, double>> tones; float up, down; std::vector<double> gainDb; };
    // Expected gain at full amount. For -6 dB in the low band it is -0.75 * 24 = -18 dB, in the
    // high band, whose threshold is 6 dB higher, -0.75 * 18 = -13.5 dB.
    const auto down = [] (double levelDb, int band) { return -0.75 * (levelDb - (-30.0 + 3.0 * band)); };
    // The lift grows by 0.6 dB per dB under the threshold up to a cap: -45 dB in the mid band
    // gives 0.6 * 18 = 10.8 dB, while -80 dB would give 31.8 and stops at 24.
    const auto up = [] (double levelDb, int band) { return std::min (-0.6 * (levelDb - (-30.0 + 3.0 * band)), 24.0); };
    // The low tone sits at 20 Hz: nearer the crossover, its small share in the mid band (which is
    // not compressed, or even lifted) would add back to it.
    const std::vector<Case> cases {
        { "low band down", { { 20.0, -6.0 } }, 0, 1, { down (-6, 0) } },
        { "mid band down", { { 700.0, -6.0 } }, 0, 1, { down (-6, 1) } },
        { "high band down", { { 9000.0, -6.0 } }, 0, 1, { down (-6, 2) } },
        { "mid band up", { { 700.0, -45.0 } }, 1, 0, { up (-45, 1) } },
        { "upward gain stops at +24 dB", { { 700.0, -80.0 } }, 1, 0, { 24.0 } },
        { "half the upward amount", { { 9000.0, -45.0 } }, 0.5f, 0, { 0.5 * up (-45, 2) } },
        { "loud lows down while quiet highs come up", { { 20.0, -6.0 }, { 9000.0, -45.0 } }, 1, 1, { down (-6, 0), up (-45, 2) } },
    };

    for (const auto& c : cases)
    {
        EffectRig rig (fxCompressor);
        rig.set ("cmpMode", 1.0f);
        rig.set ("cmpThreshold", -30.0f);
        // A sine's level moves within each cycle. A very short attack with a very long release
        // keeps the envelope near the peak, which is the level the expected gains are computed
        // from.
        rig.set ("cmpAttack", 0.1f);
        rig.set ("cmpRelease", 2000.0f);
        rig.set ("cmpUpAmt", c.up);
        rig.set ("cmpDownAmt", c.down);
        rig.signal = [&c, rate = rig.rate] (std::int64_t t, float& l, float& r) {
            double s = 0.0;
            for (const auto& [hz, db] : c.tones)
                s += fromDb (db) * std::sin (kTwoPi * hz * static_cast<double> (t) / rate);
            l = r = static_cast<float> (s);
        };
        rig.run (1.5);

        for (size_t k = 0; k < c.tones.size(); ++k)
        {
            const auto [hz, db] = c.tones[k];
            // The last 0.4 s hold whole cycles even at 20 Hz (8 of them), and the Hann window
            // keeps the other tone of a two-tone case out of the reading.
            const auto measured = toDb (toneAmplitude (rig.left, hz, rig.rate, rig.left.size() - 19200, 19200) / fromDb (db));
            EXPECT_NEAR (measured, c.gainDb[k], 0.6) << c.name << " at " << hz << " Hz";
            // With no upward amount this allows no lift beyond 0.05 dB; at full amount it is the
            // 24 dB cap.
            EXPECT_LT (measured, 24.0 * c.up + 0.05) << c.name;
            std::printf ("[ott] %-42s %6.0f Hz at %+5.1f dB  want %+7.2f dB  got %+7.2f dB\n", c.name, hz, db, c.gainDb[k], measured);
        }
    }
}
} // namespace tesk::test
