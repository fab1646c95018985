#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "processor/ParameterIds.h"
#include "tests/engine/EngineTestRig.h"
#include "tests/engine/SpectrumProbe.h"

using tesk::test::EngineTestRig;

namespace
{
// White noise alone into filter 1 with its resonance and keytrack out of the way, held on one note.
struct NoiseThroughFilter : EngineTestRig
{
    explicit NoiseThroughFilter (double rate = kRate)
    {
        if (rate != kRate)
            processor->prepareToPlay (rate, kBlock);

        sampleRate = rate;
        set ("osc1On", 0.0f);
        set ("noiseOn", 1.0f);
        set ("noiseLevel", 0.5f);
        set ("noiseColor", 0.0f);
        filter ("Reso", 0.0f);
        filter ("Keytrack", 0.0f);
    }

    void filter (const char* suffix, float value) { set (fltParamId (1, suffix).toRawUTF8(), value); }

    // Plays the note and returns channel 0 after the attack has settled.
    std::vector<float> play (double seconds, int note = 60)
    {
        noteOn (note);
        const auto settle = static_cast<int> (0.1 * sampleRate) / kBlock;
        for (int i = 0; i < settle; ++i)
            render();

        std::vector<float> out;
        const auto blocks = static_cast<int> (seconds * sampleRate) / kBlock;
        for (int i = 0; i < blocks; ++i)
        {
            render();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }
        noteOff (note);
        render();
        return out;
    }

    double sampleRate = kRate;
};

double levelDb (const std::vector<double>& power, const tesk::test::Spectra& spectra, double frequency)
{
    return 10.0 * std::log10 (std::max (tesk::test::valueAt (power, spectra.binOf (frequency, EngineTestRig::kRate), 4), 1.0e-30));
}
} // namespace

// Morph 0, 0.5 and 1 are low, band and high pass; the slope sets the fall per octave beyond the cutoff.
TEST (VoiceFilterThroughVoice, SvfMorphGivesLowBandAndHighPassAtBothSlopes)
{
    struct Case
    {
        float morph;
        int slope;          // 0 = 12 dB, 1 = 24 dB
        double octaveFall;  // dB lost over the second octave away from the cutoff
    };
    // At zero resonance each section has two coincident poles at the cutoff: 6 dB down there, and
    // 10.6 dB (low/high) or 4.6 dB (band) lost from 2 to 4 times the cutoff; 24 dB doubles both.
    const Case cases[] = { { 0.0f, 0, 10.6 }, { 0.0f, 1, 21.2 }, { 0.5f, 0, 4.6 },
                           { 0.5f, 1, 9.2 }, { 1.0f, 0, 10.6 }, { 1.0f, 1, 21.2 } };
    constexpr double cutoff = 1000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "morph " << c.morph << " slope " << c.slope);
        NoiseThroughFilter rig;
        rig.filter ("Model", 0.0f);
        rig.filter ("Cutoff", static_cast<float> (cutoff));
        rig.filter ("Morph", c.morph);
        rig.filter ("Slope", static_cast<float> (c.slope));

        const auto out = rig.play (1.5);
        ASSERT_TRUE (tesk::test::allFinite (out));
        tesk::test::Spectra spectra (12);
        const auto power = spectra.power (out);
        const auto at = [&] (double f) { return levelDb (power, spectra, f); };

        const auto low = at (cutoff / 8.0), mid = at (cutoff), high = at (cutoff * 8.0);
        const auto atCutoff = 6.0 * (c.slope + 1);
        if (c.morph == 0.0f)
        {
            EXPECT_GT (low - high, 30.0);
            EXPECT_NEAR (low - mid, atCutoff, 2.5);
            EXPECT_NEAR (at (cutoff * 2.0) - at (cutoff * 4.0), c.octaveFall, 3.0);
        }
        else if (c.morph == 1.0f)
        {
            EXPECT_GT (high - low, 30.0);
            EXPECT_NEAR (high - mid, atCutoff, 2.5);
            EXPECT_NEAR (at (cutoff / 2.0) - at (cutoff / 4.0), c.octaveFall, 3.0);
        }
        else
        {
            EXPECT_GT (mid - low, 10.0);
            EXPECT_GT (mid - high, 10.0);
            EXPECT_NEAR (at (cutoff * 2.0) - at (cutoff * 4.0), c.octaveFall, 3.0);
        }
    }
}

