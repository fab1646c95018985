/*
 * Renders sines and noise through the voice drive and checks harmonics, aliasing, blending, tone,
 * low keep and numerical limits. Most tests build a DriveSettings with drive(), render it through
 * a fresh VoiceDrive with renderDrive(), and then either compare samples or read a spectrum from
 * the settled end of the output. Two tests call the drive directly, with changing call sizes and
 * settings, to require equal output from wide and narrow kernels and from grouped and separate
 * voices. Those two switch a shared flag for the wide kernels, which a guard object sets back to
 * allowed when the test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/WideLanes.h"
#include "tests/engine/SpectrumProbe.h"
#include "tests/engine/VoiceDspRender.h"
#include "tests/support/AllocationCounter.h"

namespace
{
using tesk::DriveSettings;
using tesk::VoiceDrive;
using namespace tesk::test;

constexpr double kRate = 48000.0;
constexpr int kOrder = 14;
// 16384 samples at 48 kHz make bins about 2.93 Hz apart, so bin 341 is about 999 Hz.
constexpr int kFrame = 1 << kOrder;
constexpr int kEco = 0, kStandard = 1, kUltra = 2;

// Tones on exact bins, so every harmonic and every alias of one lands where it can be told apart.
double onBin (int bin) { return kRate * bin / kFrame; }

// Fields not set here, such as tone, lowKeep and outGain, keep the defaults of DriveSettings. The
// full mix leaves no dry signal to hide what the shaper does.
DriveSettings drive (int type, float driveDb, float bias = 0.0f)
{
    DriveSettings settings;
    settings.on = true;
    settings.type = type;
    settings.drive = driveDb;
    settings.bias = bias;
    settings.mix = 1.0f;
    return settings;
}

// Harmonic amplitudes relative to the fundamental, in dB, from the settled end of the render.
std::vector<double> harmonicsDb (const std::vector<float>& output, int fundamentalBin, int count)
{
    const Spectra spectra (kOrder);
    // Reads the last kFrame samples, so the output needs at least that many or the unsigned start
    // wraps round. The tests here render four frames, which leaves three for settling.
    const auto power = spectra.power (output, output.size() - static_cast<size_t> (kFrame));
    std::vector<double> levels;

    // Entry 0 is the fundamental itself at 0 dB, so harmonic h is found at index h - 1. The floor
    // of 1e-30 keeps the logarithm finite when a harmonic is exactly zero.
    for (int h = 1; h <= count; ++h)
        levels.push_back (10.0 * std::log10 (std::max (power[static_cast<size_t> (h * fundamentalBin)], 1.0e-30)
                                             / power[static_cast<size_t> (fundamentalBin)]));

    return levels;
}

// A shape that is symmetric about zero makes odd harmonics only, and a bias shifts the signal off
// that centre and brings in even ones. Tube, Fuzz and Even therefore appear on both sides of the
// table, with and without bias.
TEST (VoiceDrive, SymmetricTypesAddOddHarmonicsAndBiasedOnesEven)
{
    struct Case { int type; float bias; bool even; };
    const Case cases[] {
        { VoiceDrive::soft, 0.0f, false }, { VoiceDrive::tube, 0.0f, false }, { VoiceDrive::hard, 0.0f, false },
        { VoiceDrive::fold, 0.0f, false }, { VoiceDrive::fuzz, 0.0f, false }, { VoiceDrive::even, 0.0f, false },
        { VoiceDrive::soft, 1.0f, false }, // the plain shapes take no bias
        { VoiceDrive::tube, 0.5f, true },  { VoiceDrive::tube, 1.0f, true },
        { VoiceDrive::fuzz, 0.5f, true },  { VoiceDrive::fuzz, 1.0f, true },
        { VoiceDrive::even, 0.3f, true },  { VoiceDrive::even, 1.0f, true },
    };
    // The bin is odd while the frame length is even, so an odd harmonic that folds back still
    // lands on an odd bin. The second and fourth harmonics are read at bins 682 and 1364, which
    // such aliases cannot hit.
    constexpr int kBin = 341; // about 1 kHz
    const auto input = sine (onBin (kBin), kRate, 4 * kFrame, 0.5f);

    for (const auto quality : { kStandard, kUltra })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << c.type << " bias " << c.bias << " quality " << quality);
            const auto levels = harmonicsDb (renderDrive (drive (c.type, 24.0f, c.bias), input, quality), kBin, 4);

            EXPECT_GT (levels[2], -45.0); // third harmonic: every type shapes

            if (c.even)
            {
                EXPECT_GT (levels[1], -40.0);
                EXPECT_GT (levels[3], -60.0);
            }
            else
            {
                // A limit this low is possible because nothing but rounding and leakage should
                // reach these bins when the shape is symmetric.
                EXPECT_LT (levels[1], -100.0);
                EXPECT_LT (levels[3], -100.0);
            }
        }
    }
}

TEST (VoiceDrive, BiasZeroReducesTubeAndFuzzToSoftAndHard)
{
    const auto input = whiteNoise (4096, 0.8f);
    // Whole renders are compared with no tolerance. Each comes from its own fresh VoiceDrive, so
    // no state from one can colour the other.
    EXPECT_EQ (renderDrive (drive (VoiceDrive::tube, 18.0f), input, kStandard), renderDrive (drive (VoiceDrive::soft, 18.0f), input, kStandard));
    EXPECT_EQ (renderDrive (drive (VoiceDrive::fuzz, 18.0f), input, kStandard), renderDrive (drive (VoiceDrive::hard, 18.0f), input, kStandard));

    // The offset forms, with the least bias, land next to the unbiased ones.
    for (const auto& [biased, plain] : { std::pair { VoiceDrive::tube, VoiceDrive::soft }, std::pair { VoiceDrive::fuzz, VoiceDrive::hard } })
    {
        const auto near = renderDrive (drive (biased, 18.0f, 1.0e-6f), input, kStandard);
        const auto unbiased = renderDrive (drive (plain, 18.0f), input, kStandard);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (near[i], unbiased[i], 1.0e-4f) << "type " << biased << " at " << i;
    }

    // Soft at 36 dB saturates toward a ±1 square (whose RMS is 1); the oversampler's ringing
    // makes its peaks overshoot, so the level is read as RMS.
    const auto loud = renderDrive (drive (VoiceDrive::soft, 36.0f), sine (onBin (341), kRate, kFrame, 0.5f), kStandard);
    // Reads only the second half, samples 8192 to 16383, once the start of the render has settled.
    // The tolerance accepts an RMS from 0.94 to 1.0.
    EXPECT_NEAR (rmsOf (loud, static_cast<size_t> (kFrame / 2), loud.size()), 0.97, 0.03);
}

// The share of the output's power that lies off the harmonics: aliases folded back by the shaper.
double aliasShareDb (const std::vector<float>& output, int fundamentalBin)
{
    const Spectra spectra (kOrder);
    const auto power = spectra.power (output, output.size() - static_cast<size_t> (kFrame));
    double harmonic = 0.0, total = 0.0;

    // Starting at bin 3 leaves out the constant part of the signal and most of its skirt, which
    // would otherwise swell the total.
    for (size_t b = 3; b < power.size(); ++b)
    {
        total += power[b];
        // For a fundamental at bin 2219, bin 5000 is 2.25 times as high, so its nearest harmonic
        // is 2 * 2219 = 4438. It lies 562 bins away and counts as alias. Bins within three of a
        // harmonic count with it, since a tone's power spreads a little into its neighbours.
        const auto nearest = std::lround (static_cast<double> (b) / fundamentalBin) * fundamentalBin;

        if (std::abs (static_cast<long> (b) - nearest) <= 3)
            harmonic += power[b];
    }

    return 10.0 * std::log10 ((total - harmonic) / total);
}

TEST (VoiceDrive, UltraOversamplesFourTimesOthersTwice)
{
    // About 6.5 kHz: its harmonics fold back between the harmonics, and none sits in the final
    // half-band's transition around 24 kHz, where both factors alias alike.
    constexpr int kBin = 2219;
    // At twice the rate one frame spans 32768 bins, so the 13th harmonic at 13 * 2219 = 28847
    // folds to 3921, inside the audible range and 517 bins from the nearest harmonic. At four
    // times the rate the same harmonic still lies below half the rate and can be filtered out
    // before the rate comes down.
    const auto input = sine (onBin (kBin), kRate, 4 * kFrame, 0.7f);

    // The folder's spectrum stays wide even at four times the rate, so it gains less.
    struct Case { int type; double gainDb; };
    const Case cases[] { { VoiceDrive::soft, 8.0 }, { VoiceDrive::hard, 8.0 }, { VoiceDrive::fold, 3.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type);
        const auto settings = drive (c.type, 36.0f);
        const auto eco = renderDrive (settings, input, kEco);
        const auto standard = renderDrive (settings, input, kStandard);
        const auto ultra = renderDrive (settings, input, kUltra);

        // Eco and Standard have to agree sample for sample, which is why other tests here can
        // leave one of them out.
        EXPECT_EQ (eco, standard);
        EXPECT_LT (aliasShareDb (ultra, kBin), aliasShareDb (standard, kBin) - c.gainDb);
    }
}

TEST (VoiceDrive, MixAndOutputBlendDryAndWet)
{
    const auto input = whiteNoise (2048, 0.7f);
    // Heavy folding, a bias and a tone setting give the wet path plenty to change, so any of it
    // leaking into the dry path would show.
    auto settings = drive (VoiceDrive::fold, 30.0f, 0.4f);
    settings.tone = 0.4f;

    settings.mix = 0.0f;
    settings.outGain = -6.0f;
    const auto dry = renderDrive (settings, input, kStandard);
    const auto gain = std::pow (10.0f, -6.0f * 0.05f);

    // At zero mix the output is the input times the output gain, about 0.501 for -6 dB, at the
    // same index. The dry path therefore adds no delay.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (dry[i], input[i] * gain);

    settings.outGain = 0.0f;
    settings.mix = 1.0f;
    const auto wet = renderDrive (settings, input, kStandard);
    settings.mix = 0.25f;
    const auto quarter = renderDrive (settings, input, kStandard);

    // The blend is linear for each sample: an input of 0.4 with a wet value of 0.8 gives 0.5 at a
    // quarter mix. It can be checked this way because every render starts from the same fresh
    // state.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (quarter[i], input[i] + 0.25f * (wet[i] - input[i]), 1.0e-5f);

    settings.mix = 2.0f; // clamped to fully wet
    EXPECT_EQ (renderDrive (settings, input, kStandard), wet);

    // -100 dB as a plain gain would be 0.00001, yet the peak has to be exactly zero, so a gain
    // this low must mute the output.
    settings.outGain = -100.0f;
    EXPECT_EQ (peakOf (renderDrive (settings, input, kStandard)), 0.0f);
}

TEST (VoiceDrive, LowKeepRestoresTheDryLowEnd)
{
    constexpr int kBin = 20; // about 59 Hz
    const Spectra spectra (kOrder);
    const auto input = sine (onBin (kBin), kRate, 4 * kFrame, 0.5f);
    const auto inputPower = spectra.power (input, input.size() - static_cast<size_t> (kFrame));

    // Compares the output with the input at the tone's own bin, so 0 dB means the low end came
    // through at its dry level.
    const auto fundamentalDb = [&] (float lowKeep) {
        auto settings = drive (VoiceDrive::soft, 36.0f);
        settings.lowKeep = lowKeep;
        const auto output = renderDrive (settings, input, kStandard);
        const auto power = spectra.power (output, output.size() - static_cast<size_t> (kFrame));
        return 10.0 * std::log10 (power[kBin] / inputPower[kBin]);
    };

    struct Case { float lowKeep; double low; double high; };
    // With low keep off, a sine of 0.5 driven by 36 dB comes close to a square wave of height 1,
    // whose fundamental is 4/pi, about 1.27. That is some 8 dB above the input, well inside the
    // range of 3 to 12. Once low keep is on, the level has to return close to 0 dB.
    const Case cases[] {
        { 0.0f, 3.0, 12.0 },  // off: the saturated fundamental, far above the dry one
        { 19.0f, 3.0, 12.0 }, // still off
        { 150.0f, -1.0, 1.0 }, { 300.0f, -0.5, 0.5 }, { 1000.0f, -0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        const auto level = fundamentalDb (c.lowKeep);
        EXPECT_GE (level, c.low) << "low keep " << c.lowKeep;
        EXPECT_LE (level, c.high) << "low keep " << c.lowKeep;
    }

    const auto rendered = [&] (float lowKeep) {
        auto settings = drive (VoiceDrive::soft, 36.0f);
        settings.lowKeep = lowKeep;
        return renderDrive (settings, input, kStandard);
    };

    // Exact comparisons find the ends of the range: 19 is still off, 20 already changes the
    // output, and 1000 renders the same as 400, which shows an upper clamp.
    EXPECT_EQ (rendered (19.0f), rendered (0.0f));
    EXPECT_NE (rendered (20.0f), rendered (0.0f));
    EXPECT_EQ (rendered (1000.0f), rendered (400.0f));
}

TEST (VoiceDrive, ToneTiltsTheSpectrum)
{
    struct Case { float tone; double hz; double expectedDb; double tolerance; };
    // The full negative tilt is checked at 350 Hz and three octaves higher at 2800 Hz. Going from
    // -3 dB to -36 dB there fits a second-order low-pass, which falls by 12 dB per octave.
    const Case cases[] {
        { 0.0f, 100.0, 0.0, 0.3 },   { 0.0f, 1000.0, 0.0, 0.3 },  { 0.0f, 10000.0, 0.0, 0.3 },
        { -1.0f, 100.0, 0.0, 0.5 },  { -1.0f, 350.0, -3.0, 0.5 }, { -1.0f, 2800.0, -36.0, 3.0 },
        { 1.0f, 100.0, 0.0, 0.5 },   { 1.0f, 12000.0, 5.55, 0.5 }, { 0.5f, 12000.0, 2.8, 0.5 },
    };
    const Spectra spectra (12);
    const auto input = whiteNoise (1 << 17, 0.02f); // small enough for Soft at 0 dB to stay linear

    for (const auto& c : cases)
    {
        auto settings = drive (VoiceDrive::soft, 0.0f);
        settings.tone = c.tone;
        const auto measured = spectra.transfer (input, renderDrive (settings, input, kStandard), 4096);
        // The shaper's antiderivative form averages neighbouring inputs at twice the rate.
        const auto droopDb = toDb (std::cos (juce::MathConstants<double>::pi * c.hz / (2.0 * kRate)));
        EXPECT_NEAR (toDb (valueAt (measured, spectra.binOf (c.hz, kRate))), c.expectedDb + droopDb, c.tolerance)
            << "tone " << c.tone << " at " << c.hz << " Hz";
    }
}

TEST (VoiceDrive, EveryTypeStaysFiniteAtEveryQualityAndRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // A quarter of a second at each rate. 40 dB of drive multiplies the noise by 100, so a
        // sample of 4 would reach the shaper at 400, beyond the ±256 its tables cover.
        const auto input = whiteNoise (static_cast<int> (rate / 4), 4.0f);

        for (int type = 0; type <= 6; ++type) // 6 is out of range and shapes as Soft
        {
            // Standard is left out because it renders the same as Eco, which the oversampling test
            // requires.
            for (const auto quality : { kEco, kUltra })
            {
                for (const auto tone : { -1.0f, 1.0f })
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << " quality " << quality << " tone " << tone << " at " << rate);
                    auto settings = drive (type, 40.0f, 1.0f);
                    settings.tone = tone;
                    // Lies above the upper clamp of low keep, so this run also exercises the limit
                    // at every rate.
                    settings.lowKeep = 500.0f;
                    settings.outGain = 12.0f;
                    const auto output = renderDrive (settings, input, quality, rate);
                    ASSERT_TRUE (allFinite (output));
                    EXPECT_LT (peakOf (output), 100.0f);
                }
            }
        }
    }
}

TEST (VoiceDrive, WideKernelsRenderTheNarrowFormsBits)
{
    if (! tesk::wideLanes::supported())
        GTEST_SKIP() << "no eight-float kernels on this machine";

    // The allowed flag outlives the test, so it is put back by a destructor, which also runs on an
    // early return. Left off, it would make later tests run the narrow kernels without notice.
    struct AllowWide
    {
        ~AllowWide() { tesk::wideLanes::setAllowed (true); }
    } restore;

    // Noise, a held level (the shapes' midpoint branch), peaks far past the tables' range, and a
    // silence in which the oversampler's states fall below its snap level.
    auto left = whiteNoise (1500, 0.9f, 21), right = whiteNoise (1500, 0.9f, 22);
    // The two held stretches overlap only in part: from 300 to 330 the left channel holds while
    // the right still moves, and from 400 to 420 again. That puts a held lane beside a moving one.
    std::fill (left.begin() + 300, left.begin() + 420, 0.3f);
    std::fill (right.begin() + 330, right.begin() + 400, -0.2f);
    for (size_t i = 600; i < 700; ++i)
        left[i] *= 12.0f;
    // One channel is exactly zero and the other tiny but not zero. Noise returns in both at 1300,
    // so the states have to recover from the silence as well.
    std::fill (left.begin() + 900, left.begin() + 1300, 0.0f);
    std::fill (right.begin() + 900, right.begin() + 1300, 1.0e-12f);

    // Odd call sizes leave tails past the last group of four; every tenth call is Tube, whose
    // level follower and previous input the other shapes carry on from.
    const auto render = [&] (bool wide, int type, int quality) {
        // Set before the drive is built and prepared, so that the whole render runs under one
        // choice of kernels.
        tesk::wideLanes::setAllowed (wide);
        VoiceDrive voiceDrive;
        voiceDrive.prepare (kRate);
        auto settings = drive (type, 36.0f, 0.6f);
        StereoOut out { left, right };
        // Divided by four, these sizes leave remainders of 0, 3, 1, 1 and 2, so every possible
        // tail occurs. They add up to 83, so the 1500 samples take 18 full rounds and a last call
        // of 6.
        const int sizes[] { 32, 7, 1, 13, 30 };

        for (int start = 0, call = 0; start < static_cast<int> (left.size()); ++call)
        {
            const auto n = std::min (sizes[call % 5], static_cast<int> (left.size()) - start);
            // The type is set again on every call, so a Tube call lasts for that call only. As 10
            // is a multiple of 5, these calls land on the size of 30, and the next one starts
            // again at 32.
            settings.type = call % 10 == 9 ? VoiceDrive::tube : type;
            voiceDrive.process (out.left.data() + start, out.right.data() + start, n, settings, quality);
            start += n;
        }

        return out;
    };

    for (const auto type : { VoiceDrive::soft, VoiceDrive::hard, VoiceDrive::fold, VoiceDrive::even })
    {
        for (const auto quality : { kStandard, kUltra })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " quality " << quality);
            const auto narrow = render (false, type, quality);
            const auto wide = render (true, type, quality);
            // Float equality without a tolerance, so a NaN in either render would fail as well.
            EXPECT_EQ (wide.left, narrow.left);
            EXPECT_EQ (wide.right, narrow.right);
        }
    }
}

TEST (VoiceDrive, AGroupRendersEveryVoiceAsItsOwnCalls)
{
    struct AllowWide
    {
        ~AllowWide() { tesk::wideLanes::setAllowed (true); }
    } restore;

    struct Case
    {
        int type;
        float bias, tone, lowKeep;
        int quality;
    };
    const Case cases[] {
        { VoiceDrive::soft, 0.0f, 0.0f, 0.0f, kStandard }, { VoiceDrive::hard, 0.3f, -0.6f, 0.0f, kUltra },
        { VoiceDrive::fold, 0.0f, 0.4f, 150.0f, kStandard }, { VoiceDrive::even, 0.7f, 0.0f, 60.0f, kUltra },
        { VoiceDrive::tube, 0.5f, -0.2f, 300.0f, kStandard }, { VoiceDrive::fuzz, 0.8f, 0.9f, 0.0f, kUltra },
        { VoiceDrive::tube, 0.0f, 0.0f, 0.0f, kEco },
    };
    constexpr int kLength = 1200;
    // The largest run cannot fit in one group, so processGroup() has to split it and still give
    // each voice its own result.
    constexpr int kVoices = VoiceDrive::kMaxGroup + 3; // more than one group

    // Each voice its own noise, with a held level (the shapes' midpoint branch), peaks past the
    // tables' range and a silence in which the oversampler's states fall below its snap level.
    std::vector<float> inputs[kVoices][2];

    for (int v = 0; v < kVoices; ++v)
        for (int c = 0; c < 2; ++c)
        {
            auto& x = inputs[v][c];
            x = whiteNoise (kLength, 0.3f + 0.1f * static_cast<float> (v), static_cast<std::uint64_t> (40 + 2 * v + c));
            // The held part starts later and the silence ends earlier for each further voice:
            // voice 3 holds from 230 and is silent until 940. std::fill needs its start no later
            // than its end, so 200 + 10 * v has to stay within 320, which allows voice numbers up
            // to 12.
            std::fill (x.begin() + 200 + 10 * v, x.begin() + 320, 0.25f);
            for (size_t i = 500; i < 560; ++i)
                x[i] *= 20.0f;
            std::fill (x.begin() + 700, x.begin() + 1000 - 20 * v, 0.0f);
        }

    // Call sizes past one block and short ones; the drive and mix move per voice and call, every
    // third voice runs at another rate, and voice v plays v calls alone first, so the voices'
    // states and coefficients differ when the group starts.
    const int sizes[] { 32, 7, 70, 1, 19, 32 };
    // Every tenth call is a biased Tube, which takes on the level followers the others carry.
    const auto settingsFor = [] (const Case& c, int voice, int call) {
        const auto tubeCall = call % 10 == 9;
        // Depends only on the case, the voice and the call, so the grouped and the separate render
        // get equal settings. Voice 2 at call 4 gets a drive of 6 + 22 = 28 dB and a mix of 0.8.
        auto settings = drive (tubeCall ? VoiceDrive::tube : c.type, 6.0f + static_cast<float> ((voice * 5 + call * 3) % 30),
                               tubeCall ? 0.5f : c.bias);
        settings.tone = c.tone;
        settings.lowKeep = c.lowKeep;
        settings.mix = 1.0f - 0.1f * static_cast<float> ((voice + call) % 4);
        settings.outGain = -3.0f;
        return settings;
    };

    const auto render = [&] (const Case& c, int voices, bool grouped) {
        // Sized once before the loop, so the pointers to its elements that go into group stay
        // valid.
        std::vector<VoiceDrive> drives (static_cast<size_t> (voices));
        std::vector<StereoOut> out;

        for (int v = 0; v < voices; ++v)
        {
            // Voices 2, 5 and 8 run at 44.1 kHz, so one group can mix drives whose coefficients
            // come from different rates.
            drives[static_cast<size_t> (v)].prepare (v % 3 == 2 ? 44100.0 : kRate);
            out.push_back ({ inputs[v][0], inputs[v][1] });
        }

        for (int start = 0, call = 0; start < kLength; ++call)
        {
            const auto n = std::min (sizes[call % 6], kLength - start);
            // The four arrays are filled in step and without gaps: entry i of each belongs to the
            // same voice, and only the first size entries hold anything.
            VoiceDrive* group[kVoices];
            float* lefts[kVoices];
            float* rights[kVoices];
            DriveSettings settings[kVoices];
            int size = 0;

            for (int v = 0; v < voices; ++v)
            {
                auto& o = out[static_cast<size_t> (v)];
                const auto s = settingsFor (c, v, call);

                // Voice v joins at call v, so the group grows by one voice per call until all have
                // joined. Until then the voice renders alone, and in any one call it takes only
                // one of the two paths.
                if (grouped && call >= v)
                {
                    group[size] = &drives[static_cast<size_t> (v)];
                    lefts[size] = o.left.data() + start;
                    rights[size] = o.right.data() + start;
                    // The index moves on here, after the other three arrays have used it. Raising
                    // it earlier would pair a voice with the settings or buffers of another.
                    settings[size++] = s;
                }
                else
                {
                    drives[static_cast<size_t> (v)].process (o.left.data() + start, o.right.data() + start, n, s, c.quality);
                }
            }

            // Runs for the separate render too, where size is still 0, so an empty group has to be
            // accepted and change nothing.
            VoiceDrive::processGroup (group, lefts, rights, settings, size, n, c.quality);
            start += n;
        }

        return out;
    };

    for (const auto wide : { false, true })
    {
        // The narrow pass always runs, and only the wide one is skipped where the machine lacks
        // the kernels.
        if (wide && ! tesk::wideLanes::supported())
            continue;

        tesk::wideLanes::setAllowed (wide);

        for (const auto voices : { 2, 4, 5, 8, kVoices })
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (testing::Message() << "wide " << wide << " voices " << voices << " type " << c.type << " quality " << c.quality);
                const auto alone = render (c, voices, false);
                const auto grouped = render (c, voices, true);

                // Checked voice by voice and without tolerance, so neither a neighbour in the
                // group nor a voice's place in it may alter a single sample.
                for (size_t v = 0; v < alone.size(); ++v)
                {
                    EXPECT_EQ (grouped[v].left, alone[v].left) << "voice " << v;
                    EXPECT_EQ (grouped[v].right, alone[v].right) << "voice " << v;
                }
            }
        }
    }
}

TEST (VoiceDrive, RenderingAllocatesNothing)
{
    VoiceDrive voiceDrive;
    voiceDrive.prepare (kRate);
    tesk::VoiceFilter filter;
    filter.init();
    // Everything that may allocate, such as the buffers and the set-up of both processors, has to
    // come before the counter below.
    auto left = whiteNoise (tesk::VoiceFilter::kKeytrackCentre * 8);
    auto right = left;

    // Counts from here to the end of the test, so the settings objects built inside the loops fall
    // under the check too.
    const tesk::test::ScopedAllocationCount allocations;

    for (int type = 0; type < 6; ++type)
    {
        for (const auto quality : { kEco, kStandard, kUltra })
        {
            auto settings = drive (type, 20.0f, 0.5f);
            // Quality 0, 1 and 2 give a tone of -1, 0 and 1, and low keep values of 40, 140 and
            // 240. Both tilts, the neutral tone and an active low keep are therefore covered for
            // each type.
            settings.tone = static_cast<float> (quality - 1);
            settings.lowKeep = 40.0f + 100.0f * static_cast<float> (quality);
            // Passes the whole buffer in one call and works in place, so each round takes the
            // previous round's output as its input.
            voiceDrive.process (left.data(), right.data(), static_cast<int> (left.size()), settings, quality);
        }
    }

    for (int model = 0; model <= 4; ++model)
    {
        tesk::FilterSettings settings;
        settings.on = true;
        settings.model = model;
        settings.drive = 6.0f;
        // update() runs inside the counted region because a voice calls it for each sub-block, so
        // it may not allocate either.
        filter.update (settings, 220.0, 57.0, kRate);
        filter.process (left.data(), right.data(), kVoiceSubBlock, settings);
    }

    EXPECT_EQ (allocations.get(), 0);
}
} // namespace
