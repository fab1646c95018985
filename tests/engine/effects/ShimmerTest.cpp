#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
constexpr double kTone = 440.0;


// A steady tone into the fully wet reverb; the tail between 2 and 4 s.
std::vector<float> shimmerTail (bool legacy, int interval, float shimmer)
{
    EffectRig rig (fxReverb);
    rig.set ("revMix", 1.0f);
    rig.set ("revDecay", 4.0f);
    rig.set ("revDamp", 0.0f);
    rig.set ("revShimmer", shimmer);
    rig.set ("revShimmerInt", static_cast<float> (interval));
    rig.engine().params.reverbDspRev.store (legacy ? 0 : 1);
    rig.signal = RackSignalRig::sine (kTone, rig.rate, 0.3f, 0.3f);
    rig.run (4.0);
    return { rig.left.begin() + 96000, rig.left.begin() + 192000 };
}

// The level of the component at hz; with a spread, the power of the bins from `spread` cents
// below to `spread` cents above hz, where a detuned voice wobbles.
double levelAt (const std::vector<float>& x, double hz, double spread = 0.0)
{
    if (spread <= 0.0)
        return toDb (toneAmplitude (x, hz, 48000.0, 0, x.size()));
    const auto spacing = 48000.0 / static_cast<double> (x.size());
    double power = 0.0;
    for (auto f = hz * std::pow (2.0, -spread / 1200.0); f <= hz * std::pow (2.0, spread / 1200.0); f += spacing)
        power += std::pow (toneAmplitude (x, f, 48000.0, 0, x.size()), 2.0);
    return 10.0 * std::log10 (std::max (power, 1.0e-300));
}
} // namespace

TEST (Shimmer, AddsEnergyAtTheIntervalsOfEachChoiceInBothVersions)
{
    // Version 1 shifts spectrally: an octave, a fifth, or two voices 15 cents either side (measured
    // over 7 cents about each, where the voices wobble). Version 0 shifts with grains: an octave, a
    // fifth, or an octave and an octave plus a fifth. What is not one of a choice's intervals stays
    // far below what is.
    struct Case { const char* name; bool legacy; int interval; std::vector<double> shifted; std::vector<double> absent; };
    const auto cents = [] (double c) { return kTone * std::pow (2.0, c / 1200.0); };
    const Case cases[] { { "version 1, Octave", false, 0, { 2.0 * kTone, 4.0 * kTone }, { 1.5 * kTone } },
                         { "version 1, Fifth", false, 1, { 1.5 * kTone, 2.25 * kTone }, { 2.0 * kTone } },
                         { "version 1, Detune", false, 2, { cents (15.0), cents (-15.0) }, { 2.0 * kTone, 1.5 * kTone } },
                         { "version 0, Octave", true, 0, { 2.0 * kTone }, { 1.5 * kTone, 3.0 * kTone } },
                         { "version 0, Fifth", true, 1, { 1.5 * kTone }, { 2.0 * kTone } },
                         { "version 0, Detune", true, 2, { 2.0 * kTone, 3.0 * kTone }, { 1.5 * kTone } } };

    for (const auto legacy : { false, true })
    {
        const auto plain = shimmerTail (legacy, 0, 0.0f);
        for (const auto& c : cases)
        {
            if (c.legacy != legacy)
                continue;
            const auto shimmering = shimmerTail (c.legacy, c.interval, 1.0f);
            const auto spread = c.interval == 2 && ! c.legacy ? 7.0 : 0.0;
            double weakest = 1.0e300;
            for (const auto hz : c.shifted)
            {
                const auto level = levelAt (shimmering, hz, spread);
                const auto gain = level - levelAt (plain, hz, spread);
                weakest = std::min (weakest, level);
                EXPECT_GT (gain, 20.0) << c.name << " at " << hz << " Hz";
                std::printf ("[shimmer] %-18s %7.1f Hz: %+6.1f dB over no shimmer\n", c.name, hz, gain);
            }
            for (const auto hz : c.absent)
            {
                const auto below = weakest - levelAt (shimmering, hz, spread);
                EXPECT_GT (below, 30.0) << c.name << " at " << hz << " Hz";
                std::printf ("[shimmer] %-18s %7.1f Hz: %6.1f dB below its intervals\n", c.name, hz, below);
            }
        }
    }
}

TEST (Shimmer, SilenceStaysSilentAndTheShiftersScheduleFitsTheHop)
{
    EffectRig rig (fxReverb);
    rig.set ("revMix", 1.0f);
    rig.set ("revShimmer", 1.0f);
    rig.run (1.0);
    EXPECT_EQ (peak (rig.left), 0.0f);
    EXPECT_EQ (peak (rig.right), 0.0f);

    // At 48 kHz: frames of 16384, hops of 4096, 45 steps 91 samples apart.
    const auto& shifter = rig.engine().getEffects().reverbStage.reverb.spectralShifter;
    EXPECT_EQ (shifter.frameSize, 16384);
    EXPECT_EQ (shifter.hop, 4096);
    EXPECT_EQ (shifter.stepCount, 45);
    EXPECT_EQ (shifter.stepSpacing, 91);
    EXPECT_LT ((shifter.stepCount - 1) * shifter.stepSpacing, shifter.hop);
}

TEST (Shimmer, SpectralShifterMovesAToneByItsRatio)
{
    // Straight through the shifter: after its latency a 1 kHz tone comes out at the ratio, and
    // the wobble of the detuned voices stays within 3 cents of their ratios.
    for (const auto ratio : { 1.5, 2.0, 0.75 })
    {
        SpectralShifter shifter;
        shifter.prepare (48000.0);
        shifter.setVoices (ratio, ratio, 1, 0.0);
        std::vector<float> out;
        for (int i = 0; i < 96000; ++i)
            out.push_back (shifter.process (0.5f * static_cast<float> (std::sin (kTwoPi * 1000.0 * i / 48000.0))));
        const std::vector<float> tail (out.begin() + 48000, out.end());
        const auto wanted = toneAmplitude (tail, 1000.0 * ratio, 48000.0, 0, tail.size());
        const auto source = toneAmplitude (tail, 1000.0, 48000.0, 0, tail.size());
        EXPECT_GT (wanted, 0.3) << ratio;
        EXPECT_LT (source, 0.01 * wanted) << ratio;
    }

    SpectralShifter detuned;
    detuned.prepare (48000.0);
    detuned.setVoices (std::pow (2.0, 1.0 / 80.0), std::pow (2.0, -1.0 / 80.0), 2, 3.0);
    double widest = 0.0;
    for (int frame = 0; frame < 400; ++frame)
    {
        for (int i = 0; i < detuned.hop; ++i)
            detuned.process (0.0f);
        widest = std::max (widest, std::abs (1200.0 * std::log2 (detuned.voiceRatios[0]) - 15.0));
        EXPECT_NEAR (1200.0 * std::log2 (detuned.voiceRatios[1]), -15.0, 3.0 + 1.0e-9);
    }
    EXPECT_NEAR (widest, 3.0, 0.05);
}
} // namespace tesk::test
