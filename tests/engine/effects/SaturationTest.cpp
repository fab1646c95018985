#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/effects/Saturation.h"
#include "processor/HostState.h"
#include "tests/engine/effects/EffectMeasure.h"

namespace tesk::test
{
namespace
{
constexpr double kPi = 3.141592653589793;

// A stereo sine whose right channel runs at 0.8 of the left's level.
RackSignalRig::Signal testSine (double hz, double rate, float level)
{
    return RackSignalRig::sine (hz, rate, level, 0.8f * level);
}

void setSaturation (EffectRig& rig, int type, float drive, float mix, float tone = 0.0f)
{
    rig.set ("satType", static_cast<float> (type));
    rig.set ("satDrive", drive);
    rig.set ("satMix", mix);
    rig.set ("satTone", tone);
}
} // namespace

TEST (Saturation, MemorylessCurvesAtEcoAreTheCurveOfTheDrivenInput)
{
    struct Case { const char* name; int type; float drive, mix; };
    for (const auto& c : { Case { "tube, no drive", 1, 0, 1 }, Case { "tube, 18 dB", 1, 18, 1 }, Case { "tube at the clamp, 36 dB", 1, 36, 1 },
                           Case { "fold, no drive: folds only past 1", 2, 0, 1 }, Case { "fold, 12 dB", 2, 12, 1 },
                           Case { "crush, 6 dB", 3, 6, 1 }, Case { "crush, 30 dB", 3, 30, 1 },
                           Case { "fold at half mix", 2, 12, 0.5f }, Case { "tube at a quarter mix", 1, 6, 0.25f } })
    {
        EffectRig rig (fxSaturation);
        rig.setQuality (0);
        setSaturation (rig, c.type, c.drive, c.mix);
        rig.signal = testSine (220.0, rig.rate, 1.2f);
        rig.run (0.05);

        const auto drive = std::pow (10.0f, c.drive / 20.0f);
        const auto norm = std::max (0.6f * drive, 1.0f);
        const auto curve = c.type == 1 ? Saturation::tubeCurve : c.type == 2 ? Saturation::foldCurve : Saturation::crushCurve;
        double worst = 0.0;
        for (size_t i = 0; i < rig.left.size(); ++i)
        {
            float dryL, dryR;
            rig.signal (static_cast<std::int64_t> (i), dryL, dryR);
            const auto wetL = curve (drive * dryL) / norm, wetR = curve (drive * dryR) / norm;
            worst = std::max (worst, static_cast<double> (std::abs (rig.left[i] - (dryL + c.mix * (wetL - dryL)))));
            worst = std::max (worst, static_cast<double> (std::abs (rig.right[i] - (dryR + c.mix * (wetR - dryR)))));
        }
        EXPECT_LT (worst, 1.0e-6) << c.name;
    }

    // The curves themselves at the points that define them.
    EXPECT_FLOAT_EQ (Saturation::foldCurve (1.0f), 1.0f);
    EXPECT_NEAR (Saturation::foldCurve (1.5f), std::sin (0.75 * kPi), 1.0e-6);
    EXPECT_EQ (Saturation::tubeCurve (0.0f), 0.0f);
    EXPECT_EQ (Saturation::tubeCurve (100.0f), Saturation::tubeCurve (8.0f));
    EXPECT_EQ (Saturation::crushCurve (0.5f / 24.0f), 1.0f / 24.0f);   // half a step rounds away from zero
    EXPECT_EQ (Saturation::crushCurve (-0.5f / 24.0f), -1.0f / 24.0f);
    EXPECT_EQ (Saturation::crushCurve (0.4f / 24.0f), 0.0f);
}

TEST (Saturation, EvenHarmonicsOnlyFromTheAsymmetricCurves)
{
    // A 200 Hz sine at half scale, 12 dB of drive, at Eco: the tape's low band and the tube's bias
    // bend the wave asymmetrically; fold and crush are odd functions and make no even harmonics.
    struct Case { const char* name; int type; bool even; double h3Min; };
    for (const auto& c : { Case { "tape", 0, true, -400 }, Case { "tube", 1, true, -40 },
                           Case { "fold", 2, false, -20 }, Case { "crush", 3, false, -110 } })
    {
        EffectRig rig (fxSaturation);
        rig.setQuality (0);
        setSaturation (rig, c.type, 12.0f, 1.0f);
        rig.signal = RackSignalRig::sine (200.0, rig.rate, 0.5f, 0.5f);
        rig.run (1.0);
        const size_t from = 24000, length = 19200;
        const auto h1 = toneAmplitude (rig.left, 200.0, rig.rate, from, length);
        const auto h2 = toDb (toneAmplitude (rig.left, 400.0, rig.rate, from, length) / h1);
        const auto h3 = toDb (toneAmplitude (rig.left, 600.0, rig.rate, from, length) / h1);
        if (c.even)
            EXPECT_GT (h2, -45.0) << c.name;
        else
            EXPECT_LT (h2, -120.0) << c.name;
        EXPECT_GT (h3, c.h3Min) << c.name;
        std::printf ("[sat] %-6s H2 %+7.1f dB  H3 %+7.1f dB\n", c.name, h2, h3);
    }
}

TEST (Saturation, HigherQualityFoldsLessAliasingBack)
{
    // A 7 kHz tone driven hard: its harmonics above Nyquist fold back between the true ones. The
    // tone sits on an FFT bin, so harmonics and their aliases land on bins of their own.
    constexpr int kOrder = 14, kSize = 1 << kOrder;
    constexpr int kBin = 2389;
    const auto rate = 48000.0;
    const auto hz = kBin * rate / kSize;

    // Tube hard driven, fold gently: fold's spectrum at 24 dB would reach past any of the rates.
    for (const auto& [type, drive] : { std::pair { 1, 24.0f }, std::pair { 2, 6.0f } })
    {
        std::vector<double> byQuality;
        for (const auto quality : { 0, 1, 2 })
        {
            EffectRig rig (fxSaturation);
            rig.setQuality (quality);
            setSaturation (rig, type, drive, 1.0f);
            rig.signal = RackSignalRig::sine (hz, rate, 0.5f, 0.5f);
            rig.run (0.2 + kSize / rate);

            std::vector<float> fft (2 * kSize, 0.0f);
            const auto from = rig.left.size() - kSize;
            for (int i = 0; i < kSize; ++i)
                fft[static_cast<size_t> (i)] = rig.left[from + static_cast<size_t> (i)]
                                               * static_cast<float> (0.5 - 0.5 * std::cos (kTwoPi * i / kSize));
            juce::dsp::FFT (kOrder).performFrequencyOnlyForwardTransform (fft.data());

            double harmonic = 0.0, alias = 0.0;
            for (int b = 8; b < kSize / 2; ++b)
            {
                const auto power = static_cast<double> (fft[static_cast<size_t> (b)]) * fft[static_cast<size_t> (b)];
                bool isHarmonic = false;
                for (int k = 1; k * kBin < kSize / 2 + 4; ++k)
                    isHarmonic = isHarmonic || std::abs (b - k * kBin) <= 4;
                (isHarmonic ? harmonic : alias) += power;
            }
            byQuality.push_back (10.0 * std::log10 (alias / harmonic));
        }
        std::printf ("[sat] %s aliasing below the harmonics: Eco %.1f dB, Standard %.1f dB, Ultra %.1f dB\n",
                     type == 1 ? "tube" : "fold", byQuality[0], byQuality[1], byQuality[2]);
        EXPECT_LT (byQuality[1], byQuality[0] - 6.0) << type;
        // Unless the step before already reached the window's floor.
        EXPECT_LT (byQuality[2], std::max (byQuality[1] - 6.0, -120.0)) << type;
    }
}

TEST (Saturation, ToneShelfAndTheLegacyMix)
{
    struct Case { const char* name; float tone; double hz, gainDb; };
    // Tape with no drive and a quiet probe is all but linear, so the shelf shows on its own.
    for (const auto& c : { Case { "tone +1 above 2 kHz", 1, 16000, 6 }, Case { "tone -1 above 2 kHz", -1, 16000, -6 },
                           Case { "tone +1 leaves the lows", 1, 100, 0 }, Case { "tone 0", 0, 16000, 0 } })
    {
        EffectRig rig (fxSaturation);
        rig.setQuality (0);
        setSaturation (rig, 0, 0.0f, 1.0f, c.tone);
        rig.signal = RackSignalRig::sine (c.hz, rig.rate, 0.01f, 0.01f);
        rig.run (0.3);
        EXPECT_NEAR (toDb (toneAmplitude (rig.left, c.hz, rig.rate, 4800, 9600) / 0.01), c.gainDb, 0.2) << c.name;
    }

    // Older patches ignored the mix: at mix 0 they still sound fully processed.
    std::vector<float> legacyAtZero, modernAtOne, modernAtZero;
    for (const auto& [legacy, mix, out] : { std::tuple { true, 0.0f, &legacyAtZero }, std::tuple { false, 1.0f, &modernAtOne },
                                            std::tuple { false, 0.0f, &modernAtZero } })
    {
        EffectRig rig (fxSaturation);
        rig.setQuality (0);
        if (legacy)
        {
            rig.processor->parameters.state.setProperty ("satMixLegacy", true, nullptr);
            rig.processor->applyCompatibilityFlags();
        }
        setSaturation (rig, 2, 12.0f, mix);
        rig.signal = testSine (300.0, rig.rate, 0.7f);
        rig.run (0.05);
        *out = rig.left;
    }
    EXPECT_EQ (legacyAtZero, modernAtOne);
    for (size_t i = 0; i < modernAtZero.size(); ++i)
    {
        float dry, unused;
        testSine (300.0, 48000.0, 0.7f) (static_cast<std::int64_t> (i), dry, unused);
        ASSERT_EQ (modernAtZero[i], dry) << i;
    }
}
} // namespace tesk::test
