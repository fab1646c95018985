#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
// A steady tone into the fully wet reverb; the tail between 2 and 4 s.
std::vector<float> shimmerTail (bool legacy, int interval, float shimmer, double tone)
{
    EffectRig rig (fxReverb);
    rig.set ("revMix", 1.0f);
    rig.set ("revDecay", 4.0f);
    rig.set ("revDamp", 0.0f);
    rig.set ("revShimmer", shimmer);
    rig.set ("revShimmerInt", static_cast<float> (interval));
    rig.engine().params.reverbDspRev.store (legacy ? 0 : 1);
    rig.signal = RackSignalRig::sine (tone, rig.rate, 0.3f, 0.3f);
    rig.run (4.0);
    return { rig.left.begin() + 96000, rig.left.begin() + 192000 };
}

// The power of the bins from `lo` to `hi` cents about hz, dB. A grain shifter spreads a tone over
// its grain rate's sidebands, so its products are measured over a band, not at one frequency.
double bandDb (const std::vector<float>& x, double hz, double lo, double hi, double rate = 48000.0)
{
    // Every other bin: the window's main lobe is four bins wide.
    const auto spacing = 2.0 * rate / static_cast<double> (x.size());
    double power = 0.0;
    for (auto f = hz * std::pow (2.0, lo / 1200.0); f <= hz * std::pow (2.0, hi / 1200.0); f += spacing)
        power += std::pow (toneAmplitude (x, f, rate, 0, x.size()), 2.0);
    return 10.0 * std::log10 (std::max (power, 1.0e-300));
}

double cents (double ratio) { return 1200.0 * std::log2 (ratio); }
} // namespace

TEST (Shimmer, AddsEnergyAtTheIntervalsOfEachChoiceInBothVersions)
{
    // Version 1 shifts spectrally: an octave, a fifth, or two voices 15 cents either side. Version 0
    // shifts with grains: an octave, a fifth, or an octave and an octave plus a fifth. Each product
    // is measured over a band about its interval (for the detuned voices, 8 to 25 cents out) and
    // set against the same band of the tail without shimmer; an interval that is not the choice's
    // gains at least 40 dB less.
    struct Band { double lo, hi; };
    struct Case { const char* name; bool legacy; int interval; double tone; std::vector<Band> shifted; std::vector<Band> absent; double gain; };
    const auto around = [] (double ratio) { return Band { cents (ratio) - 50.0, cents (ratio) + 50.0 }; };
    const Case cases[] {
        { "version 1, Octave", false, 0, 440.0, { around (2.0), around (4.0) }, { around (1.5), around (3.0) }, 30.0 },
        { "version 1, Fifth", false, 1, 440.0, { around (1.5), around (2.25) }, { around (2.0), around (3.0) }, 30.0 },
        { "version 1, Detune", false, 2, 2000.0, { { 8.0, 25.0 }, { -25.0, -8.0 } }, { around (2.0), around (1.5) }, 6.0 },
        { "version 0, Octave", true, 0, 440.0, { around (2.0), around (4.0) }, { around (1.5), around (3.0) }, 30.0 },
        { "version 0, Fifth", true, 1, 440.0, { around (1.5) }, { around (2.0), around (3.0) }, 30.0 },
        { "version 0, Detune", true, 2, 440.0, { around (2.0), around (3.0) }, { around (1.5), { 8.0, 25.0 } }, 30.0 },
    };

    for (const auto& c : cases)
    {
        const auto plain = shimmerTail (c.legacy, c.interval, 0.0f, c.tone);
        const auto shimmering = shimmerTail (c.legacy, c.interval, 1.0f, c.tone);
        double least = 1.0e300;
        for (const auto& b : c.shifted)
        {
            const auto gain = bandDb (shimmering, c.tone, b.lo, b.hi) - bandDb (plain, c.tone, b.lo, b.hi);
            least = std::min (least, gain);
            EXPECT_GT (gain, c.gain) << c.name << ", " << b.lo << " to " << b.hi << " cents";
            std::printf ("[shimmer] %-18s %+6.0f to %+6.0f cents: %+6.1f dB over no shimmer\n", c.name, b.lo, b.hi, gain);
        }
        for (const auto& b : c.absent)
        {
            const auto gain = bandDb (shimmering, c.tone, b.lo, b.hi) - bandDb (plain, c.tone, b.lo, b.hi);
            EXPECT_LT (gain, std::max (least - 40.0, 3.0)) << c.name << ", " << b.lo << " to " << b.hi << " cents";
            std::printf ("[shimmer] %-18s %+6.0f to %+6.0f cents: %+6.1f dB (not its interval)\n", c.name, b.lo, b.hi, gain);
        }
    }
}

