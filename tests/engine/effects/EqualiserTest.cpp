/*
 * Measures the equaliser effect from outside by feeding sines through an effect rig and comparing
 * the output amplitude with the input amplitude. The first test walks a table of settings, builds
 * a rig for each row and checks the gain in dB at several frequencies. The second follows the gain
 * over time: it must be in place from the first block, then fall exponentially in dB when the
 * setting changes. Both rely on the rig keeping its state between runs, so one run continues where
 * the last one stopped.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
constexpr float kProbeLevel = 0.25f;

// Gain in dB of the rig's effect for a sine at hz, from its settled output.
double probeDb (EffectRig& rig, double hz)
{
    // Both channels get the same level, so a left and right result that differ point to the effect
    // and not to the input.
    rig.signal = RackSignalRig::sine (hz, rig.rate, kProbeLevel, kProbeLevel);
    rig.run (0.3);
    // The first 0.12 s are skipped because the rig is reused between probes and may still ring
    // from the previous tone. At 48 kHz the window starts at sample 5760 and spans 7680, ending at
    // 13440 of the 14400 requested.
    const auto from = static_cast<size_t> (0.12 * rig.rate);
    const auto length = static_cast<size_t> (0.16 * rig.rate);
    // Dividing by the input level turns amplitude into gain: a measured 0.5 over 0.25 is 2, about
    // +6.02 dB.
    const auto left = toDb (toneAmplitude (rig.left, hz, rig.rate, from, length) / kProbeLevel);
    const auto right = toDb (toneAmplitude (rig.right, hz, rig.rate, from, length) / kProbeLevel);
    EXPECT_NEAR (left, right, 1.0e-3) << hz << " Hz";
    return left;
}
} // namespace

TEST (Equaliser, BandsAndTiltMeasuredWithSineProbes)
{
    struct Probe { double hz, db, tolerance; };
    struct Case
    {
        const char* name;
        double rate;
        float low, mid, midFreq, high, tilt;
        std::vector<Probe> probes;
    };

    // Bands add in dB, which the tilt row on top of low +6 shows: 6 + 3 = 9 dB at 25 Hz.
    // Tolerances are tight at a mid band's centre and wider where a shelf or skirt is still
    // approaching its final value.
    const std::vector<Case> cases {
        { "flat", 48000.0, 0, 0, 900, 0, 0, { { 40, 0, 0.01 }, { 900, 0, 0.01 }, { 15000, 0, 0.01 } } },
        { "low +12: full below, half at 120 Hz", 48000.0, 12, 0, 900, 0, 0, { { 25, 12, 0.3 }, { 120, 6, 0.2 }, { 5000, 0, 0.1 } } },
        { "low -15", 48000.0, -15, 0, 900, 0, 0, { { 25, -15, 0.4 }, { 120, -7.5, 0.2 }, { 5000, 0, 0.1 } } },
        { "mid +9 at 900 Hz", 48000.0, 0, 9, 900, 0, 0, { { 900, 9, 0.05 }, { 40, 0, 0.3 }, { 18000, 0, 0.3 } } },
        { "mid -15 at 3 kHz", 48000.0, 0, -15, 3000, 0, 0, { { 3000, -15, 0.05 }, { 100, 0, 0.2 } } },
        { "mid at the lowest and highest frequency", 48000.0, 0, 6, 100, 0, 0, { { 100, 6, 0.05 } } },
        { "mid at 8 kHz", 48000.0, 0, 6, 8000, 0, 0, { { 8000, 6, 0.05 } } },
        { "high +12: half at 6 kHz, full near the top", 48000.0, 0, 0, 900, 12, 0, { { 6000, 6, 0.2 }, { 20000, 12, 0.4 }, { 100, 0, 0.1 } } },
        { "tilt +1: lows down 3, highs up 3", 48000.0, 0, 0, 900, 0, 1, { { 25, -3, 0.15 }, { 20000, 3, 0.15 }, { 900, 0, 0.25 } } },
        { "tilt -1 on top of low +6", 48000.0, 6, 0, 900, 0, -1, { { 25, 9, 0.25 }, { 20000, -3, 0.15 } } },
        { "tilt +1 at 44.1 kHz", 44100.0, 0, 0, 900, 0, 1, { { 25, -3, 0.15 }, { 19000, 3, 0.2 } } },
        { "everything at 96 kHz", 96000.0, 6, -6, 2000, -6, 0, { { 25, 6, 0.2 }, { 2000, -6, 0.1 }, { 30000, -6, 0.2 } } },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row keeps filter state and gain glides of one row out of the next.
        EffectRig rig (fxEq, c.rate);
        rig.set ("eqLowGain", c.low);
        rig.set ("eqMidGain", c.mid);
        rig.set ("eqMidFreq", c.midFreq);
        rig.set ("eqHighGain", c.high);
        rig.set ("eqTilt", c.tilt);

        for (const auto& p : c.probes)
        {
            const auto measured = probeDb (rig, p.hz);
            EXPECT_NEAR (measured, p.db, p.tolerance) << c.name << " at " << p.hz << " Hz";
            std::printf ("[eq] %-44s %7.0f Hz  want %+6.2f dB  got %+7.3f dB\n", c.name, p.hz, p.db, measured);
        }
    }
}

TEST (Equaliser, StartsAtItsSettingsAndGlidesWithASixtyMillisecondTimeConstant)
{
    constexpr double kHz = 1000.0;
    constexpr size_t kCycle = 48; // samples of one 1 kHz cycle at 48 kHz
    EffectRig rig (fxEq);
    // The band is centred on the test tone, so the measured level is the band's full gain.
    rig.set ("eqMidFreq", static_cast<float> (kHz));
    rig.set ("eqMidGain", 12.0f);
    rig.signal = RackSignalRig::sine (kHz, rig.rate, kProbeLevel, kProbeLevel);

    // The first block already sits at +12 dB: no glide up from flat after prepare.
    rig.run (0.01);
    // Skips two cycles and measures five: samples 96 to 335 of the 480 rendered.
    EXPECT_NEAR (toDb (toneAmplitude (rig.left, kHz, rig.rate, 96, 5 * kCycle) / kProbeLevel), 12.0, 0.1);
    rig.run (0.1);

    // Back to flat: block k after the change sits at 12 e^(-k n / (0.06 rate)) dB.
    rig.set ("eqMidGain", 0.0f);
    for (int k = 1; k <= 8; ++k)
    {
        // Exactly one block per run, so that the k-th measurement belongs to the k-th block after
        // the change.
        rig.run (static_cast<double> (EngineTestRig::kBlock) / rig.rate);
        // The decay is in dB, not in linear gain: 60 ms after the change 12 / e, about 4.4 dB,
        // remains.
        const auto expected = 12.0 * std::exp (-k * EngineTestRig::kBlock / (0.06 * rig.rate));
        // Uses the last 240 samples of the block, five whole cycles. The subtraction is unsigned,
        // so the block must hold at least 240 samples.
        const auto measured = toDb (toneAmplitude (rig.left, kHz, rig.rate, EngineTestRig::kBlock - 5 * kCycle, 5 * kCycle) / kProbeLevel);
        EXPECT_NEAR (measured, expected, 0.15) << "block " << k;
    }
}
} // namespace tesk::test