// Near full resonance the ladder rings at its cutoff and stays bounded.
TEST (VoiceFilterThroughVoice, LadderSelfOscillatesNearFullResonanceWithoutBlowingUp)
{
    NoiseThroughFilter rig;
    rig.set ("noiseLevel", 0.05f);
    rig.filter ("Model", 1.0f);
    rig.filter ("Cutoff", 1000.0f);
    rig.filter ("Reso", 0.98f);

    const auto out = rig.play (1.0);
    ASSERT_TRUE (tesk::test::allFinite (out));
    EXPECT_LT (tesk::test::peakOf (out), 4.0f);

    tesk::test::Spectra spectra (13);
    const auto power = spectra.power (out);
    const auto peak = spectra.frequencyOf (tesk::test::peakBin (power, spectra.binOf (100.0, rig.kRate),
                                                                 spectra.binOf (10000.0, rig.kRate)),
                                           rig.kRate);
    EXPECT_NEAR (std::log2 (peak / 1000.0), 0.0, 0.25) << peak;
    EXPECT_GT (levelDb (power, spectra, peak) - levelDb (power, spectra, 4000.0), 20.0);
}

// Every model at every cutoff and resonance stays finite and bounded at each host rate.
TEST (VoiceFilterThroughVoice, EveryModelStaysFiniteAcrossCutoffResonanceAndRate)
{
    // One processor per rate, so a case also inherits whatever state the one before left behind.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        NoiseThroughFilter rig (rate);
        rig.set ("osc1On", 1.0f);

        for (int model = 0; model < 5; ++model)
            for (const auto cutoff : { 20.0f, 200.0f, 2000.0f, 20000.0f })
                for (const auto reso : { 0.0f, 0.5f, 1.0f })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, model " << model << ", cutoff " << cutoff << ", reso " << reso);
                    rig.filter ("Model", static_cast<float> (model));
                    rig.filter ("Cutoff", cutoff);
                    rig.filter ("Reso", reso);
                    const auto out = rig.play (0.1);
                    ASSERT_TRUE (tesk::test::allFinite (out));
                    // Full SVF resonance is a gain of about 20 at the cutoff; a runaway passes any bound.
                    EXPECT_LT (tesk::test::peakOf (out), 64.0f);
                }
    }
}

// The comb's teeth sit on the keyed cutoff and its multiples.
TEST (VoiceFilterThroughVoice, CombPeaksSitAtTheKeyedPitch)
{
    struct Case
    {
        int note;
        float keytrack;
        double fundamental;
    };
    const Case cases[] = { { 60, 1.0f, 200.0 }, { 72, 1.0f, 400.0 }, { 72, 0.0f, 200.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " keytrack " << c.keytrack);
        NoiseThroughFilter rig;
        rig.filter ("Model", 2.0f);
        rig.filter ("Cutoff", 200.0f);
        rig.filter ("Reso", 0.9f);
        rig.filter ("Keytrack", c.keytrack);

        const auto out = rig.play (1.5, c.note);
        tesk::test::Spectra spectra (14);
        const auto power = spectra.power (out);

        for (const auto harmonic : { 1.0, 2.0, 3.0 })
        {
            const auto expected = c.fundamental * harmonic;
            const auto found = spectra.frequencyOf (tesk::test::peakBin (power, spectra.binOf (expected - 0.4 * c.fundamental, rig.kRate),
                                                                          spectra.binOf (expected + 0.4 * c.fundamental, rig.kRate)),
                                                    rig.kRate);
            EXPECT_NEAR (found, expected, 0.02 * expected) << "harmonic " << harmonic;
        }
    }
}