TEST (Shimmer, SilenceStaysSilentAndTheSpectralScheduleFitsTheHop)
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

TEST (Shimmer, EachShifterMovesAToneByItsRatios)
{
    // Straight through each shifter, a 1 kHz tone comes out at its ratios and not at its own pitch.
    struct Case { bool spectral; double ratio0, ratio1; int voices; };
    const auto detune = std::pow (2.0, 1.0 / 80.0);
    for (const auto& c : { Case { true, 1.5, 1.5, 1 }, Case { true, 2.0, 2.0, 1 }, Case { true, 0.75, 0.75, 1 }, Case { true, detune, 1.0 / detune, 2 },
                           Case { false, 1.5, 1.5, 1 }, Case { false, 2.0, 2.0, 1 }, Case { false, 2.0, 3.0, 2 } })
    {
        SpectralShifter spectral;
        GrainShifter grains;
        spectral.prepare (48000.0);
        grains.prepare (48000.0);
        spectral.setVoices (c.ratio0, c.ratio1, c.voices, 0.0);
        grains.setVoices (static_cast<float> (c.ratio0), static_cast<float> (c.ratio1), c.voices);

        std::vector<float> out;
        for (int i = 0; i < 144000; ++i)
        {
            const auto x = 0.5f * static_cast<float> (std::sin (kTwoPi * 1000.0 * i / 48000.0));
            out.push_back (c.spectral ? spectral.process (x) : grains.process (x));
        }
        const std::vector<float> tail (out.begin() + 96000, out.end());
        // Spectral voices land on the exact ratio; the grains spread over their sidebands.
        const auto reach = c.spectral ? 3.0 : 50.0;
        const auto source = bandDb (tail, 1000.0, -reach, reach);
        for (const auto ratio : { c.ratio0, c.ratio1 })
        {
            const auto shifted = bandDb (tail, 1000.0 * ratio, -reach, reach);
            EXPECT_GT (shifted, -20.0) << (c.spectral ? "spectral" : "grains") << " ratio " << ratio;
            EXPECT_GT (shifted - source, 30.0) << (c.spectral ? "spectral" : "grains") << " ratio " << ratio;
        }
    }

    // Mode 4's wobble: the two voices move by up to 3 cents about their ratios, a quarter cycle apart.
    SpectralShifter wobbling;
    wobbling.prepare (48000.0);
    wobbling.setVoices (detune, 1.0 / detune, 2, 3.0);
    double widest = 0.0;
    for (int frame = 0; frame < 400; ++frame)
    {
        for (int i = 0; i < wobbling.hop; ++i)
            wobbling.process (0.0f);
        widest = std::max (widest, std::abs (cents (wobbling.voiceRatios[0]) - 15.0));
        EXPECT_NEAR (cents (wobbling.voiceRatios[1]), -15.0, 3.0 + 1.0e-9);
    }
    EXPECT_NEAR (widest, 3.0, 0.05);
}

TEST (Shimmer, GrainsWrapOncePerGrainLengthOverTheRatioLessOne)
{
    // A grain's read point runs at the ratio: at 1.5 it wraps every 0.16 s, at 2 every 0.08 s.
    for (const auto& [ratio, seconds] : { std::pair { 1.5f, 0.16 }, std::pair { 2.0f, 0.08 } })
    {
        GrainShifter grains;
        grains.prepare (48000.0);
        grains.setVoices (ratio, ratio, 1);
        int wraps = 0;
        auto last = grains.phases[0][0];
        for (int i = 0; i < 48000; ++i)
        {
            grains.process (0.0f);
            wraps += grains.phases[0][0] > last ? 1 : 0;
            last = grains.phases[0][0];
        }
        EXPECT_NEAR (wraps, 1.0 / seconds, 1.0) << ratio;
    }
}
} // namespace tesk::test
