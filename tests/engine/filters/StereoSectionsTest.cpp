/*
 * Compares the vectorised voice filters with simpler renderings of the same sound. Stereo pairs
 * are held against two scalar sections, and groups of voices in one pass against each voice alone,
 * in both cases bit for bit. The ladder is also held against a version written with the standard
 * maths functions, where only closeness can be asked, and the tanh and log-cosh approximations are
 * measured directly. Filters carry state from block to block, so both sides of a comparison need
 * the same updates, run lengths and input in the same order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/VectorTanh.h"
#include "engine/WideLanes.h"
#include "engine/filters/VoiceFilter.h"
#include "tests/engine/SpectrumProbe.h"
#include "tests/engine/VoiceDspRender.h"

namespace
{
using tesk::FilterSettings;
using tesk::Ladder;
using tesk::Svf;
using tesk::VoiceFilter;
using namespace tesk::test;

constexpr double kRate = 48000.0;
constexpr int kBlock = 32;

// Floats in order as integers, so that a difference counts units in the last place.
std::int64_t ordered (float f)
{
    // Bit patterns of positive floats rise with their value, so neighbours differ by 1: 1.0f is
    // 0x3f800000 and the next float up 0x3f800001. Negative floats store sign and magnitude, so
    // the magnitude is negated, which also puts both zeros at 0. The result has 64 bits because
    // the distance between a large negative and a large positive float does not fit in 32.
    std::int32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits < 0 ? -static_cast<std::int64_t> (bits & 0x7fffffff) : bits;
}

TEST (VectorTanh, WithinTwoUnitsInTheLastPlaceEverywhere)
{
    std::int64_t worst = 0;
    float worstAt = 0.0f;

    // Every 301st float from the smallest normal up to 20, both signs: covers both branches, the
    // seam at 0.625 and the saturation past 10.
    for (auto bits = static_cast<std::uint32_t> (0x00800000); ; bits += 301)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        // The loop has no condition of its own and ends here, after about 3.6 million patterns.
        // The odd stride lets the low bits of the mantissa vary too.
        if (x > 20.0f)
            break;

        for (const auto v : { x, -x })
        {
            // The reference is computed in double and rounded once to float, so nearly all of the
            // counted error belongs to the approximation.
            const auto error = std::abs (ordered (tesk::vectorTanh::tanh (v)) - ordered (static_cast<float> (std::tanh (static_cast<double> (v)))));
            if (error > worst)
            {
                worst = error;
                worstAt = v;
            }
        }
    }

    EXPECT_LE (worst, 2) << "at " << worstAt;

    EXPECT_EQ (tesk::vectorTanh::tanh (0.0f), 0.0f);
    // The two zeros compare equal, so only the sign bit shows whether the sign was kept.
    EXPECT_TRUE (std::signbit (tesk::vectorTanh::tanh (-0.0f)));
    // The cubic term of tanh is far below float precision here, so the input itself is the right
    // answer.
    EXPECT_EQ (tesk::vectorTanh::tanh (1.0e-30f), 1.0e-30f);
    EXPECT_EQ (tesk::vectorTanh::tanh (1.0e6f), 1.0f);
    EXPECT_EQ (tesk::vectorTanh::tanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (tesk::vectorTanh::tanh (std::numeric_limits<float>::quiet_NaN())));
}

// Keytrack is 0 so that the scalar sections can be given the cutoff as it stands. Morph and mix
// are defaults that several tests replace, and a mix below 1 brings the dry path into the
// comparison.
FilterSettings settingsFor (int which, float cutoff, float resonance, float drive, bool antiAlias)
{
    FilterSettings settings;
    settings.on = true;
    settings.model = which;
    settings.cutoff = cutoff;
    settings.resonance = resonance;
    settings.drive = drive;
    settings.morph = 0.3f;
    settings.keytrack = 0.0f;
    settings.mix = 0.7f;
    settings.antiAlias = antiAlias;
    return settings;
}

// The stereo filter against two scalar sections set the same way, left and right fed apart,
// with the cutoff moving every sub-block: the same bits.
TEST (StereoSections, PairRendersWhatTwoScalarSectionsRender)
{
    struct Case { int model; bool slope24; float resonance; float drive; bool antiAlias; float morph; };
    const Case cases[] {
        { VoiceFilter::svf, false, 0.4f, 0.0f, true, 0.3f }, { VoiceFilter::svf, true, 0.9f, 0.0f, true, 0.3f },
        { VoiceFilter::svf, false, 0.4f, 0.0f, true, 0.0f }, { VoiceFilter::svf, true, 0.9f, 0.0f, true, 0.0f }, // low-pass alone
        { VoiceFilter::svf, true, 0.5f, 0.0f, true, 1.0f },
        { VoiceFilter::ladder, false, 0.8f, 0.0f, true, 0.0f }, // drive off, previous input tracked
        { VoiceFilter::ladder, false, 0.8f, 0.0f, false, 0.0f }, { VoiceFilter::ladder, false, 0.6f, 12.0f, true, 0.0f },
        { VoiceFilter::ladder, false, 1.0f, 18.0f, false, 0.0f },
    };
    // The channels carry different noise at different levels, so swapped or mixed lanes cannot go
    // unnoticed.
    const auto left = whiteNoise (40 * kBlock, 0.6f);
    const auto right = whiteNoise (40 * kBlock, 0.9f, 77);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "model " << c.model << " 24 dB " << c.slope24 << " drive " << c.drive
                                         << " anti-alias " << c.antiAlias << " morph " << c.morph);
        VoiceFilter filter;
        filter.init();
        filter.reset (0);
        // One section of each kind for each channel, created once per case so that their state
        // runs on through all 40 blocks, as the filter's does.
        std::array<Svf, 2> svfs {};
        std::array<Ladder, 2> ladders {};
        auto outLeft = left, outRight = right;
        std::vector<float> refLeft (left.size()), refRight (left.size());

        for (int block = 0; block < 40; ++block)
        {
            // The cutoff climbs from 300 Hz in the first block to 6150 Hz in the last.
            auto settings = settingsFor (c.model, 300.0f + 150.0f * static_cast<float> (block), c.resonance, c.drive, c.antiAlias);
            settings.slope24 = c.slope24;
            settings.morph = c.morph;
            const auto offset = static_cast<size_t> (block * kBlock);
            filter.update (settings, 220.0, 60.0, kRate);
            filter.process (outLeft.data() + offset, outRight.data() + offset, kBlock, settings);

            for (int ch = 0; ch < 2; ++ch)
            {
                auto& svf = svfs[static_cast<size_t> (ch)];
                auto& ladder = ladders[static_cast<size_t> (ch)];
                // Only the coefficients are set anew in each block. Both kinds are set up, but
                // just the one that the case names is run below.
                svf.setCoefficients (settings.cutoff, settings.resonance, kRate);
                svf.setMorph (settings.morph);
                svf.secondStage = settings.slope24;
                ladder.setCoefficients (settings.cutoff, settings.resonance, settings.drive, kRate);
                ladder.antiAlias = settings.antiAlias;
                const auto& in = ch == 0 ? left : right;
                auto& out = ch == 0 ? refLeft : refRight;

                for (size_t s = offset; s < offset + kBlock; ++s)
                {
                    const auto y = c.model == VoiceFilter::svf ? svf.process (in[s]) : ladder.process (in[s]);
                    // Written as dry plus scaled difference. The algebraically equal dry * (1 -
                    // mix) + wet * mix would round differently and break the exact comparison.
                    out[s] = in[s] + (y - in[s]) * settings.mix;
                }
            }
        }

        EXPECT_EQ (outLeft, refLeft);
        EXPECT_EQ (outRight, refRight);
        EXPECT_EQ (filter.currentModel(), c.model);
    }
}

// A group of voices' filters in one pass against each voice's filter alone: the same bits, with
// the voices set apart (cutoff, resonance, mix), runs cut short of four samples, groups of one to
// eight voices, kinds mixed so that some voices are left without a partner or run models that
// never share a loop.
TEST (StereoSections, VoicesTogetherRenderWhatEachRendersAlone)
{
    struct Voice { int model; bool slope24; float morph; float drive; bool antiAlias; bool on; };
    const Voice svf12 { VoiceFilter::svf, false, 0.0f, 0.0f, true, true }, svf24 { VoiceFilter::svf, true, 0.0f, 0.0f, true, true };
    const Voice svfMorph { VoiceFilter::svf, true, 0.6f, 0.0f, true, true }, ladder { VoiceFilter::ladder, false, 0.0f, 0.0f, true, true };
    const Voice ladderPlain { VoiceFilter::ladder, false, 0.0f, 0.0f, false, true };
    const Voice driven { VoiceFilter::ladder, false, 0.0f, 12.0f, true, true }, drivenPlain { VoiceFilter::ladder, false, 0.0f, 12.0f, false, true };
    const Voice comb { VoiceFilter::comb, false, 0.0f, 0.0f, true, true }, ladderOff { VoiceFilter::ladder, false, 0.0f, 0.0f, true, false };
    const Voice formant { VoiceFilter::formant, false, 0.3f, 0.0f, true, true };
    // Groups of seven and eight alike exercise full and partly filled lanes. The mixed groups put
    // voices of one kind apart from each other, next to a comb, a formant or a voice that is
    // switched off.
    const std::vector<std::vector<Voice>> cases {
        { svf12, svf12 }, { svf24, svf24 }, { svfMorph, svfMorph }, { svf24, svfMorph }, { ladder, ladder },
        { ladderPlain, ladderPlain }, { driven, driven }, { drivenPlain, drivenPlain }, { driven, ladder }, { ladder, svf12 },
        { comb, comb }, { ladder, ladderOff }, { ladder }, { ladder, ladder, ladder, ladder, ladder, ladder, ladder, ladder },
        { svf24, svf24, svf24, svf24, svf24, svf24, svf24 }, { driven, ladder, driven, comb, ladder, svf12, driven, ladderOff },
        { formant }, { formant, formant, formant, formant, formant }, { formant, ladder, formant, comb, formant, svf12 },
    };
    const int lengths[] { 32, 32, 7, 32, 13, 1, 32, 4, 30 };
    // The nine lengths add up to 183, so eight voices with two channels read 2928 of these 4608
    // samples. Larger groups or more runs must stay within that.
    const auto input = whiteNoise (16 * 32 * 9, 0.7f);

    for (const auto& voices : cases)
    {
        const auto count = voices.size();
        SCOPED_TRACE (testing::Message() << count << " voices, first model " << voices[0].model << " drive " << voices[0].drive);
        std::vector<VoiceFilter> together (count), alone (count);

        for (auto* filters : { &together, &alone })
            for (auto& f : *filters)
            {
                f.init();
                f.reset (0);
            }

        std::vector<std::vector<float>> togetherOut (2 * count), aloneOut (2 * count);
        size_t read = 0;
        int block = 0;

        for (const auto n : lengths)
        {
            std::vector<FilterSettings> settings;
            std::vector<std::vector<float>> buffers;

            for (size_t v = 0; v < count; ++v)
            {
                const auto& voice = voices[v];
                const auto spread = static_cast<float> (v);
                // Each voice gets its own values, so a lane that used its neighbour's coefficients
                // would be heard. In the first block voice 0 has cutoff 400, resonance 0.7 and mix
                // 0.8, while voice 7 has 2570, 0.14 and 0.975.
                auto s = settingsFor (voice.model, 400.0f + 310.0f * spread + 90.0f * static_cast<float> (block), 0.7f - 0.08f * spread,
                                      voice.drive, voice.antiAlias);
                s.slope24 = voice.slope24;
                s.morph = voice.morph;
                s.mix = 0.8f + 0.025f * spread;
                s.on = voice.on;
                settings.push_back (s);

                for (int ch = 0; ch < 2; ++ch)
                {
                    // The read position moves on after each channel, so no two channels of any
                    // voice share their input.
                    buffers.emplace_back (input.begin() + static_cast<std::ptrdiff_t> (read), input.begin() + static_cast<std::ptrdiff_t> (read) + n);
                    read += static_cast<size_t> (n);
                }
            }

            // Taken before anything is processed, since both paths write their result over their
            // input.
            auto copies = buffers;
            std::vector<VoiceFilter*> filters;
            std::vector<float*> lefts, rights;
            std::vector<const FilterSettings*> pointers;

            // A second loop is needed because pointers into settings are kept: push_back in the
            // loop above could still move the elements, and the group call would then read through
            // stale pointers.
            for (size_t v = 0; v < count; ++v)
            {
                const auto frequency = 220.0 * (1.0 + 0.1 * static_cast<double> (v));
                // Both filters of a voice get the same update before every run, so a difference
                // can only come from the processing.
                together[v].update (settings[v], frequency, 60.0, kRate);
                alone[v].update (settings[v], frequency, 60.0, kRate);
                filters.push_back (&together[v]);
                lefts.push_back (buffers[2 * v].data());
                rights.push_back (buffers[2 * v + 1].data());
                pointers.push_back (&settings[v]);
                alone[v].process (copies[2 * v].data(), copies[2 * v + 1].data(), n, settings[v]);
            }

            VoiceFilter::processGroup (filters.data(), lefts.data(), rights.data(), pointers.data(), static_cast<int> (count), n);

            for (size_t ch = 0; ch < 2 * count; ++ch)
            {
                // Outputs are joined over all runs, so the comparison at the end covers each
                // channel's whole signal, including what short runs leave behind in the state.
                togetherOut[ch].insert (togetherOut[ch].end(), buffers[ch].begin(), buffers[ch].end());
                aloneOut[ch].insert (aloneOut[ch].end(), copies[ch].begin(), copies[ch].end());
            }

            ++block;
        }

        for (size_t ch = 0; ch < 2 * count; ++ch)
            EXPECT_EQ (togetherOut[ch], aloneOut[ch]) << "voice " << ch / 2 << " channel " << ch % 2;
    }
}

// Both kernel forms, with groups that leave spare lanes (three, five, six and thirteen voices of a
// kind), a full group, and calls longer than the spare lanes' silent buffers, against each voice
// alone: the same bits.
TEST (StereoSections, BothKernelFormsRenderLongRunsAndPartGroupsAsEachVoiceAlone)
{
    // Turns wide lanes back on when the test is left, since the loop ends with them off.
    struct AllowWide
    {
        ~AllowWide() { tesk::wideLanes::setAllowed (true); }
    } restore;

    struct Kind { int model; bool slope24; float morph; float drive; };
    const Kind kinds[] { { VoiceFilter::svf, true, 0.4f, 0.0f }, { VoiceFilter::ladder, false, 0.0f, 9.0f },
                         { VoiceFilter::svf, false, 0.0f, 0.0f }, { VoiceFilter::formant, false, 0.55f, 0.0f } };
    // The first four counts are no multiples of four or eight, so some lanes have no voice, and
    // the last count fills the group.
    const int voicesOfKind[] { 3, 5, 6, 13, VoiceFilter::kMaxGroup };
    const int lengths[] { 150, 32, 67 };
    // The three runs add up to 249 samples, so 250 for each channel of a full group is just
    // enough. Raise it along with the lengths.
    const auto input = whiteNoise (VoiceFilter::kMaxGroup * 2 * 250, 0.7f);

    for (const bool wide : { true, false })
        for (const auto& kind : kinds)
            for (const auto count : voicesOfKind)
            {
                SCOPED_TRACE (testing::Message() << "wide " << wide << " model " << kind.model << " voices " << count);
                tesk::wideLanes::setAllowed (wide);
                const auto voices = static_cast<size_t> (count);
                std::vector<VoiceFilter> together (voices), alone (voices);

                for (auto* filters : { &together, &alone })
                    for (auto& f : *filters)
                        f.init();

                size_t read = 0;

                for (const auto n : lengths)
                {
                    std::vector<FilterSettings> settings;
                    std::vector<std::vector<float>> buffers;

                    for (size_t v = 0; v < voices; ++v)
                    {
                        const auto spread = static_cast<float> (v);
                        // The run length is added to the cutoff so that it moves between runs:
                        // voice 0 gets 650, 532 and 567 Hz.
                        auto s = settingsFor (kind.model, 500.0f + 400.0f * spread + static_cast<float> (n), 0.8f - 0.1f * spread, kind.drive, true);
                        s.slope24 = kind.slope24;
                        s.morph = kind.morph;
                        s.mix = 0.9f - 0.05f * spread;
                        settings.push_back (s);

                        for (int ch = 0; ch < 2; ++ch, read += static_cast<size_t> (n))
                            buffers.emplace_back (input.begin() + static_cast<std::ptrdiff_t> (read),
                                                  input.begin() + static_cast<std::ptrdiff_t> (read) + n);
                    }

                    auto copies = buffers;
                    std::vector<VoiceFilter*> filters;
                    std::vector<float*> lefts, rights;
                    std::vector<const FilterSettings*> pointers;

                    for (size_t v = 0; v < voices; ++v)
                    {
                        // The run length goes to update() as well, because the runs here differ
                        // and reach 150 samples.
                        together[v].update (settings[v], 220.0, 60.0, kRate, n);
                        alone[v].update (settings[v], 220.0, 60.0, kRate, n);
                        filters.push_back (&together[v]);
                        lefts.push_back (buffers[2 * v].data());
                        rights.push_back (buffers[2 * v + 1].data());
                        pointers.push_back (&settings[v]);
                        alone[v].process (copies[2 * v].data(), copies[2 * v + 1].data(), n, settings[v]);
                    }

                    VoiceFilter::processGroup (filters.data(), lefts.data(), rights.data(), pointers.data(), count, n);
                    // The group call wrote into buffers and the single calls into copies, so this
                    // compares both channels of all voices after each run.
                    EXPECT_EQ (buffers, copies) << n << " samples";
                }
            }
}

// The ladder as it was, with the library's float tanh, a division in the loop and the library's
// log1p and exp in the anti-aliased drive, step for step.
std::vector<float> libraryLadder (const std::vector<float>& input, float cutoff, float resonance, float driveDb, bool antiAlias)
{
    // The ladder object only supplies coefficients and holds the four states; its own process() is
    // not called.
    Ladder f;
    f.setCoefficients (cutoff, resonance, driveDb, kRate);
    const double d = f.driveGain;
    // The logarithm of cosh, rearranged so that large arguments do not overflow as cosh itself
    // would. The constant is ln 2.
    const auto logCosh = [] (double v) { return std::abs (v) + std::log1p (std::exp (-2.0 * std::abs (v))) - 0.69314718055994530942; };
    double previous = 0.0;
    std::vector<float> out (input.size());

    for (size_t s = 0; s < input.size(); ++s)
    {
        auto x = input[s];
        if (f.driveGain > Ladder::kDriveThreshold && antiAlias)
        {
            // The drive is averaged between two input samples: log cosh(d x) / d² is the
            // antiderivative of tanh(d x) / d, and its difference is divided by the step. For
            // nearly equal samples that quotient loses its precision and at equal ones becomes 0 /
            // 0, so the curve is taken at the midpoint instead. Two samples of 0.25 give tanh(0.25
            // d) / d.
            const double delta = x - previous;
            x = static_cast<float> (std::abs (delta) > tesk::kAdaaSameInput ? (logCosh (d * x) - logCosh (d * previous)) / (d * d * delta)
                                                                            : std::tanh (d * (x + previous) * 0.5) / d);
            // Keeps the raw input, because x already holds the driven value at this point.
            previous = input[s];
        }
        else if (f.driveGain > Ladder::kDriveThreshold)
            x = std::tanh (f.driveGain * x) / f.driveGain;

        // Each stage puts out G times its input plus (1 - G) times its state, so a state reaches
        // the fourth output through one factor G for each stage after its own. The estimate sums
        // these shares, and dividing by 1 + k G4 solves the feedback within the same sample,
        // without a delay in the loop.
        const auto oneMinusG = 1.0f - f.G;
        const auto estimate = f.G * f.G * f.G * oneMinusG * f.s1 + f.G * f.G * oneMinusG * f.s2 + f.G * oneMinusG * f.s3 + oneMinusG * f.s4;
        auto y = std::tanh ((x - f.k * estimate) / (1.0f + f.k * f.G4));

        for (auto* state : { &f.s1, &f.s2, &f.s3, &f.s4 })
        {
            // With G = 0.5, an input of 1 and a state of 0, t is 0.5, the stage puts out 0.5 and
            // its state becomes 1. The output is the input of the next stage, so the states must
            // be visited from s1 to s4.
            const auto t = (y - *state) * f.G;
            y = t + *state;
            *state = y + t;
        }

        out[s] = y;
    }

    return out;
}

TEST (StereoSections, LadderRendersAsWithTheLibraryFunctionsWithinFloatRounding)
{
    struct Case { float cutoff; float resonance; float driveDb; bool antiAlias; };
    const Case cases[] { { 800.0f, 0.0f, 0.0f, false }, { 2000.0f, 0.7f, 0.0f, false }, { 1000.0f, 0.95f, 0.0f, false },
                         { 3000.0f, 0.5f, 18.0f, false }, { 3000.0f, 0.5f, 18.0f, true }, { 600.0f, 0.9f, 6.0f, true } };
    auto input = whiteNoise (48000, 0.8f);
    std::fill (input.begin() + 1000, input.begin() + 1100, 0.25f); // held input: the drive's midpoint path

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << c.cutoff << " resonance " << c.resonance << " drive " << c.driveDb
                                         << " anti-alias " << c.antiAlias);
        auto settings = settingsFor (VoiceFilter::ladder, c.cutoff, c.resonance, c.driveDb, c.antiAlias);
        // Fully wet, because the library version returns the ladder's output without any dry
        // signal.
        settings.mix = 1.0f;
        const auto ours = renderFilter (settings, input);
        const auto theirs = libraryLadder (input, c.cutoff, c.resonance, c.driveDb, c.antiAlias);

        double worst = 0.0;
        for (size_t s = 0; s < input.size(); ++s)
            worst = std::max (worst, std::abs (static_cast<double> (ours[s]) - theirs[s]));

        // Units in the last place of a full-scale float, grown a little by the resonant loop.
        EXPECT_LT (worst, 1.0e-5 * std::max (1.0f, peakOf (theirs)));
    }
}

TEST (LogCosh, WithinAFewUnitsOfTheLastPlaceOfADouble)
{
    double worst = 0.0, worstAt = 0.0;

    for (int i = -3000; i <= 3000; ++i)
    {
        // Logarithmically from 1e-13 to 1e3, both signs.
        const auto magnitude = std::pow (10.0, 5.0 * (std::abs (i) / 3000.0) * 3.2 - 13.0);
        const auto v = i < 0 ? -magnitude : magnitude;
        const auto a = std::abs (static_cast<long double> (v));
        // Worked out in long double, so that where this type is wider than double the reference's
        // own rounding hardly counts.
        const auto exact = a + std::log1p (std::exp (-2.0L * a)) - 0.693147180559945309417232121458L;
        // Absolute error up to a magnitude of 1 and relative above it. At 1000 the bound below
        // therefore allows 5e-13, while near zero, where the result itself vanishes, it stays at
        // 5e-16.
        const auto error = static_cast<double> (std::abs (tesk::logCoshLanes::logCosh (v) - exact)) / std::max (1.0, std::abs (v));

        if (error > worst)
        {
            worst = error;
            worstAt = v;
        }
    }

    // The form itself (subtracting ln 2 near zero) leaves about 2e-16 with the library's functions.
    EXPECT_LT (worst, 5.0e-16) << "at " << worstAt;
    // Not an exact comparison: at 0 the form is log1p(1) minus ln 2, and the two may differ by a
    // rounding.
    EXPECT_NEAR (tesk::logCoshLanes::logCosh (0.0), 0.0, 2.0e-16);
    EXPECT_EQ (tesk::logCoshLanes::logCosh (std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    // A NaN must come through as one, and as it equals nothing, not even itself, it needs isnan.
    EXPECT_TRUE (std::isnan (tesk::logCoshLanes::logCosh (std::numeric_limits<double>::quiet_NaN())));
}
} // namespace
