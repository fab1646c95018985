#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/modulation/TempoDivisions.h"
#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
// The delay alone, fully wet, with no wow, no diffusion and open loop filters, so what comes out
// is the raw tap.
struct DelayRig : EffectRig
{
    explicit DelayRig (double sampleRate = kRate) : EffectRig (fxDelay, sampleRate)
    {
        set ("dlyMix", 1.0f);
        set ("dlyWow", 0.0f);
        set ("dlyDiffuse", 0.0f);
        set ("dlyHp", 20.0f);
        set ("dlyLp", 20000.0f);
        set ("dlyFeedback", 0.0f);
        set ("dlyPingPong", 0.0f);
    }

    const Delay& delay() { return engine().getEffects().delay; }
};

RackSignalRig::Signal impulseAt (std::int64_t when, float leftGain = 1.0f, float rightGain = 1.0f)
{
    return [=] (std::int64_t t, float& l, float& r) {
        l = t == when ? leftGain : 0.0f;
        r = t == when ? rightGain : 0.0f;
    };
}

size_t loudest (const std::vector<float>& y, size_t from = 0, size_t to = SIZE_MAX)
{
    size_t best = from;
    for (size_t i = from; i < std::min (to, y.size()); ++i)
        if (std::abs (y[i]) > std::abs (y[best]))
            best = i;
    return best;
}

double energy (const std::vector<float>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min (to, y.size()); ++i)
        sum += static_cast<double> (y[i]) * y[i];
    return sum;
}
} // namespace

TEST (Delay, SyncedDivisionsLandWhereTheTempoTablePutsThemOrAtTheEndOfTheLine)
{
    // At 120 BPM the line of 131072 samples (2.73 s at 48 kHz) holds every division up to "1/1";
    // "2/1", "4/1" and "8/1" stop at its end. The diffuser's latency is part of every echo.
    for (int division = 0; division < kNumTempoDivisions; ++division)
    {
        DelayRig rig;
        rig.set ("dlySync", 1.0f);
        rig.set ("dlyDivL", static_cast<float> (division));
        rig.set ("dlyDivR", static_cast<float> (division));
        rig.signal = impulseAt (0);

        const auto wanted = tempoDivisionSeconds (division, 120.0) * rig.rate;
        const auto latency = rig.delay().delayDiffuser[0].latency;
        const auto fits = wanted - latency <= rig.delay().delayLine[0].size - 22;
        const auto expected = fits ? wanted : rig.delay().delayLine[0].size - 22 + latency;
        rig.run (std::min (wanted, expected) / rig.rate + 0.05);

        const auto echo = loudest (rig.left);
        EXPECT_EQ (static_cast<double> (echo), std::round (expected)) << "division " << division;
        EXPECT_NEAR (rig.left[echo], 1.0f, 1.0e-4f) << "division " << division;
        EXPECT_EQ (fits, division > 2) << "division " << division;
        if (division == 6)
        {
            EXPECT_EQ (echo, 24000u) << "a quarter at 120 BPM is half a second";
        }
    }
}

TEST (Delay, TimesBelowTheDiffusersLatencyClampToItsMinimumAndSlowTemposCountAsTwenty)
{
    struct Case { const char* name; bool sync; float timeMs; int division; double bpm; double expectedSamples; };
    const auto latency = 149.0 + 274.0 + 384.0 + 557.0;
    for (const auto& c : { Case { "1 ms free", false, 1.0f, 0, 120.0, latency + 5.0 },
                           Case { "28 ms free", false, 28.0f, 0, 120.0, latency + 5.0 },
                           Case { "40 ms free", false, 40.0f, 0, 120.0, 1920.0 },
                           Case { "1/64 at 999 BPM", true, 0.0f, 15, 999.0, latency + 5.0 },
                           Case { "1/16 at 10 BPM counts as 20", true, 0.0f, 11, 10.0, 0.75 * 48000.0 } })
    {
        DelayRig rig;
        rig.set ("dlySync", c.sync ? 1.0f : 0.0f);
        rig.set ("dlyTimeL", std::max (c.timeMs, 1.0f));
        rig.set ("dlyDivL", static_cast<float> (c.division));
        FxSnapshot fx;
        fx.dlySync = c.sync;
        fx.dlyTimeL = c.timeMs;
        fx.dlyDivL = c.division;
        fx.tempo = c.bpm;
        const auto& delay = rig.delay();
        EXPECT_DOUBLE_EQ (delay.tapTarget (delay.requestedSamples (fx, false)) + delay.delayDiffuser[0].latency, c.expectedSamples) << c.name;

        if (! c.sync)
        {
            rig.signal = impulseAt (0);
            rig.run (c.expectedSamples / rig.rate + 0.02);
            EXPECT_EQ (static_cast<double> (loudest (rig.left)), c.expectedSamples) << c.name;
        }
    }
}

