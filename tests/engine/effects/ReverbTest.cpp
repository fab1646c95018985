/*
 * Renders the reverb and checks its decay time, the damping of its high band, its loop gain, its
 * recovery from a non-finite sample, and its pre-delay, mix and width. Most tests go through
 * ReverbRig, which sets parameters, feeds a signal given as a function of the sample index and
 * collects the left and right output. Decay is read by turning windows of that output into a dB
 * envelope with bandPower and fitting a line to it in decayTime. The loop gain tests instead read
 * the equaliser coefficients inside the reverb after each update and evaluate them with
 * loopGainDb.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/effects/ReverbStage.h"
#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
// The reverb alone, fully wet, without pre-delay or shimmer.
struct ReverbRig : EffectRig
{
    explicit ReverbRig (double sampleRate = kRate, bool legacy = false) : EffectRig (fxReverb, sampleRate)
    {
        set ("revMix", 1.0f);
        set ("revPreDelay", 0.0f);
        set ("revShimmer", 0.0f);
        set ("revWidth", 1.0f);
        // 0 selects the legacy version and 1 the current one. It is stored straight into the
        // engine's parameters here, so it is in place before a test renders its first block.
        engine().params.reverbDspRev.store (legacy ? 0 : 1);
    }

    // Gives the tests the running instance, so that they can read its coefficients and state
    // between blocks.
    Reverb& reverb() { return engine().getEffects().reverbStage.reverb; }
};

// The decay time from the straight line through the envelope from `startDb` to `endDb` below its
// peak, windows of `windowSeconds`.
double decayTime (const std::vector<double>& envelope, double windowSeconds, double startDb, double endDb)
{
    // The envelope must hold at least one window, because the result of max_element is
    // dereferenced.
    const auto top = *std::max_element (envelope.begin(), envelope.end());
    size_t first = 0;
    while (first < envelope.size() && envelope[first] > top - startDb)
        ++first;
    while (first < envelope.size() && envelope[first] < top - startDb - 3.0 && first == 0)
        ++first;
    // The fit ends before the first window at or below top - endDb, so a floor further down cannot
    // flatten the slope.
    size_t last = first;
    while (last < envelope.size() && envelope[last] > top - endDb)
        ++last;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const auto n = static_cast<double> (last - first);
    for (size_t i = first; i < last; ++i)
    {
        const auto x = static_cast<double> (i) * windowSeconds;
        sx += x;
        sy += envelope[i];
        sxx += x * x;
        sxy += x * envelope[i];
    }
    // This is a least-squares slope and needs at least two windows: with one, n * sxx equals sx *
    // sx and the division is 0 / 0.
    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    // The time to fall by 60 dB: a slope of -20 dB per second gives 3 s.
    return -60.0 / slope;
}

// The summed power of the bins around hz in a Hann window of the signal at [from, from + length).
double bandPower (const std::vector<float>& x, double hz, double rate, size_t from, size_t length)
{
    double sum = 0.0;
    const auto spacing = rate / static_cast<double> (length);
    // Thirteen bins: 4800 samples at 48 kHz space them 10 Hz apart, so the sum reaches 60 Hz to
    // either side. A reverb tail is not a steady tone, and its energy spreads over neighbouring
    // bins.
    for (int k = -6; k <= 6; ++k)
    {
        const auto a = toneAmplitude (x, hz + k * spacing, rate, from, length);
        sum += a * a;
    }
    return sum;
}

// The loop gain of a line's equaliser as it runs: the float sections and broadband gain, at
// frequencies spread from 1 Hz to Nyquist.
double loopGainDb (const ReverbDecayEq& eq, double rate)
{
    // Keeps the highest gain found, since a single frequency at or above 0 dB is enough to stop
    // the tail from dying away there.
    double worst = -1.0e300;
    for (int j = 0; j <= 1200; ++j)
    {
        // The points are even in log frequency: j = 0 gives 1 Hz and j = 1200 gives Nyquist, so
        // the lows get as many points per octave as the highs.
        const auto hz = std::pow (0.5 * rate, j / 1200.0);
        const auto w = kTwoPi * hz / rate;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
        double power = 1.0;
        for (const auto& s : eq.sections)
        {
            // The coefficients are the floats the reverb runs with, and only the evaluation is in
            // double, so their rounding is part of the result. The denominator's leading
            // coefficient is taken as 1.
            const auto n = static_cast<double> (s.b0) + static_cast<double> (s.b1) * z1 + static_cast<double> (s.b2) * z2;
            const auto d = 1.0 + static_cast<double> (s.a1) * z1 + static_cast<double> (s.a2) * z2;
            power *= std::norm (n) / std::norm (d);
        }
        worst = std::max (worst, 10.0 * std::log10 (power) + 20.0 * std::log10 (static_cast<double> (eq.broadband)));
    }
    return worst;
}
} // namespace

TEST (Reverb, MeasuredDecayTimeTracksTheDecaySetting)
{
    // Damping 0. The decay is read in the band about 693 Hz, one of the equaliser's band centres:
    // off the energy envelope of the impulse response between 5 and 35 dB down (25 dB for the
    // longest), within 15 %. Below about 0.3 s the input all-passes and the reflections, which do
    // not follow the decay setting, hold the response up for about 0.25 s.
    for (const auto decay : { 0.1f, 0.3f, 1.0f, 2.2f, 5.0f, 12.0f, 20.0f })
    {
        ReverbRig rig;
        rig.set ("revDecay", decay);
        rig.set ("revDamp", 0.0f);
        rig.set ("revSize", 0.5f);
        rig.signal = [] (std::int64_t t, float& l, float& r) { l = r = t == 0 ? 1.0f : 0.0f; };
        const auto endDb = decay > 10.0f ? 25.0 : 35.0;
        // Long enough to fall 10 dB past the end of the fit, plus 0.2 s for the onset: a decay of
        // 2.2 s renders 0.2 + 2.2 * 45 / 60 = 1.85 s.
        rig.run (0.2 + static_cast<double> (decay) * (endDb + 10.0) / 60.0);

        // The window is the time of a 2 dB fall, within limits: at 48 kHz a decay of 1 s gives
        // 1600 samples, 0.1 s is raised from 160 to 480, and 20 s is cut from 32000 to 9600.
        const auto window = static_cast<size_t> (std::clamp (static_cast<double> (decay) * rig.rate / 30.0, 480.0, 9600.0));
        std::vector<double> envelope;
        for (size_t from = 0; from + window <= rig.left.size(); from += window / 2)
            envelope.push_back (10.0 * std::log10 (bandPower (rig.left, 692.82, rig.rate, from, window)
                                                   + bandPower (rig.right, 692.82, rig.rate, from, window) + 1.0e-300));
        // Windows overlap by half, so envelope points are half a window apart; passing the full
        // window would double the measured time.
        const auto measured = decayTime (envelope, 0.5 * static_cast<double> (window) / rig.rate, 5.0, endDb);

        if (decay < 0.5f)
            EXPECT_LT (measured, 0.3) << "revDecay " << decay;
        else
            EXPECT_NEAR (measured, decay, 0.15 * decay) << "revDecay " << decay;
        std::printf ("[reverb] revDecay %5.1f s: measured %6.2f s (%+.1f %%)\n", decay, measured, 100.0 * (measured / decay - 1.0));
    }
}

TEST (Reverb, DampingShortensTheHighBandsDecay)
{
    // A noise burst, then the decay of the bands around 692 Hz (decaying in "revDecay") and 5.3 kHz
    // (in "revDecay" times 1 - 0.65 damping).
    for (const auto damp : { 0.0f, 0.5f, 1.0f })
    {
        ReverbRig rig;
        rig.set ("revDecay", 3.0f);
        rig.set ("revDamp", damp);
        SplitMix64 noise (9);
        rig.signal = [&noise] (std::int64_t t, float& l, float& r) {
            l = t < 4800 ? 0.5f * noise.nextNoise() : 0.0f;
            r = t < 4800 ? 0.5f * noise.nextNoise() : 0.0f;
        };
        rig.run (2.4);

        std::vector<float> sum (rig.left.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = rig.left[i] + rig.right[i];

        const auto bandDecay = [&] (double hz) {
            std::vector<double> envelope;
            const size_t window = 4800;
            for (size_t from = 14400; from + window <= sum.size(); from += window / 2)
                envelope.push_back (10.0 * std::log10 (bandPower (sum, hz, rig.rate, from, window)));
            // 0.05 s is the step of 2400 samples at 48 kHz. The limits of 0 and 200 dB let the fit
            // run to the last window: even at damping 1 the high band, decaying in about 1.05 s,
            // falls only some 120 dB in the 2.1 s measured.
            return decayTime (envelope, 0.05, 0.0, 200.0);
        };
        const auto mid = bandDecay (692.82), high = bandDecay (5291.5);
        EXPECT_NEAR (mid, 3.0, 0.45) << "damping " << damp;
        EXPECT_NEAR (high / mid, 1.0 - 0.65 * damp, 0.12) << "damping " << damp;
        std::printf ("[reverb] damping %.1f: 692 Hz decays in %.2f s, 5.3 kHz in %.2f s (ratio %.2f, asked %.2f)\n", damp, mid, high,
                     high / mid, 1.0 - 0.65 * damp);
    }
}

TEST (Reverb, EveryLinesLoopGainStaysBelowUnityAndTheTailStaysFiniteAcrossSettingsAndRates)
{
    // Jumps between extreme settings, block after block, so that the equalisers glide between
    // designs; at every block each line's loop gain, as its float sections run, stays below 0 dB.
    struct Setting { float decay, damp, size, shimmer; int interval; };
    const Setting settings[] { { 20.0f, 1.0f, 1.0f, 0.0f, 0 }, { 0.1f, 1.0f, 0.0f, 0.0f, 0 }, { 20.0f, 0.0f, 0.0f, 1.0f, 0 },
                               { 0.3f, 0.5f, 1.0f, 0.6f, 1 }, { 8.0f, 1.0f, 0.5f, 1.0f, 2 }, { 20.0f, 1.0f, 0.0f, 0.3f, 2 },
                               { 0.1f, 0.0f, 1.0f, 1.0f, 1 }, { 2.2f, 0.4f, 0.5f, 0.0f, 0 }, { 20.0f, 0.5f, 1.0f, 1.0f, 0 } };
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto legacy : { false, true })
        {
            ReverbRig rig (rate, legacy);
            SplitMix64 noise (3);
            rig.signal = [&noise] (std::int64_t t, float& l, float& r) {
                // Noise for 24000 samples, then silence for 48000, so both the driven reverb and
                // its free tail are checked.
                const auto on = (t / 24000) % 3 == 0;
                l = on ? noise.nextNoise() : 0.0f;
                r = on ? noise.nextNoise() : 0.0f;
            };

            double worstGain = -1.0e300;
            float loudest = 0.0f;
            int fullSolves = 0;
            for (int round = 0; round < 3; ++round)
            {
                for (const auto& s : settings)
                {
                    rig.set ("revDecay", s.decay);
                    rig.set ("revDamp", s.damp);
                    rig.set ("revSize", s.size);
                    rig.set ("revShimmer", s.shimmer);
                    rig.set ("revShimmerInt", static_cast<float> (s.interval));
                    // The first two rounds give each setting only six blocks, so a jump can land
                    // while the last glide is still under way. The third gives sixty, so that the
                    // designs can settle.
                    for (int b = 0; b < (round == 2 ? 60 : 6); ++b)
                    {
                        rig.render();
                        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
                        {
                            const auto l = rig.buffer.getSample (0, i), r = rig.buffer.getSample (1, i);
                            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << rate << " Hz, legacy " << legacy;
                            loudest = std::max ({ loudest, std::abs (l), std::abs (r) });
                        }
                        // Counts lines seen in state 3 after each block, so a line that stays
                        // there over several blocks counts several times. The total only has to
                        // show that this path was reached.
                        for (size_t i = 0; i < Reverb::kLines; ++i)
                            fullSolves += rig.reverb().busy[i] == 3 ? 1 : 0;
                        for (const auto& eq : rig.reverb().decayEq)
                        {
                            const auto gain = loopGainDb (eq, rate);
                            worstGain = std::max (worstGain, gain);
                            ASSERT_LT (gain, 0.0) << rate << " Hz, legacy " << legacy << ", decay " << s.decay << ", damping " << s.damp
                                                  << ", size " << s.size;
                        }
                    }
                }
            }
            EXPECT_LT (loudest, 8.0f) << rate << " Hz, legacy " << legacy;
            EXPECT_GT (fullSolves, 0) << "the sweep reaches targets the quick fit cannot meet";
            std::printf ("[reverb] %.1f kHz, version %d: highest loop gain %.4f dB, loudest output %.2f, %d full solves\n", rate / 1000.0,
                         legacy ? 0 : 1, worstGain, loudest, fullSolves);
        }
    }
}

TEST (Reverb, ThePeakGuardHoldsAGlideThatWouldRingBelowUnity)
{
    // Gains caught mid-glide with a 6 dB low shelf over a broadband cut of 1 dB would ring at
    // +5 dB below 150 Hz; the guard takes the excess off the broadband gain.
    for (const auto rate : { 44100.0, 96000.0 })
    {
        Reverb reverb;
        reverb.allocate (rate, ReverbRoom::hall());
        auto settings = ReverbStage::settingsFor (FxSnapshot {});
        // Settles the equaliser first, so that the gains written below are the only departure from
        // the design. No audio is needed: the glide advances with each updateParameters call.
        for (int i = 0; i < 40; ++i)
            reverb.updateParameters (settings, 512);
        ASSERT_LT (loopGainDb (reverb.decayEq[0], rate), 0.0);

        reverb.smoothedGains[0] = { 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f };
        reverb.updateParameters (settings, 512);
        EXPECT_GT (reverb.excess[0], 2.0f);
        EXPECT_LT (loopGainDb (reverb.decayEq[0], rate), 0.0) << rate;
        // The gains glide back to the design over these updates. The loop gain is checked at each
        // one, because a guard that let go too early would show only on the way.
        for (int i = 0; i < 60; ++i)
        {
            reverb.updateParameters (settings, 512);
            ASSERT_LT (loopGainDb (reverb.decayEq[0], rate), 0.0) << rate << ", update " << i;
        }
        EXPECT_EQ (reverb.excess[0], 0.0f) << "back on the design, nothing is taken off";
    }
}

TEST (Reverb, NonFiniteInputNeverPoisonsTheTail)
{
    for (const auto bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        ReverbRig rig;
        rig.set ("revDecay", 5.0f);
        rig.signal = [bad] (std::int64_t t, float& l, float& r) {
            l = r = t < 4800 ? 0.3f * std::sin (0.05f * static_cast<float> (t)) : 0.0f;
            // The bad sample comes on the left alone, 4800 samples after the burst ends, when only
            // the tail is sounding. The input stays silent afterwards, so if the lines were
            // cleared nothing could refill them, and the peak check at the end would fail.
            if (t == 9600)
                l = bad;
        };
        rig.run (1.0);
        // Sample 9600 itself is left out; the output has to be finite from the very next one.
        for (size_t i = 9601; i < rig.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (rig.left[i]) && std::isfinite (rig.right[i])) << i;
        EXPECT_GT (peak (rig.left, 40000), 1.0e-3f) << "the tail rings on";
    }
}

TEST (Reverb, PreDelayAndMixAndWidth)
{
    struct Case { float preDelayMs; int samples; };
    for (const auto& c : { Case { 0.0f, 3 }, Case { 200.0f, 9599 } })
    {
        ReverbRig rig;
        rig.set ("revPreDelay", c.preDelayMs);
        rig.signal = [] (std::int64_t t, float& l, float& r) { l = r = t == 0 ? 1.0f : 0.0f; };
        rig.run (0.3);
        // Nothing leaves before the pre-delay; the first reflection's tap is at least 2 samples on.
        const auto first = static_cast<size_t> (std::find_if (rig.left.begin(), rig.left.end(), [] (float v) { return v != 0.0f; }) - rig.left.begin());
        EXPECT_GE (first, static_cast<size_t> (c.samples)) << c.preDelayMs;
        // Pins the delay exactly where the check above gives only a lower bound: 200 ms at 48 kHz
        // is 9600 samples, less one is 9599. A setting of 0 ms still gives 4 samples, hence 3.
        EXPECT_EQ (rig.engine().getEffects().reverbStage.preDelaySamples (c.preDelayMs) - 1, c.samples) << c.preDelayMs;
    }

    ReverbRig rig;
    rig.set ("revMix", 0.0f);
    rig.signal = RackSignalRig::sine (300.0, rig.rate, 0.5f, -0.25f);
    rig.run (0.2);
    // At 48 kHz a 300 Hz period is 160 samples, which shares no factor with 97, so the spot checks
    // move through all its phases.
    for (size_t i = 0; i < rig.left.size(); i += 97)
        ASSERT_FLOAT_EQ (rig.left[i], 0.5f * static_cast<float> (std::sin (kTwoPi * 300.0 * static_cast<double> (i) / rig.rate)));

    rig.set ("revMix", 1.0f);
    rig.set ("revWidth", 0.0f);
    rig.run (0.5);
    // The input channels differ in level and sign, so equal outputs come from the width setting
    // and not from a mono source.
    for (size_t i = 0; i < rig.left.size(); ++i)
        ASSERT_NEAR (rig.left[i], rig.right[i], 1.0e-6f) << "width 0 is mono";
}
} // namespace tesk::test
