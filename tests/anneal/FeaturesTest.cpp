/*
 * Checks the numbers extractFeatures reads from a mono signal in two ways. First come cases whose
 * answers can be worked by hand: silence, input too short, steady sines, band edges and RMS
 * ranges. Then literalFeatures computes the whole record again without shortcuts, and a set of
 * awkward signals goes through both routes. literalFeatures takes its band edges and RMS from the
 * library, so those two are pinned only by the hand-worked figures. A change to a formula has to
 * be made on both sides, or the comparison fails.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "anneal/Features.h"

namespace
{
using tesk::anneal::extractFeatures;

// Starts at phase zero, which the attack figure below relies on. The phase is worked out in
// double, so it does not drift over a long signal.
std::vector<float> sine (double frequency, double rate, int count, float amplitude = 1.0f)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * static_cast<double> (i) / rate));
    return x;
}

// Reads 1 when some band sits at the reference level, and less when the whole signal lies below 0
// dB.
float loudestBand (const tesk::anneal::Features& f)
{
    float m = 0.0f;
    for (auto b : f.bands)
        m = std::max (m, b);
    return m;
}

TEST (Features, FewerThan4096SamplesGiveTheEmptyRecordAndSilenceReadsZero)
{
    const std::vector<float> x (4096, 0.0f);

    // One sample too few, no samples at all, and enough samples at a rate of zero.
    for (const auto& [count, rate] : { std::pair { 4095, 48000.0 }, std::pair { 0, 48000.0 }, std::pair { 4096, 0.0 } })
    {
        const auto f = extractFeatures (x.data(), count, rate);
        EXPECT_FALSE (f.valid) << count;
        EXPECT_EQ (loudestBand (f), 0.0f);
    }

    // Silence of sufficient length is a valid measurement, unlike the cases above: the record is
    // filled in and happens to be zero.
    const auto silence = extractFeatures (x.data(), 4096, 48000.0);
    EXPECT_TRUE (silence.valid);
    EXPECT_EQ (loudestBand (silence), 0.0f);
    for (auto v : { silence.centroid, silence.flux, silence.periodicity, silence.attack, silence.sustain, silence.pitch })
        EXPECT_EQ (v, 0.0f);
}

TEST (Features, A480HzSineReadsItsPeriodPitchAttackAndCentroid)
{
    // One period is exactly 100 samples, so a whole lag fits it and the periodicity can come
    // within rounding of 1.
    const auto x = sine (480.0, 48000.0, 26400);
    const auto f = extractFeatures (x.data(), static_cast<int> (x.size()), 48000.0);

    ASSERT_TRUE (f.valid);
    EXPECT_NEAR (f.periodicity, 1.0f, 1.0e-4f);
    EXPECT_NEAR (f.pitch, 0.6472f, 1.0e-4f);   // lag 100: ln (480 / 35) / ln (2000 / 35)
    // Sample 14 stands at 0.771 and sample 15 at 0.809. 15 samples are 0.3125 ms, and log10
    // (1.3125) / 3.3 = 0.0358.
    EXPECT_NEAR (f.attack, 0.0358f, 1.0e-4f);  // 0.8 of full scale first at sample 15
    EXPECT_NEAR (f.sustain, 1.0f, 1.0e-3f);
    // Magnitude-weighted, so the window's skirts pull it a little above the tone itself.
    EXPECT_NEAR (f.centroid, std::log (480.0 / 40.0) / std::log (400.0), 0.03);
    // A steady tone changes only once, when the first of its 23 frames is set against silence.
    EXPECT_NEAR (f.flux, 1.0f / 23.0f, 0.003f);
    EXPECT_EQ (loudestBand (f), 1.0f);
}

TEST (Features, FourThousandAndNinetySixSamplesLeaveTheLastThirdEmpty)
{
    // (4096 - 2048) / 1024 gives two frames, and with one frame to a segment they fill the first
    // two thirds. Bands 32 to 47 are the third.
    const auto x = sine (1000.0, 48000.0, 4096);
    const auto f = extractFeatures (x.data(), 4096, 48000.0);

    ASSERT_TRUE (f.valid);
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ (f.bands[static_cast<size_t> (32 + b)], 0.0f) << b;
    EXPECT_EQ (loudestBand (f), 1.0f);
}

TEST (Features, LevelsBelowZeroDbAreNotLiftedToTheTop)
{
    const auto loud = sine (1000.0, 48000.0, 26400);
    // A band's level is measured against the loudest band or 0 dB, whichever is higher. At this
    // amplitude the tone's band works out near -44 dB, so it reads about (60 - 44) / 60 = 0.27
    // instead of 1.
    const auto quiet = sine (1000.0, 48000.0, 26400, 1.0e-5f);
    const auto f = extractFeatures (quiet.data(), static_cast<int> (quiet.size()), 48000.0);

    EXPECT_EQ (loudestBand (extractFeatures (loud.data(), static_cast<int> (loud.size()), 48000.0)), 1.0f);
    EXPECT_GT (loudestBand (f), 0.0f);
    EXPECT_LT (loudestBand (f), 0.99f);
}

TEST (Features, BandEdgesAndRms)
{
    using Edges = std::array<int, 17>;
    // Sixteen bands of equal ratio from 40 Hz to 16 kHz, as bins rounded down: at 48 kHz a bin is
    // 23.44 Hz wide, so 40 Hz falls in bin 1 and 16 kHz in bin 682. At 8 kHz the upper edges stop
    // at bin 1023, which leaves the last three bands with no bins.
    EXPECT_EQ (tesk::anneal::bandEdges (48000.0), (Edges { 1, 2, 3, 5, 7, 11, 16, 23, 34, 49, 72, 104, 152, 221, 322, 469, 682 }));
    EXPECT_EQ (tesk::anneal::bandEdges (8000.0), (Edges { 10, 14, 21, 31, 45, 66, 96, 140, 204, 297, 433, 629, 915, 1023, 1023, 1023, 1023 }));

    const float x[] { 1.0f, -1.0f, 3.0f, -3.0f };
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 0, 2), 1.0);
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 2, 3), 3.0); // one sample: divided by 1
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 3, 3), 0.0);
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 3, 1), 0.0);
    EXPECT_DOUBLE_EQ (tesk::anneal::rmsOfRange (x, 0, 4), std::sqrt (5.0));
}
//==============================================================================
// The measurement written out the slow, literal way: one real-only transform a frame and every
// correlation sum taken in full. The fast one must agree with it to rounding.
tesk::anneal::Features literalFeatures (const std::vector<float>& x, double sr)
{
    // There is no length or rate check here, so x must hold at least 2048 samples, or the first
    // frame reads past its end, and sr must be above zero.
    tesk::anneal::Features f;
    const auto n = static_cast<int> (x.size());
    // Order 11 is a 2048-point transform. It works in place and needs twice that many floats,
    // since the result comes back as pairs of real and imaginary parts.
    juce::dsp::FFT fft (11);
    std::vector<float> w (2048), buffer (4096), previous (1024, 0.0f);
    for (size_t j = 0; j < w.size(); ++j)
        w[j] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * static_cast<float> (j) / 2047.0f);

    const auto edges = tesk::anneal::bandEdges (sr);
    // Frames overlap by half. What is left over after the division goes to the last third: 23
    // frames make a segment of 7 and thirds of 7, 7 and 9.
    const auto frames = std::max (1, (n - 2048) / 1024);
    const auto segment = std::max (1, frames / 3);
    double acc[3][16] {}, numerator = 0.0, total = 0.0, flux = 0.0;
    int inSegment[3] {};

    for (int i = 0; i < frames; ++i)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int j = 0; j < 2048; ++j)
            buffer[static_cast<size_t> (j)] = x[static_cast<size_t> (i * 1024 + j)] * w[static_cast<size_t> (j)];
        fft.performRealOnlyForwardTransform (buffer.data(), false);

        const auto s = std::min (i / segment, 2);
        ++inSegment[s];
        double frameFlux = 0.0;
        // Bin 0 is left out, so a constant offset counts in neither the centroid nor the flux.
        // Because previous starts at zero, the first frame's whole magnitude counts as change.
        for (size_t k = 1; k < 1024; ++k)
        {
            const auto m = std::sqrt (buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1]);
            numerator += static_cast<double> (k) * m;
            total += m;
            frameFlux += std::abs (m - previous[k]);
            previous[k] = m;
        }
        flux += frameFlux;
        for (size_t b = 0; b < 16; ++b)
            for (auto k = static_cast<size_t> (edges[b]); k < static_cast<size_t> (edges[b + 1]); ++k)
                acc[s][b] += buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1];
    }

    double level[48], reference = 1.0e-12;
    // Each third is averaged over its own frames, so their unequal counts do not matter. The 1e-12
    // keeps the logarithm finite: a band with no energy comes out at -120 dB. The reference starts
    // near 0 dB and only rises from there.
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 16; ++b)
            reference = std::max (reference, level[s * 16 + b] = 10.0 * std::log10 (acc[s][b] / std::max (1, inSegment[s]) + 1.0e-12));
    for (size_t i = 0; i < 48; ++i)
        f.bands[i] = static_cast<float> (std::clamp ((level[i] - (reference - 60.0)) / 60.0, 0.0, 1.0));

    // The mean bin is turned into Hz and put on the bands' own scale, 0 at 40 Hz and 1 at 16 kHz.
    f.centroid = total > 1.0e-9 ? static_cast<float> (std::clamp (std::log (numerator / total * sr / 2048.0 / 40.0) / std::log (400.0), 0.0, 1.0)) : 0.0f;
    f.flux = static_cast<float> (std::clamp ((flux / frames) / (total / frames + 1.0e-9), 0.0, 1.0));

    float peak = 0.0f;
    for (auto v : x)
        peak = std::max (peak, std::abs (v));
    int reached = 0;
    // In silence the threshold is zero and no sample is below it, so the loop stops at once with
    // an attack of 0.
    while (reached < n && std::abs (x[static_cast<size_t> (reached)]) < 0.8f * peak)
        ++reached;
    f.attack = static_cast<float> (std::clamp (std::log10 (reached * 1000.0 / sr + 1.0) / 3.3, 0.0, 1.0));
    // Second half against first half. A signal that grows is clamped to 1, and the small addend
    // keeps silence from dividing by zero.
    f.sustain = static_cast<float> (std::clamp (tesk::anneal::rmsOfRange (x.data(), n / 2, n) / (tesk::anneal::rmsOfRange (x.data(), 0, n / 2) + 1.0e-9), 0.0, 1.0));

    // The window starts a quarter of the way in, past the onset, and ends by three quarters at the
    // latest, so no index leaves x.
    const auto window = std::min (n / 2, 8192), o = n / 4;
    double best = 0.0;
    int bestLag = -1;
    // Lags cover pitches from 2000 Hz down to just above 35 Hz: 24 to 1370 samples at 48 kHz. The
    // sums take every other sample, as q steps by two.
    for (int lag = static_cast<int> (sr / 2000.0); lag < std::min (window - 1, static_cast<int> (sr / 35.0)); ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int q = 0; q < window - lag; q += 2)
        {
            const double a = x[static_cast<size_t> (o + lag + q)], b = x[static_cast<size_t> (o + q)];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        const auto r = ab / (std::sqrt (aa * bb) + 1.0e-12);
        // Strictly greater, so the shortest of equally good lags wins, and a correlation of zero
        // or below never sets a lag.
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    if (bestLag > 0)
    {
        f.periodicity = static_cast<float> (std::min (best, 1.0));
        f.pitch = static_cast<float> (std::clamp (std::log (sr / bestLag / 35.0) / std::log (2000.0 / 35.0), 0.0, 1.0));
    }
    f.valid = true;
    return f;
}

TEST (Features, AgreeWithTheMeasurementTakenLiterally)
{
    // The fixed seed and the order of the cases decide which noise each one gets. No figure
    // depends on it, since both routes measure the same samples.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    const auto make = [&] (int count, double rate, auto&& sample)
    {
        std::vector<float> x (static_cast<size_t> (count));
        for (int i = 0; i < count; ++i)
            x[static_cast<size_t> (i)] = sample (i, static_cast<double> (i) / rate);
        return x;
    };

    struct Case
    {
        const char* name;
        double rate;
        std::vector<float> x;
    };

    const Case cases[] {
        // A struck, decaying tone: loud frames beside ones 60 dB down, a period of no whole lag.
        { "pluck", 48000.0, make (26400, 48000.0, [&] (int, double t) { return static_cast<float> (std::exp (-9.0 * t) * std::sin (2.0 * M_PI * 219.7 * t) + 0.02 * std::exp (-40.0 * t) * noise (random)); }) },
        // A slow swell with vibrato and a gap of silence, at a rate that leaves the top bands empty.
        { "swell", 8000.0, make (9001, 8000.0, [&] (int i, double t) { return i > 6000 && i < 7000 ? 0.0f : static_cast<float> (std::min (1.0, t) * std::sin (2.0 * M_PI * (330.0 * t + 2.0 * std::sin (2.0 * M_PI * 5.0 * t)))); }) },
        // An odd count of frames, so the last one is transformed alone; a sweep and a noise floor.
        { "sweep", 44100.0, make (4096 + 5 * 1024 + 17, 44100.0, [&] (int, double t) { return static_cast<float> (0.5 * std::sin (2.0 * M_PI * (100.0 + 4000.0 * t) * t)) + 0.01f * noise (random); }) },
        { "quiet noise", 96000.0, make (40000, 96000.0, [&] (int, double) { return 1.0e-4f * noise (random); }) },
        // Two clicks inside the correlation window, further apart than the longest lag: no lag
        // correlates at all, so there is neither periodicity nor pitch.
        { "clicks", 48000.0, make (26400, 48000.0, [&] (int i, double) { return i == 9000 || i == 12001 ? 0.7f : 0.0f; }) },
        // A lone click near either end of the correlation window (6600 to 14791): at every lag one
        // of the two runs holds nothing, and a correlation with nothing is none.
        { "click at the start", 48000.0, make (26400, 48000.0, [&] (int i, double) { return i == 6610 ? 0.7f : 0.0f; }) },
        { "click at the end", 48000.0, make (26400, 48000.0, [&] (int i, double) { return i == 14790 ? 0.7f : 0.0f; }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fast = extractFeatures (c.x.data(), static_cast<int> (c.x.size()), c.rate);
        const auto slow = literalFeatures (c.x, c.rate);

        // Sums over the transforms may round differently, hence the tolerances. Pitch comes from a
        // whole lag, so equality here means both routes chose the same one; attack likewise rests
        // on a sample index.
        ASSERT_TRUE (fast.valid);
        for (size_t i = 0; i < fast.bands.size(); ++i)
            EXPECT_NEAR (fast.bands[i], slow.bands[i], 2.0e-5f) << "band " << i;
        EXPECT_NEAR (fast.centroid, slow.centroid, 1.0e-5f);
        EXPECT_NEAR (fast.flux, slow.flux, 1.0e-5f);
        EXPECT_NEAR (fast.periodicity, slow.periodicity, 1.0e-6f);
        EXPECT_EQ (fast.pitch, slow.pitch);
        EXPECT_EQ (fast.attack, slow.attack);
        EXPECT_EQ (fast.sustain, slow.sustain);
    }
}
} // namespace