TEST (Delay, FullFeedbackStaysBoundedAndABadSampleDoesNotPersist)
{
    // Feedback 0.98 on a loud sine builds far past full scale without the write guard; the stored
    // signal never exceeds 2.5.
    DelayRig rig;
    rig.set ("dlySync", 0.0f);
    rig.set ("dlyTimeL", 100.0f);
    rig.set ("dlyTimeR", 130.0f);
    rig.set ("dlyFeedback", 0.98f);
    rig.set ("dlyPingPong", 1.0f);
    rig.set ("dlyDiffuse", 1.0f);
    rig.set ("dlyWow", 1.0f);
    const auto tone = RackSignalRig::sine (220.0, rig.rate, 1.0f, 0.8f);
    rig.signal = [&] (std::int64_t t, float& l, float& r) {
        tone (t, l, r);
        if (t == 96000)
            l = std::numeric_limits<float>::infinity();
        if (t == 96001)
            r = std::numeric_limits<float>::quiet_NaN();
        if (t > 144000)
            l = r = 0.0f;
    };
    rig.run (8.0);

    for (size_t i = 0; i < rig.left.size(); ++i)
    {
        if (i == 96000 || i == 96001)
            continue; // the dry path carries the bad sample itself; the processor repairs it
        ASSERT_TRUE (std::isfinite (rig.left[i]) && std::isfinite (rig.right[i])) << i;
        ASSERT_LE (std::max (std::abs (rig.left[i]), std::abs (rig.right[i])), 2.5f) << i;
    }
    EXPECT_GT (peak (rig.left), 2.2f) << "the loop builds up to the guard";
    // The loop still rings after the bad samples passed through it.
    EXPECT_GT (peak (rig.left, 200000), 0.5f);
    EXPECT_GT (peak (rig.right, 200000), 0.5f);
}

TEST (Delay, PingPongSendsEachRepeatToTheOtherChannel)
{
    DelayRig rig;
    rig.set ("dlySync", 0.0f);
    rig.set ("dlyTimeL", 100.0f);
    rig.set ("dlyTimeR", 100.0f);
    rig.set ("dlyFeedback", 0.6f);
    rig.set ("dlyPingPong", 1.0f);
    rig.signal = impulseAt (0, 1.0f, 0.0f);
    rig.run (0.75);

    const size_t period = 4800;
    for (size_t k = 1; k <= 6; ++k)
    {
        const auto from = k * period - 200, to = k * period + 200;
        const auto l = energy (rig.left, from, to), r = energy (rig.right, from, to);
        const auto& louder = k % 2 == 1 ? l : r;
        const auto& quieter = k % 2 == 1 ? r : l;
        EXPECT_GT (louder, 0.1 * std::pow (0.36, static_cast<double> (k - 1))) << "repeat " << k;
        EXPECT_LT (quieter, 1.0e-6 * louder) << "repeat " << k;
    }
}

TEST (Delay, ATimeChangeCrossfadesBetweenTapsWithoutEverHoldingMoreThanFour)
{
    // A constant signal in the line reads back as the sum of the tap weights: 1 when alone, and the
    // equal-power fade's sin + cos in between, never above sqrt 2.
    RingDelay line;
    line.prepare (4096);
    for (int i = 0; i < 4096; ++i)
        line.write (1.0f);

    CrossfadeDelay taps;
    taps.fadeLength = 100.0;
    taps.setTarget (1000.0);
    EXPECT_EQ (taps.tapCount, 1);
    taps.setTarget (1000.5);
    EXPECT_EQ (taps.tapCount, 1) << "half a sample changes nothing";
    EXPECT_DOUBLE_EQ (taps.currentTarget, 1000.0);

    taps.setTarget (1200.0);
    EXPECT_EQ (taps.tapCount, 2);
    // During the first half of the fade later changes wait; only the last is kept.
    taps.setTarget (1300.0);
    taps.setTarget (1400.0);
    EXPECT_EQ (taps.tapCount, 2);
    EXPECT_DOUBLE_EQ (taps.pendingTarget, 1400.0);

    float most = 0.0f;
    int reads = 0;
    for (; reads < 300; ++reads)
    {
        const auto v = taps.read (line, 0.0);
        most = std::max (most, v);
        ASSERT_LE (taps.tapCount, 4);
        if (reads % 7 == 0)
            taps.setTarget (1500.0 + reads); // a stream of changes
    }
    EXPECT_LE (most, std::sqrt (2.0f) + 1.0e-5f);
    EXPECT_GE (most, 1.0f);

    for (int i = 0; i < 400; ++i)
        taps.read (line, 0.0);
    EXPECT_EQ (taps.tapCount, 1);
    EXPECT_DOUBLE_EQ (taps.taps[0].gain, 1.0);
    EXPECT_NEAR (taps.read (line, 0.0), 1.0f, 1.0e-6f);
}

TEST (Delay, WowSwingsTheEchoByItsDepthAndNoWowHoldsItStill)
{
    // "dlyWow" 1: a wow of 0.18 % at 0.9 Hz and flutters of 0.06 %, as a delay swing of up to
    // rate * (0.0018 / (2 pi 0.9) + 0.0006 (0.6 / (2 pi 6.3) + 0.4 / (2 pi 9.7))) samples.
    for (const auto wow : { 0.0f, 1.0f })
    {
        DelayRig rig;
        rig.set ("dlySync", 0.0f);
        rig.set ("dlyTimeL", 50.0f);
        rig.set ("dlyWow", wow);
        rig.signal = [] (std::int64_t t, float& l, float& r) { l = r = t % 4800 == 0 ? 1.0f : 0.0f; };
        rig.run (3.0);

        double widest = 0.0;
        for (size_t k = 10; k < 29; ++k) // past the settings' glide
        {
            const auto at = loudest (rig.left, k * 4800, k * 4800 + 4800);
            widest = std::max (widest, std::abs (static_cast<double> (at) - static_cast<double> (k * 4800 + 2400)));
        }
        const auto most = 48000.0 * (0.0018 / (kTwoPi * 0.9) + 0.0006 * (0.6 / (kTwoPi * 6.3) + 0.4 / (kTwoPi * 9.7)));
        if (wow == 0.0f)
        {
            EXPECT_EQ (widest, 0.0);
        }
        else
        {
            EXPECT_LE (widest, most + 1.0);
            EXPECT_GE (widest, 0.4 * most);
        }
        std::printf ("[delay] wow %.0f: echo swings by %.1f samples (bound %.1f)\n", wow, widest, most);
    }
}
} // namespace tesk::test
