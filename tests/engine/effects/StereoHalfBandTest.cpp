/*
 * Checks a stereo half-band up and down sampler against a reference oversampler by running the
 * same signal through three paths: the reference a whole block at a time, one sampler frame by
 * frame, another in runs of up to 37 frames. Between the up and down steps each path applies the
 * same curve to the doubled samples. All three keep their state from block to block, so the blocks
 * must be fed in order and a mismatch can come from an earlier one. Results are compared bit for
 * bit after each block.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/Clipper.h"
#include "engine/effects/StereoHalfBand.h"

namespace tesk::test
{
// The lane form against the library's resampler it stands in for, bit for bit, frame by frame and
// in runs of frames: up, a curve between, down; the channels apart, uneven blocks and runs, and a
// burst left to decay into silence so that the end-of-block snap of tiny states shows.
TEST (StereoHalfBand, MatchesTheLibraryResamplerExactly)
{
    constexpr int maxBlock = 512;
    auto reference = makeMasterOversampler (maxBlock);
    StereoHalfBand band, runs;
    const auto shape = [] (float x) { return x / (1.0f + std::abs (x)); };

    std::uint64_t seed = 7;
    const auto noise = [&seed] {
        // The top 53 bits of the state divided by 2^53 give [0, 1), which is then stretched to
        // [-1, 1). The fixed seed makes every run of the test see the same samples.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float> (static_cast<double> (seed >> 11) / 9007199254740992.0 * 2.0 - 1.0);
    };

    int t = 0;
    float lastLeft = 1.0f;
    for (const int count : { 1, 5, 512, 300, 2, 511, 512, 512, 512, 512, 512, 512, 512, 512, 64, 3 })
    {
        std::vector<float> l (static_cast<size_t> (count)), r (l);
        for (size_t i = 0; i < l.size(); ++i, ++t)
        {
            // The blocks add up to 5494 samples, so the silence after the burst is long enough for
            // the states to die away. From 1500 to 2599 the right input holds a tiny constant
            // while the left is already zero.
            const auto loud = t < 1500;
            l[i] = loud ? 8.0f * noise() : 0.0f;
            r[i] = loud ? std::sin (0.01f * static_cast<float> (t)) : (t < 2600 ? 1.0e-9f : 0.0f);
        }
        // Copied before any path runs, because the frame path below overwrites l and r with its
        // own result.
        auto expectL = l, expectR = r, runL = l, runR = r;

        float* channels[] { expectL.data(), expectR.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (count));
        auto up = reference->processSamplesUp (block);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                up.getChannelPointer (c)[i] = shape (up.getChannelPointer (c)[i]);
        reference->processSamplesDown (block);

        for (size_t i = 0; i < l.size(); ++i)
        {
            alignas (16) float frames[4];
            _mm_store_ps (frames, band.up (l[i], r[i]));
            for (auto& f : frames)
                f = shape (f);
            band.down (_mm_load_ps (frames), l[i], r[i]);
        }
        band.endBlock();

        // A block of 512 splits into thirteen runs of 37 and one of 31, so the last run is usually
        // short.
        for (int start = 0; start < count; start += 37)
        {
            const auto frames = std::min (37, count - start);
            __m128 pairs[37];
            runs.upFrames (runL.data() + start, runR.data() + start, frames, pairs);
            for (int i = 0; i < frames; ++i)
            {
                alignas (16) float f[4];
                _mm_store_ps (f, pairs[i]);
                pairs[i] = _mm_setr_ps (shape (f[0]), shape (f[1]), shape (f[2]), shape (f[3]));
            }
            runs.downFrames (pairs, frames, runL.data() + start, runR.data() + start);
        }
        runs.endBlock();

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ (l[i], expectL[i]) << "left, sample " << t - count + static_cast<int> (i);
            ASSERT_EQ (r[i], expectR[i]) << "right, sample " << t - count + static_cast<int> (i);
            ASSERT_EQ (runL[i], expectL[i]) << "left in runs, sample " << t - count + static_cast<int> (i);
            ASSERT_EQ (runR[i], expectR[i]) << "right in runs, sample " << t - count + static_cast<int> (i);
        }
        lastLeft = l.back();
    }
    EXPECT_EQ (lastLeft, 0.0f) << "the decayed burst should have snapped to silence";
}
} // namespace tesk::test
