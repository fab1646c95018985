/*
 * Splits each stereo block with a two-channel crossover, averages the two low bands, and adds that
 * average back under each channel's own highs. The split's filter state carries over from block to
 * block, so prepare must run first.
 */
#include "engine/effects/BassMono.h"

#include <algorithm>

namespace tesk
{
namespace
{
constexpr float kLowestSplitHz = 20.0f;
constexpr float kHighestSplitHz = 500.0f;
} // namespace

void BassMono::prepare (double sampleRate, int maxBlock)
{
    split.prepare ({ sampleRate, static_cast<juce::uint32> (std::max (1, maxBlock)), 2 });
    split.reset();
    cutoff = -1.0f;
}

void BassMono::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // The negated test also lets a NaN frequency bypass the stage, as any value under 20 Hz does.
    if (! (fx.bassMonoHz >= kLowestSplitHz))
        return;

    const auto f = std::min (fx.bassMonoHz, kHighestSplitHz);
    if (f != cutoff)
    {
        split.setCutoffFrequency (f);
        cutoff = f;
    }

    for (int i = 0; i < count; ++i)
    {
        float lowL = 0.0f, highL = 0.0f, lowR = 0.0f, highR = 0.0f;
        split.processSample (0, left[i], lowL, highL);
        split.processSample (1, right[i], lowR, highR);
        const auto m = 0.5f * (lowL + lowR);
        left[i] = m + highL;
        right[i] = m + highR;
    }

    split.snapToZero();
}
} // namespace tesk