// A sine through the drive: symmetric shapes add odd harmonics only, a bias brings in the even ones.
TEST (VoiceFilterThroughVoice, DriveAddsOddHarmonicsWhenSymmetricAndEvenWhenBiased)
{
    struct Case
    {
        const char* name;
        int type;
        float bias;
        bool even;
    };
    const Case cases[] = { { "Soft", 0, 0.0f, false }, { "Hard", 2, 0.0f, false }, { "Even", 5, 0.0f, false },
                           { "Tube", 1, 0.6f, true },  { "Fuzz", 4, 0.6f, true },  { "Even", 5, 0.6f, true } };
    constexpr double f0 = 220.0; // note 57

    for (const auto quality : { 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " bias " << c.bias << " quality " << quality);
            NoiseThroughFilter rig;
            rig.set ("noiseOn", 0.0f);
            rig.set ("osc1On", 1.0f);
            rig.set ("osc1Engine", 1.0f);
            rig.set ("osc1AnaShape", 0.0f);
            rig.filter ("On", 0.0f);
            rig.set ("quality", static_cast<float> (quality));
            rig.set ("drvOn", 1.0f);
            rig.set ("drvType", static_cast<float> (c.type));
            rig.set ("drvDrive", 18.0f);
            rig.set ("drvBias", c.bias);

            const auto out = rig.play (1.0, 57);
            ASSERT_TRUE (tesk::test::allFinite (out));
            tesk::test::Spectra spectra (14);
            const auto power = spectra.power (out);
            const auto h = [&] (double n) { return levelDb (power, spectra, f0 * n); };

            EXPECT_GT (h (3), h (1) - 45.0);
            if (c.even)
                EXPECT_GT (h (2), h (1) - 40.0);
            else
                EXPECT_LT (h (2), h (3) - 30.0);
        }
}

// At a 1000 Hz cutoff the formant's three peaks sit on its vowel table's rows.
TEST (VoiceFilterThroughVoice, FormantVowelsPeakAtTheirTableFrequencies)
{
    struct Case
    {
        float morph;
        double formants[3];
    };
    const Case cases[] = { { 0.0f, { 800.0, 1150.0, 2900.0 } }, { 0.5f, { 350.0, 1700.0, 2700.0 } },
                           { 1.0f, { 325.0, 700.0, 2700.0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "morph " << c.morph);
        NoiseThroughFilter rig;
        rig.filter ("Model", 3.0f);
        rig.filter ("Cutoff", 1000.0f);
        rig.filter ("Reso", 0.5f);
        rig.filter ("Morph", c.morph);

        const auto out = rig.play (1.5);
        tesk::test::Spectra spectra (14);
        const auto power = spectra.power (out);

        for (const auto expected : c.formants)
        {
            const auto found = spectra.frequencyOf (tesk::test::peakBin (power, spectra.binOf (0.85 * expected, rig.kRate),
                                                                          spectra.binOf (1.15 * expected, rig.kRate)),
                                                    rig.kRate);
            EXPECT_NEAR (found, expected, 0.04 * expected);
        }
    }
}

// Keyed to the note at material 0.5 and size 0.5, Glass's modes sit at m^1.68 times the note's pitch.
TEST (VoiceFilterThroughVoice, GlassModesSitAtThePartialRatios)
{
    NoiseThroughFilter rig;
    rig.filter ("Model", 4.0f);
    rig.filter ("GlassMaterial", 0.5f);
    rig.filter ("GlassSize", 0.5f);
    rig.filter ("GlassShimmer", 0.0f);
    rig.filter ("GlassKeytrack", 1.0f);

    const auto out = rig.play (1.5, 60);
    ASSERT_TRUE (tesk::test::allFinite (out));
    tesk::test::Spectra spectra (14);
    const auto power = spectra.power (out);
    const auto pitch = 440.0 * std::pow (2.0, -9.0 / 12.0);

    for (const auto m : { 1.0, 2.0, 3.0 })
    {
        const auto expected = pitch * std::pow (m, 1.68);
        const auto found = spectra.frequencyOf (tesk::test::peakBin (power, spectra.binOf (0.9 * expected, rig.kRate),
                                                                      spectra.binOf (1.1 * expected, rig.kRate)),
                                                rig.kRate);
        EXPECT_NEAR (found, expected, 0.02 * expected) << "mode " << m;
    }
}
