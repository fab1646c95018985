#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "anneal/Features.h"

namespace
{
using tesk::anneal::extractFeatures;

std::vector<float> sine (double frequency, double rate, int count, float amplitude = 1.0f)
{
    std::vector<float> x (static_cast<size_t> (count));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * static_cast<double> (i) / rate));
    return x;
}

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

    for (const auto& [count, rate] : { std::pair { 4095, 48000.0 }, std::pair { 0, 48000.0 }, std::pair { 4096, 0.0 } })
    {
        const auto f = extractFeatures (x.data(), count, rate);
        EXPECT_FALSE (f.valid) << count;
        EXPECT_EQ (loudestBand (f), 0.0f);
    }

    const auto silence = extractFeatures (x.data(), 4096, 48000.0);
    EXPECT_TRUE (silence.valid);
    EXPECT_EQ (loudestBand (silence), 0.0f);
    for (auto v : { silence.centroid, silence.flux, silence.periodicity, silence.attack, silence.sustain, silence.pitch })
        EXPECT_EQ (v, 0.0f);
}

TEST (Features, A480HzSineReadsItsPeriodPitchAttackAndCentroid)
{
    const auto x = sine (480.0, 48000.0, 26400);
    const auto f = extractFeatures (x.data(), static_cast<int> (x.size()), 48000.0);

    ASSERT_TRUE (f.valid);
    EXPECT_NEAR (f.periodicity, 1.0f, 1.0e-4f);
    EXPECT_NEAR (f.pitch, 0.6472f, 1.0e-4f);   // lag 100: ln (480 / 35) / ln (2000 / 35)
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
    const auto quiet = sine (1000.0, 48000.0, 26400, 1.0e-5f);
    const auto f = extractFeatures (quiet.data(), static_cast<int> (quiet.size()), 48000.0);

    EXPECT_EQ (loudestBand (extractFeatures (loud.data(), static_cast<int> (loud.size()), 48000.0)), 1.0f);
    EXPECT_GT (loudestBand (f), 0.0f);
    EXPECT_LT (loudestBand (f), 0.99f);
}

TEST (Features, BandEdgesAndRms)
{
    using Edges = std::array<int, 17>;
    EXPECT_EQ (tesk::anneal::bandEdges (48000.0), (Edges { 1, 2, 3, 5, 7, 11, 16, 23, 34, 49, 72, 104, 152, 221, 322, 469, 682 }));
    EXPECT_EQ (tesk::anneal::bandEdges (8000.0), (Edges { 10, 14, 21, 31, 45, 66, 96, 140, 204, 297, 433, 629, 915, 1023, 1023, 1023, 1023 }));

    const float x[] { 1.0f, -1.0f, 3.0f, -3.0f };
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 0, 2), 1.0);
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 2, 3), 3.0); // one sample: divided by 1
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 3, 3), 0.0);
    EXPECT_EQ (tesk::anneal::rmsOfRange (x, 3, 1), 0.0);
    EXPECT_DOUBLE_EQ (tesk::anneal::rmsOfRange (x, 0, 4), std::sqrt (5.0));
}
} // namespace
