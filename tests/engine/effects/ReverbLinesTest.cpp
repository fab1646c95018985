/*
 * Checks how the reverb's delay lines take up a new room size, and that rendering in runs gives
 * the same bits as rendering one sample at a time. Reverb and EarlyReflections are driven
 * directly: allocate or prepare first, then for Reverb updateParameters with settings from
 * withSize, then process. The crossfade test reads lengths and fade positions between calls, so
 * the number of samples processed before each check matters. The run tests feed one noise sequence
 * to a pair of instances and count the samples that differ.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/ReverbStage.h"

namespace tesk::test
{
namespace
{
ReverbSettings withSize (float size, float decay = 2.2f)
{
    FxSnapshot fx;
    fx.revSize = size;
    fx.revDecay = decay;
    return ReverbStage::settingsFor (fx);
}
} // namespace

// The expected scales fit 0.5 + 1.5 * size, so size 0.5 gives 1.25. A short decay caps that at
// decay / (4 * 0.074): 0.5 s gives 1.69 instead of 2, and 0.1 s would give 0.34 but stops at the
// floor of 0.35.
TEST (ReverbLines, SizeSetsTheScaleAndShortDecaysShrinkTheRoom)
{
    struct Case { float size, decay; float scale; };
    for (const auto& c : { Case { 0.0f, 8.0f, 0.5f }, Case { 1.0f, 8.0f, 2.0f }, Case { 0.5f, 2.2f, 1.25f },
                           Case { 1.0f, 0.5f, 0.5f / (4.0f * 0.074f) }, Case { 1.0f, 0.1f, 0.35f } })
    {
        Reverb reverb;
        reverb.allocate (48000.0, ReverbRoom::hall());
        reverb.updateParameters (withSize (c.size, c.decay), 512);
        EXPECT_NEAR (reverb.scale, c.scale, 0.01f) << "size " << c.size << ", decay " << c.decay;
        // The largest room still fits its buffers, with the modulation's reach.
        EXPECT_LT (reverb.nominalLength[7] * reverb.scale + 3.0f * reverb.modDepth, static_cast<float> (reverb.lines[7].size - 8));
    }
}

TEST (ReverbLines, BigLengthChangesCrossfadeOverSixtyMillisecondsAndSmallOnesGlide)
{
    Reverb reverb;
    reverb.allocate (48000.0, ReverbRoom::hall());
    // After a prepare the lines stand at the nominal room; the first update fades them to the size.
    reverb.updateParameters (withSize (0.5f), 512);
    float left = 0.0f, right = 0.0f;
    // 3000 samples outlast the 2880 of a 60 ms fade at 48 kHz, so the lines have settled before
    // their lengths are taken as the reference.
    for (int i = 0; i < 3000; ++i)
        reverb.process (0.0f, 0.0f, left, right);
    const auto before = reverb.currentLength;

    // Scale 1.25 to 1.265: line 7 (5425 samples nominal) moves by about 81 samples, line 0 by 27.
    reverb.updateParameters (withSize (0.51f), 512);
    EXPECT_EQ (reverb.fadePosition[7], 0.0f);
    EXPECT_FLOAT_EQ (reverb.oldLength[7], before[7]);
    EXPECT_GE (reverb.fadePosition[0], 1.0f);
    EXPECT_FLOAT_EQ (reverb.currentLength[0], before[0]);
    EXPECT_NEAR (reverb.targetLength[0] - before[0], 27.0f, 1.0f);

    for (int i = 0; i < 500; ++i)
        reverb.process (0.0f, 0.0f, left, right);
    EXPECT_NEAR (reverb.currentLength[0] - before[0], 0.02f * 500.0f, 0.05f) << "0.02 samples per sample";
    for (int i = 500; i < 2870; ++i)
        reverb.process (0.0f, 0.0f, left, right);
    EXPECT_LT (reverb.fadePosition[7], 1.0f);
    for (int i = 0; i < 20; ++i)
        reverb.process (0.0f, 0.0f, left, right);
    EXPECT_GE (reverb.fadePosition[7], 1.0f) << "60 ms at 48 kHz";
    EXPECT_FLOAT_EQ (reverb.currentLength[0], reverb.targetLength[0]);
}
TEST (ReverbLines, EarlyReflectionsInRunsRenderTheSameBitsAsSampleBySample)
{
    // Straight after a prepare the taps glide; later they have arrived. Odd runs leave a tail
    // past the four-sample groups, and the long render wraps both rings.
    EarlyReflections runs, single;
    runs.prepare (48000.0);
    single.prepare (48000.0);
    std::uint32_t noise = 12345u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to the range from -1 to just under 1.
        return static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
    };

    constexpr int kLongest = 150;
    const int lengths[] { 1, 3, 64, 7, 150, 4, 33 };
    int rendered = 0, mismatches = 0;
    for (int pass = 0; rendered < 5 * 48000; ++pass)
    {
        const auto n = lengths[pass % 7];
        float inL[kLongest], inR[kLongest], outL[kLongest], outR[kLongest];
        for (int i = 0; i < n; ++i)
        {
            inL[i] = next();
            inR[i] = next();
        }
        runs.process (inL, inR, outL, outR, n);
        for (int i = 0; i < n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            single.process (inL[i], inR[i], l, r);
            // Comparing bytes rather than values also catches a zero of the other sign, which ==
            // would let pass.
            mismatches += std::memcmp (&l, outL + i, sizeof l) != 0 || std::memcmp (&r, outR + i, sizeof r) != 0 ? 1 : 0;
        }
        rendered += n;
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (runs.positions, runs.targets); // the render reached the settled taps
}
TEST (ReverbLines, RunsRenderTheSameBitsAsSampleBySample)
{
    // A fade from the size change first, then plain runs; odd block sizes leave partial groups.
    Reverb runs, single;
    for (auto* r : { &runs, &single })
        r->allocate (48000.0, ReverbRoom::hall());
    std::uint32_t noise = 777u;
    const auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
    };

    const int blocks[] { 64, 1, 13, 200, 3, 128 };
    int mismatches = 0;
    for (int pass = 0; pass < 240; ++pass)
    {
        const auto n = blocks[pass % 6];
        // One round of the six blocks holds 409 samples, so the size changes after 20 rounds, or
        // 8180 samples. The first fade has ended by then, and the second runs across block edges.
        const auto settings = withSize (pass < 120 ? 0.5f : 0.8f, 1.5f);
        runs.updateParameters (settings, n);
        single.updateParameters (settings, n);
        std::vector<float> inL (static_cast<size_t> (n)), inR (inL), outL (inL), outR (inL);
        for (int i = 0; i < n; ++i)
        {
            inL[static_cast<size_t> (i)] = next();
            inR[static_cast<size_t> (i)] = next();
        }
        runs.process (inL.data(), inR.data(), outL.data(), outR.data(), n);
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
        {
            float l = 0.0f, r = 0.0f;
            single.process (inL[i], inR[i], l, r);
            mismatches += std::memcmp (&l, &outL[i], sizeof l) != 0 || std::memcmp (&r, &outR[i], sizeof r) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ (mismatches, 0);
}
} // namespace tesk::test
