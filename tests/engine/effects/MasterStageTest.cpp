/*
 * Tests the last stages of the effect chain: the clipper, the soft clip in its legacy and revised
 * forms, and the mono summing of the bass. Most tests drive a RackSignalRig with a generated
 * signal, let it settle and judge the output by its peak, its RMS or the level of a single
 * frequency. Two tests call SoftClip directly instead: one compares it with a scalar reference
 * built here, the other compares its wide and narrow lane paths bit by bit. Both feed uneven block
 * lengths, because the filter and curve state must carry over from block to block.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WideLanes.h"
#include "engine/effects/Clipper.h"
#include "engine/effects/SoftClip.h"
#include "tests/engine/effects/RackSignalRig.h"

namespace tesk::test
{
namespace
{
// The stated tolerance: the revised soft clip's half-band downsampler may ring past the curve's
// asymptote 1 / 0.9, by no more than 3 %. The legacy form never reaches the asymptote.
constexpr float kRevisedCeiling = 1.0f / 0.9f * 1.03f;

constexpr double kPi = 3.141592653589793;


// The captures are by value because the returned function outlives this call. The right channel is
// inverted, so both polarities are exercised at once.
RackSignalRig::Signal square (double hz, double rate, float amplitude)
{
    return [=] (std::int64_t t, float& l, float& r) {
        // The position within the cycle, from 0 up to 1. For 441 Hz at 48 kHz, sample 54 gives
        // 0.496 and is high, sample 55 gives 0.505 and is low.
        const auto phase = std::fmod (hz * static_cast<double> (t) / rate, 1.0);
        l = phase < 0.5 ? amplitude : -amplitude;
        r = -l;
    };
}

double db (double x) { return 20.0 * std::log10 (x); }

// Amplitude of one frequency in a signal (a single DFT bin with a Hann window).
double toneLevel (const std::vector<float>& x, double hz, double rate, size_t from)
{
    // The start index must lie below the signal's length: the count is unsigned, and an empty
    // range would end in a division of zero by zero.
    std::complex<double> sum;
    double window = 0.0;
    const auto n = x.size() - from;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * kPi * static_cast<double> (i) / static_cast<double> (n));
        sum += w * static_cast<double> (x[from + i]) * std::polar (1.0, -2.0 * kPi * hz * static_cast<double> (i) / rate);
        window += w;
    }
    // A real sine splits evenly between its positive and negative frequency, hence the factor 2.
    // Dividing by the window's sum undoes its attenuation, so a sine of amplitude 0.3 reads as
    // about 0.3.
    return 2.0 * std::abs (sum) / window;
}

// Half the difference of the channels: 0.5 against -0.5 gives 0.5, and equal channels give 0.
std::vector<float> side (const RackSignalRig& rig)
{
    std::vector<float> s (rig.left.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * (rig.left[i] - rig.right[i]);
    return s;
}
} // namespace

TEST (MasterStage, ClipperOutputNeverReachesItsCeiling)
{
    struct Case { const char* name; float drive, soft, amplitude; bool sine; };
    for (const auto& c : { Case { "full-scale square, hard knee", 0.0f, 0.0f, 1.0f, false },
                           Case { "full-scale square, soft knee", 0.0f, 1.0f, 1.0f, false },
                           Case { "184 times full scale, full drive", 24.0f, 0.3f, 184.0f, false },
                           Case { "loud sine, half knee", 12.0f, 0.5f, 8.0f, true },
                           Case { "just over the limiter", 0.0f, 0.0f, 0.93f, true } })
    {
        RackSignalRig rig;
        rig.set ("clipOn", 1.0f);
        rig.set ("clipDrive", c.drive);
        rig.set ("clipSoft", c.soft);
        rig.signal = c.sine ? RackSignalRig::sine (3100.0, rig.rate, c.amplitude, -c.amplitude)
                            : square (441.0, rig.rate, c.amplitude);
        rig.run (0.3);
        // The limit holds for the loudest single sample of both channels, with the ceiling itself
        // allowed.
        EXPECT_LE (std::max (peak (rig.left), peak (rig.right)), Clipper::kClipCeiling) << c.name;
        // Without a lower bound a silent or heavily attenuated output would pass.
        EXPECT_GT (peak (rig.left), 0.85f) << c.name;
    }
}

TEST (MasterStage, ClipperAtNoDriveLeavesAQuietSignalAlone)
{
    RackSignalRig rig;
    rig.set ("clipOn", 1.0f);
    rig.set ("clipDrive", 0.0f);
    rig.set ("clipSoft", 0.0f);
    rig.signal = RackSignalRig::sine (1000.0, rig.rate, 0.3f, 0.3f);
    rig.run (0.2);
    EXPECT_NEAR (db (rms (rig.left, 2048) / (0.3 / std::sqrt (2.0))), 0.0, 0.02);
    // Symmetric clipping of 1 kHz would create odd harmonics, the first at 3 kHz. The limit of
    // 0.0001 lies about 70 dB below the 0.3 input.
    EXPECT_LT (toneLevel (rig.left, 3000.0, rig.rate, 2048), 1.0e-4);
}

// Older patches: the plain curve at the base rate, sample for sample.
TEST (MasterStage, LegacySoftClipIsThePlainCurve)
{
    RackSignalRig rig;
    rig.engine().params.engineLegacy.store (1);
    rig.set ("softClipOn", 1.0f);
    const auto input = [] (std::int64_t t) { return 4.0f * std::sin (0.05f * static_cast<float> (t)); };
    // The right channel gets half the level and the opposite sign, so swapped or linked channels
    // would fail.
    rig.signal = [&input] (std::int64_t t, float& l, float& r) { l = input (t); r = -0.5f * input (t); };
    rig.run (0.05);
    for (size_t i = 0; i < rig.left.size(); ++i)
    {
        const auto x = input (static_cast<std::int64_t> (i));
        // Output i is compared with input i, so even one sample of added delay would fail. At the
        // input's peak of 4 the curve gives tanh(3.6) * 1.1111112, about 1.109.
        ASSERT_FLOAT_EQ (rig.left[i], std::tanh (0.9f * x) * 1.1111112f) << i;
        ASSERT_FLOAT_EQ (rig.right[i], std::tanh (0.9f * -0.5f * x) * 1.1111112f) << i;
    }
    EXPECT_LT (peak (rig.left), 1.1111112f);
}

TEST (MasterStage, RevisedSoftClipHoldsAConstantAtTheCurve)
{
    for (const auto level : { 0.25f, 2.0f, -3.0f, 40.0f })
    {
        RackSignalRig rig;
        rig.set ("softClipOn", 1.0f);
        rig.signal = [level] (std::int64_t, float& l, float& r) { l = level; r = -level; };
        rig.run (0.1);
        // The last sample is read, after the oversampling filters have settled on the constant.
        // For 0.25 the curve gives tanh(0.225) / 0.9, about 0.2459; for 40 it is flat at 1.1111.
        EXPECT_NEAR (rig.left.back(), std::tanh (0.9 * level) / 0.9, 1.0e-5) << level;
        EXPECT_NEAR (rig.right.back(), -std::tanh (0.9 * level) / 0.9, 1.0e-5) << level;
    }
}

// The revised curve against its plain scalar form (libm's log1p and exp in double, one channel at a
// time) through the same oversampler: loud noise, flat runs that take the midpoint slope, the two
// channels apart, in uneven blocks so the carried state shows. It must agree within float rounding.
TEST (MasterStage, RevisedSoftClipMatchesItsScalarForm)
{
    constexpr int maxBlock = 512;
    // Logarithm of cosh(0.9 u), the antiderivative of the clip curve up to the factor 0.81.
    // Written this way it needs no cosh, which would overflow for large arguments; the constant is
    // ln 2.
    const auto lnCosh = [] (double u) {
        const auto a = std::abs (0.9 * u);
        return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
    };

    SoftClip clip;
    clip.prepare (maxBlock);
    // The reference needs an oversampler of its own, because the filters keep state. It sees the
    // same block lengths as the clip under test.
    auto reference = makeMasterOversampler (maxBlock);
    // The previous oversampled input of each channel. It lives outside the block loop, so the
    // first step of a block starts from the last sample of the one before.
    double last[2] {};
    FxSnapshot fx;
    fx.softClipOn = true;
    fx.modernSoftClip = true;

    std::uint64_t seed = 99;
    const auto noise = [&seed] {
        // The multiplication wraps modulo 2^64 by design. The top 53 bits divided by 2^53 give 0
        // to 1, which is then stretched to -1 to 1, so the sequence is the same on every run.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float> (static_cast<double> (seed >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    };

    int t = 0;
    double worst = 0.0;
    // No count may exceed maxBlock. Together they make 2012 samples, enough to pass through the
    // four signal sections and return to the first two.
    for (const int count : { 1, 7, 512, 3, 300, 64, 511, 2, 512, 100 })
    {
        std::vector<float> l (static_cast<size_t> (count)), r (l);
        for (size_t i = 0; i < l.size(); ++i, ++t)
        {
            // The signal changes every 400 samples, independent of block borders. The channels
            // differ in each section: in the last one the left is silent while the right carries
            // noise up to 40, so one channel can take the midpoint branch while the other takes
            // the quotient.
            const auto section = (t / 400) % 4;
            l[i] = section == 0 ? 6.0f * noise() : section == 1 ? 0.7f : section == 2 ? 2.5f * std::sin (0.3f * static_cast<float> (t)) : 0.0f;
            r[i] = section == 3 ? -40.0f * noise() : section == 2 ? 1.0e-6f : 0.5f * noise();
        }
        // Copies are taken first because the clip below overwrites its input.
        auto expectL = l, expectR = r;

        float* channels[] { expectL.data(), expectR.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (count));
        auto up = reference->processSamplesUp (block);
        for (size_t c = 0; c < 2; ++c)
        {
            auto* x = up.getChannelPointer (c);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                const auto in = static_cast<double> (x[i]);
                const auto p = last[c];
                const auto step = in - p;
                // Averages the curve between two neighbouring samples: the difference of
                // antiderivatives over the step. For tiny steps that quotient loses its precision,
                // and for equal samples it is 0 / 0, so the curve at the midpoint stands in. Two
                // samples of 0.7 give tanh(0.63) / 0.9, about 0.620.
                x[i] = static_cast<float> (std::abs (step) > 1.0e-5 ? (lnCosh (in) - lnCosh (p)) / (step * 0.81)
                                                                    : std::tanh (0.45 * (in + p)) / 0.9);
                last[c] = in;
            }
        }
        // The upsampled block is a view into the oversampler's own memory, so the changes made in
        // place above are what gets filtered down into the expected channels.
        reference->processSamplesDown (block);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The reference must go through the same overshoot step as the clip, or ringing past
            // the ceiling would count as a difference.
            expectL[i] = SoftClip::holdOvershoot (expectL[i]);
            expectR[i] = SoftClip::holdOvershoot (expectR[i]);
        }

        clip.process (l.data(), r.data(), count, fx);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The counter t has already moved past this block, so the count is subtracted to
            // report the sample's position in the whole signal.
            ASSERT_NEAR (l[i], expectL[i], 4.0e-7f) << "left, sample " << t - count + static_cast<int> (i);
            ASSERT_NEAR (r[i], expectR[i], 4.0e-7f) << "right, sample " << t - count + static_cast<int> (i);
            worst = std::max ({ worst, std::abs (static_cast<double> (l[i] - expectL[i])), std::abs (static_cast<double> (r[i] - expectR[i])) });
        }
    }
    RecordProperty ("worstDifference", std::to_string (worst));
}

// The revised curve takes four doubles at a time where the machine has the lanes; the two-double
// form must give the same bits, over loud noise, flat runs, silence and uneven block lengths.
TEST (MasterStage, RevisedSoftClipRendersTheSameBitsInWideAndNarrowLanes)
{
    if (! wideLanes::supported())
        GTEST_SKIP() << "no eight-float lanes on this machine";

    FxSnapshot fx;
    fx.softClipOn = true;
    fx.modernSoftClip = true;

    const auto render = [&fx] (bool wide) {
        // This setting is shared beyond the clip, so it is chosen before the clip is created and
        // put back to true at the end; otherwise later tests would run narrow.
        wideLanes::setAllowed (wide);
        SoftClip clip;
        clip.prepare (512);
        std::vector<float> out;
        // Seed, sample counter and clip start afresh in each call, so both renders see identical
        // input.
        std::uint64_t seed = 5;
        int t = 0;
        // Lengths such as 1, 31 and 33 leave remainders that do not fill a group of four.
        for (const int count : { 512, 1, 33, 31, 64, 500, 2, 512 })
        {
            std::vector<float> l (static_cast<size_t> (count)), r (l);
            for (size_t i = 0; i < l.size(); ++i, ++t)
            {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const auto n = static_cast<float> (static_cast<double> (seed >> 11) / 9007199254740992.0 * 2.0 - 1.0);
                const auto section = (t / 300) % 3;
                l[i] = section == 0 ? 8.0f * n : section == 1 ? 0.3f : 0.0f;
                r[i] = section == 2 ? 0.9f * n : -l[i];
            }
            clip.process (l.data(), r.data(), count, fx);
            out.insert (out.end(), l.begin(), l.end());
            out.insert (out.end(), r.begin(), r.end());
        }
        wideLanes::setAllowed (true);
        return out;
    };

    const auto narrow = render (false);
    const auto wide = render (true);
    ASSERT_EQ (narrow.size(), wide.size());
    // Compares bytes, not values, so that even 0 and -0 count as different.
    for (size_t i = 0; i < narrow.size(); ++i)
        ASSERT_EQ (std::memcmp (&narrow[i], &wide[i], sizeof (float)), 0) << "value " << i << ": " << narrow[i] << " against " << wide[i];
}

// Both forms stay at their asymptote, the revised one within the stated tolerance; and the revised
// form folds far less of a loud high tone's harmonics back into the audible band.
TEST (MasterStage, SoftClipStaysAtItsCeilingAndTheRevisedFormAliasesLess)
{
    struct Case { const char* name; bool sine; double hz; float amplitude; };
    for (const auto& c : { Case { "square", false, 441.0, 50.0f }, Case { "fast square", false, 5513.0, 200.0f },
                           Case { "sine", true, 997.0, 3.0f }, Case { "high sine", true, 15000.0, 20.0f } })
    {
        for (const bool legacy : { false, true })
        {
            RackSignalRig rig;
            rig.engine().params.engineLegacy.store (legacy ? 1 : 0);
            rig.set ("softClipOn", 1.0f);
            rig.signal = c.sine ? RackSignalRig::sine (c.hz, rig.rate, c.amplitude, -c.amplitude) : square (c.hz, rig.rate, c.amplitude);
            rig.run (0.3);
            // The legacy limit is the curve's asymptote, 1 / 0.9; the revised one is 3 % higher,
            // about 1.144.
            const auto ceiling = legacy ? 1.1111112f : kRevisedCeiling;
            EXPECT_LE (std::max (peak (rig.left), peak (rig.right)), ceiling) << c.name << (legacy ? " legacy" : " revised");
        }
    }

    // 15 kHz at 48 kHz: the third harmonic, 45 kHz, folds to 3 kHz.
    double alias[2] {};
    for (const bool legacy : { false, true })
    {
        RackSignalRig rig;
        rig.engine().params.engineLegacy.store (legacy ? 1 : 0);
        rig.set ("softClipOn", 1.0f);
        rig.signal = RackSignalRig::sine (15000.0, rig.rate, 3.0f, 3.0f);
        rig.run (0.3);
        alias[legacy ? 1 : 0] = toneLevel (rig.left, 3000.0, rig.rate, 2048);
    }
    // A gap of 20 dB means that the legacy form's folded tone must be more than ten times as
    // strong.
    EXPECT_GT (db (alias[1] / alias[0]), 20.0) << "legacy " << alias[1] << " revised " << alias[0];
}

TEST (MasterStage, BassMonoLeavesNoSideSignalBelowItsSplit)
{
    // Side-only input (left = -right) at a frequency against a 120 Hz split: the crossover's lows
    // are summed to mono, so what is left of the side is the high band's 24 dB per octave skirt.
    struct Case { double hz; double sideDbAtMost, sideDbAtLeast; };
    // 60 Hz is one octave below the split, so about -24 dB is expected and -20 to -40 accepted; 30
    // Hz is two octaves below, about -48 dB. The bound of -200 still rejects an exactly zero side
    // signal, whose level is minus infinity.
    for (const auto& c : { Case { 12.0, -75.0, -200.0 }, Case { 30.0, -45.0, -200.0 }, Case { 60.0, -20.0, -40.0 },
                           Case { 480.0, 0.1, -0.6 }, Case { 4000.0, 0.01, -0.01 } })
    {
        RackSignalRig rig;
        rig.set ("bassMonoHz", 120.0f);
        rig.signal = RackSignalRig::sine (c.hz, rig.rate, 0.5f, -0.5f);
        rig.run (1.5);
        // The first 0.5 s are left out so that the start of the tone, which excites the crossover
        // filters, does not raise the reading.
        const auto from = static_cast<size_t> (0.5 * rig.rate);
        const auto level = db (rms (side (rig), from) / (0.5 / std::sqrt (2.0)));
        EXPECT_LE (level, c.sideDbAtMost) << c.hz;
        EXPECT_GE (level, c.sideDbAtLeast) << c.hz;
    }
}

TEST (MasterStage, BassMonoKeepsAMonoSignalAndIsOffBelowTwentyHertz)
{
    // Mono in: the two bands sum back to an all-pass, so every level stays as it was.
    for (const auto hz : { 40.0, 120.0, 1000.0 })
    {
        RackSignalRig rig;
        rig.set ("bassMonoHz", 120.0f);
        rig.signal = RackSignalRig::sine (hz, rig.rate, 0.5f, 0.5f);
        rig.run (1.0);
        const auto from = static_cast<size_t> (0.5 * rig.rate);
        EXPECT_NEAR (db (rms (rig.left, from) / (0.5 / std::sqrt (2.0))), 0.0, 0.02) << hz;
        // Equal inputs must stay equal, so that the filters add no side signal of their own.
        EXPECT_LT (peak (side (rig), from), 1.0e-6f) << hz;
    }

    RackSignalRig off;
    off.set ("bassMonoHz", 19.9f);
    off.signal = RackSignalRig::sine (50.0, off.rate, 0.5f, -0.5f);
    off.run (0.1);
    // Exact equality: the stage has to pass the samples through untouched, and the expression must
    // round the same way as the rig's own sine. The input is pure side signal, so summing to mono
    // would show at once.
    for (size_t i = 0; i < off.left.size(); ++i)
        ASSERT_EQ (off.left[i], static_cast<float> (0.5 * std::sin (2.0 * kPi * 50.0 * static_cast<double> (i) / off.rate))) << i;
}
} // namespace tesk::test
