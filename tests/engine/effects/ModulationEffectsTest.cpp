/*
 * Measures the chorus, phaser and flanger from outside: each case builds a fresh rig, sets
 * parameters, renders a generated signal and compares the output with delays or notch frequencies
 * computed here. The delay effects are probed with impulses, whose echoes centroid turns into
 * sub-sample delays; the phaser is probed with sine tones and, at a very slow rate, through its
 * phase counter. The LFO predictions count samples from the rig's start, so a sweep measured on an
 * already running rig would no longer line up with lfoPhase.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
constexpr double kPi = 3.141592653589793;

// Impulses fall on sample 0 and each multiple of spacing, alike on both sides. The spacing must be
// longer than the latest echo measured, or echoes of two impulses share a window.
RackSignalRig::Signal impulses (std::int64_t spacing)
{
    return [spacing] (std::int64_t t, float& l, float& r) { l = r = (t % spacing == 0) ? 1.0f : 0.0f; };
}

// The centre of mass of y[from, to), as an absolute position: for an impulse read through an
// interpolating delay, exactly where the read sat.
double centroid (const std::vector<float>& y, size_t from, size_t to, double* area = nullptr)
{
    // With linear interpolation, a read at 40.7 leaves 0.3 at sample 40 and 0.7 at 41, and moment
    // / sum gives back 40.7. The sum is also the echo's gain. The window must hold one echo and
    // nothing else: silence would divide by zero, and a neighbour would pull the result towards
    // itself.
    double sum = 0.0, moment = 0.0;
    for (size_t i = from; i < to && i < y.size(); ++i)
    {
        sum += y[i];
        moment += static_cast<double> (i) * y[i];
    }
    if (area != nullptr)
        *area = sum;
    return moment / sum;
}

// The LFO phase at output sample i: advanced before it is used, from 0 at prepare.
double lfoPhase (double i, double hz, double rate)
{
    // At 1 Hz and 48 kHz, sample 0 has phase 1/48000 and sample 47999 has wrapped to 0.
    const auto p = (i + 1.0) * hz / rate;
    return p - std::floor (p);
}

double msToSamples (double ms, double rate) { return ms * 0.001 * rate; }
} // namespace

TEST (Chorus, EachVoiceSwingsAroundItsBaseDelayAtTheRate)
{
    struct Case { const char* name; int voices; float depth, rate; };
    for (const auto& c : { Case { "two voices, half depth, 0.5 Hz", 2, 0.5f, 0.5f }, Case { "no depth: fixed delays, both sides alike", 3, 0.0f, 1.0f },
                           Case { "four voices, 0.3 depth, 3 Hz", 4, 0.3f, 3.0f } })
    {
        EffectRig rig (fxChorus);
        rig.set ("choVoices", static_cast<float> (c.voices));
        rig.set ("choDepth", c.depth);
        rig.set ("choRate", c.rate);
        rig.set ("choMix", 1.0f);
        const std::int64_t spacing = 1440; // 30 ms: past the longest voice
        rig.signal = impulses (spacing);
        rig.run (1.5);

        const auto rate = rig.rate;
        const auto swing = msToSamples (3.5 * c.depth, rate);
        double worst = 0.0, widest = 0.0;
        // An impulse counts only if the next one also starts inside the recording, so its echoes
        // are complete.
        for (std::int64_t t0 = 0; t0 + spacing < static_cast<std::int64_t> (rig.left.size()); t0 += spacing)
        {
            for (int j = 0; j < c.voices; ++j)
            {
                // Bases are 240 samples apart at 48 kHz, so windows stay separate while swing + 6
                // is below 120. At depth 0.5 the swing is 84: voice 0 is searched from about 246
                // to 426, voice 1 from 486 to 666. Dry signal at t0 falls before them all.
                const auto base = msToSamples (7.0 + 5.0 * j, rate);
                const auto from = static_cast<size_t> (t0 + static_cast<std::int64_t> (base - swing) - 6);
                const auto to = static_cast<size_t> (t0 + static_cast<std::int64_t> (base + swing) + 6);
                // Read after the write: a voice at delay d returns the input d - 1 samples ago.
                for (const auto side : { 1.0, -1.0 })
                {
                    // The delay depends on the LFO at the moment the echo comes out, which depends
                    // on the delay. Starting from the base and substituting four times settles
                    // this, because the delay changes by at most about 0.02 samples per sample in
                    // these cases, so each pass shrinks the error some fifty times.
                    double expected = base - 1.0;
                    for (int k = 0; k < 4; ++k)
                        expected = base - 1.0 + side * swing * std::sin (kTwoPi * (lfoPhase (static_cast<double> (t0) + expected, c.rate, rate) + static_cast<double> (j) / c.voices));
                    const auto& y = side > 0 ? rig.left : rig.right;
                    const auto measured = centroid (y, from, to) - static_cast<double> (t0);
                    worst = std::max (worst, std::abs (measured - expected));
                    widest = std::max (widest, std::abs (measured - (base - 1.0)));
                }
            }
        }
        EXPECT_LT (worst, 0.05) << c.name;
        // Without this check a sweep that is too small could only show up as a delay error. The
        // added 0.05 keeps a usable tolerance when the depth, and so the swing, is zero.
        EXPECT_NEAR (widest, swing, 0.02 * swing + 0.05) << c.name;
        std::printf ("[chorus] %-42s swing %.3f ms (want %.3f)  worst delay error %.4f samples\n", c.name,
                     widest / (0.001 * rate), 3.5 * c.depth, worst);
    }
}

TEST (Phaser, NotchesWhereTheStagesTurnHalfACycleAtDepthZero)
{
    // Each first-order all-pass turns 2 atan(tan(pi f / rate) / t) with t = tan(pi 300 / rate); the
    // dry half cancels the chain wherever n stages add up to an odd multiple of pi.
    const auto rate = 48000.0;
    const auto t = std::tan (kPi * 300.0 / rate);
    // Solves the all-pass formula for f. With two stages the notch needs pi / 2 per stage: tan(pi
    // / 4) is 1, so the result is 300 Hz.
    const auto frequencyAt = [&] (double perStage) { return std::atan (t * std::tan (perStage / 2.0)) * rate / kPi; };

    for (const auto stages : { 2, 4, 6, 8 })
    {
        EffectRig rig (fxPhaser);
        rig.set ("phsDepth", 0.0f);
        rig.set ("phsStages", static_cast<float> (stages));
        rig.set ("phsFeedback", 0.0f);
        rig.set ("phsMix", 1.0f);

        // Gives one notch per pair of stages, each followed by the peak where the chain is back in
        // phase with the dry half. Four stages notch at pi / 4 and 3 pi / 4 per stage and peak at
        // pi / 2.
        for (int m = 0; 2 * m + 1 < stages; ++m)
        {
            for (const auto& [turns, wantNotch] : { std::pair { (2.0 * m + 1.0) * kPi / stages, true }, std::pair { 2.0 * (m + 1) * kPi / stages, false } })
            {
                const auto hz = frequencyAt (turns);
                // The last peak needs pi per stage, which only happens at half the sample rate,
                // where a tone can't be measured.
                if (hz > 0.45 * rate)
                    continue;
                rig.signal = RackSignalRig::sine (hz, rate, 0.5f, 0.5f);
                rig.run (0.4);
                const auto db = toDb (toneAmplitude (rig.left, hz, rate, 9600, 9600) / 0.5);
                if (wantNotch)
                    EXPECT_LT (db, -40.0) << stages << " stages, notch at " << hz << " Hz";
                else
                    EXPECT_NEAR (db, 0.0, 0.05) << stages << " stages, peak at " << hz << " Hz";
                std::printf ("[phaser] %d stages, %s at %7.1f Hz: %+7.1f dB\n", stages, wantNotch ? "notch" : "peak ", hz, db);
            }
        }
    }
}

TEST (Phaser, TheNotchSweepsThroughItsRangeAtTheRate)
{
    // Two stages notch exactly at fc = 300 Hz 2^(3.5 depth (0.5 + 0.5 sin 2 pi phase)): a probe tone
    // inside the range dips twice per cycle, where the sweep passes it; one outside never does.
    struct Case { float depth, rate; double hz; bool dips; };
    // Full depth sweeps 300 to about 3394 Hz, half depth 300 to about 1009 Hz, which decides
    // whether each probe dips.
    for (const auto& c : { Case { 1.0f, 1.0f, 1000.0, true }, Case { 1.0f, 2.0f, 3000.0, true }, Case { 1.0f, 1.0f, 5000.0, false },
                           Case { 0.5f, 1.0f, 700.0, true }, Case { 0.5f, 1.0f, 2000.0, false } })
    {
        EffectRig rig (fxPhaser);
        rig.set ("phsDepth", c.depth);
        rig.set ("phsRate", c.rate);
        rig.set ("phsStages", 2.0f);
        rig.set ("phsFeedback", 0.0f);
        rig.set ("phsMix", 1.0f);
        rig.signal = RackSignalRig::sine (c.hz, rig.rate, 0.5f, 0.5f);
        rig.run (2.2);

        // The envelope: the peak over each whole probe period.
        const auto period = static_cast<size_t> (std::ceil (rig.rate / c.hz));
        std::vector<double> envelope;
        for (size_t i = 0; i + period <= rig.left.size(); i += period)
        {
            float p = 0.0f;
            for (size_t k = 0; k < period; ++k)
                p = std::max (p, std::abs (rig.left[i + k]));
            envelope.push_back (toDb (p / 0.5));
        }

        // Must come before the asin below: a probe outside the sweep, such as 5000 Hz at full
        // depth, gives s of about 1.32, which has no arcsine. The first ten periods are left out
        // as start-up.
        if (! c.dips)
        {
            EXPECT_GT (*std::min_element (envelope.begin() + 10, envelope.end()), -12.0) << c.hz;
            continue;
        }

        // Solves the sweep formula for the sine that puts fc on the probe. For 1000 Hz at full
        // depth s is about -0.007, so the crossings lie at phases of about 0.999 and 0.501.
        const auto s = 2.0 * std::log2 (c.hz / 300.0) / (3.5 * c.depth) - 1.0;
        const auto a = std::asin (s) / kTwoPi;
        int dips = 0;
        for (int cycle = 0; cycle < 4; ++cycle)
        {
            // A sine takes each value twice per cycle, at a and 0.5 - a; a negative a is moved up
            // into the cycle.
            for (const auto phase : { a < 0.0 ? a + 1.0 : a, 0.5 - a })
            {
                const auto when = (phase + cycle) / c.rate; // seconds
                // Positions count envelope entries, not samples: 30 ms is 30 entries for a 1000 Hz
                // probe at 48 kHz.
                const auto centre = static_cast<std::int64_t> (when * rig.rate / static_cast<double> (period));
                const auto reach = static_cast<std::int64_t> (0.03 * rig.rate / static_cast<double> (period));
                // Keeps the search inside the envelope and clear of the start-up; crossings beyond
                // the 2.2 s run drop out here.
                if (centre - reach < 10 || centre + reach >= static_cast<std::int64_t> (envelope.size()))
                    continue;
                const auto lowest = std::min_element (envelope.begin() + centre - reach, envelope.begin() + centre + reach);
                const auto foundSeconds = static_cast<double> ((lowest - envelope.begin()) * static_cast<std::int64_t> (period)) / rig.rate;
                EXPECT_LT (*lowest, -20.0) << c.hz << " Hz near " << when << " s";
                EXPECT_NEAR (foundSeconds, when, 0.004) << c.hz << " Hz";
                ++dips;
            }
        }
        // Since crossings can be skipped, this stops the case from passing with too few of them
        // checked.
        EXPECT_GE (dips, 3) << c.hz;
        std::printf ("[phaser] depth %.1f rate %.0f Hz: probe %.0f Hz dips %d times where predicted\n", c.depth, c.rate, c.hz, dips);
    }
}

TEST (Phaser, SlowRatesKeepTheirRate)
{
    // 60 s at 0.01 Hz is 0.6 of a cycle.
    EffectRig rig (fxPhaser, 96000.0);
    // The phase moves only about 1.04e-7 per sample, close to the spacing of floats near 0.5
    // (6e-8), so a single-precision accumulator would drift far outside the tolerance.
    rig.set ("phsRate", 0.01f);
    rig.renderSamples (static_cast<int> (60.0 * 96000.0));
    ASSERT_EQ ((60 * 96000) % EngineTestRig::kBlock, 0);
    EXPECT_NEAR (rig.engine().getEffects().phaser.phaserPhase, 0.6, 1.0e-6);
}

TEST (Flanger, DelaySweepsFromItsMinimumByTheDepthAtTheRate)
{
    struct Case { const char* name; float depth, rate; };
    for (const auto& c : { Case { "no depth: 0.7 ms left, 0.714 ms right", 0.0f, 1.0f }, Case { "full depth at 2 Hz", 1.0f, 2.0f },
                           Case { "half depth at 0.5 Hz", 0.5f, 0.5f } })
    {
        EffectRig rig (fxFlanger);
        rig.set ("flgDepth", c.depth);
        rig.set ("flgRate", c.rate);
        rig.set ("flgFeedback", 0.0f);
        rig.set ("flgMix", 1.0f);
        // The longest delay, 6.7 ms times 1.02 on the right, is about 328 samples, so each echo
        // ends before the next impulse and inside the window of 20 to 400.
        const std::int64_t spacing = 480;
        rig.signal = impulses (spacing);
        rig.run (1.2);

        const auto rate = rig.rate;
        double worst = 0.0, lowest = 1.0e9, highest = 0.0;
        for (std::int64_t t0 = 0; t0 + spacing < static_cast<std::int64_t> (rig.left.size()); t0 += spacing)
        {
            for (const auto stretch : { 1.0, 1.02 })
            {
                const auto& y = stretch == 1.0 ? rig.left : rig.right;
                ASSERT_EQ (y[static_cast<size_t> (t0)], 1.0f); // the dry signal passes at full level
                // Solved by substitution as for the chorus, but with no sample taken off the
                // delay.
                double expected = msToSamples (0.7, rate);
                for (int k = 0; k < 4; ++k)
                    expected = stretch * msToSamples (0.7 + 6.0 * c.depth * (0.5 + 0.5 * std::sin (kTwoPi * lfoPhase (static_cast<double> (t0) + expected, c.rate, rate))), rate);
                // The area is the echo's gain, 0.7. Its tolerance follows the steepest slope of
                // the delay, whose swing is 3 ms either way: about 0.03 at full depth and 2 Hz,
                // and 1.0e-4 when nothing moves.
                double area = 0.0;
                const auto measured = centroid (y, static_cast<size_t> (t0 + 20), static_cast<size_t> (t0 + 400), &area) - static_cast<double> (t0);
                // A moving delay stretches or squeezes what it reads by its own rate of change.
                EXPECT_NEAR (area, 0.7, 0.7 * 1.15 * kTwoPi * c.rate * 0.003 * c.depth + 1.0e-4) << c.name;
                worst = std::max (worst, std::abs (measured - expected));
                if (stretch == 1.0)
                {
                    lowest = std::min (lowest, measured);
                    highest = std::max (highest, measured);
                }
            }
        }
        EXPECT_LT (worst, 0.05) << c.name;
        std::printf ("[flanger] %-40s left delay %.3f to %.3f ms, worst error %.4f samples\n", c.name,
                     lowest / (0.001 * rate), highest / (0.001 * rate), worst);
    }
}

TEST (Flanger, FeedbackRepeatsTheEchoAndMixZeroLeavesTheInput)
{
    EffectRig rig (fxFlanger);
    rig.set ("flgDepth", 0.0f);
    rig.set ("flgFeedback", 0.5f);
    rig.set ("flgMix", 1.0f);
    rig.signal = impulses (4800);
    rig.run (0.1);

    // Echo k sits at k times 33.6 samples with 0.7 of the feedback to the power k - 1.
    for (int k = 1; k <= 3; ++k)
    {
        // Echoes are 33.6 samples apart, so windows of 8 either side can't overlap. The expected
        // areas are 0.7, 0.35 and 0.175.
        double area = 0.0;
        const auto at = centroid (rig.left, static_cast<size_t> (33.6 * k - 8), static_cast<size_t> (33.6 * k + 8), &area);
        EXPECT_NEAR (at, 33.6 * k, 0.05) << k;
        EXPECT_NEAR (area, 0.7 * std::pow (0.5, k - 1), 1.0e-4) << k;
    }

    rig.set ("flgMix", 0.0f);
    rig.signal = RackSignalRig::sine (440.0, rig.rate, 0.5f, 0.3f);
    // The signal's clock runs on between runs, so its start is kept to generate the same input
    // again for comparison.
    const auto start = rig.t;
    rig.run (0.05);
    for (size_t i = 0; i < rig.left.size(); ++i)
    {
        float l, r;
        rig.signal (start + static_cast<std::int64_t> (i), l, r);
        // Exact equality from the first sample: nothing of the earlier echoes may leak through,
        // and the new mix must already hold.
        ASSERT_EQ (rig.left[i], l) << i;
        ASSERT_EQ (rig.right[i], r) << i;
    }
}
} // namespace tesk::test
