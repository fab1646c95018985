/*
 * Steps a seeded random glide block by block: advance() counts samples down, draws a target when
 * the count runs out, then moves value part of the way to it.
 */
#include "engine/modulation/RandomWalk.h"

#include <algorithm>

#include "engine/Random.h"

namespace tesk
{
void RandomWalk::seed (std::uint64_t seedState) noexcept
{
    state = seedState;
    drawTarget();
    value = 0.0f;
}

void RandomWalk::drawTarget() noexcept
{
    SplitMix64 stream (state);
    const auto z = stream.next();
    state = stream.state;
    // The top 24 bits fit a float exactly; the result lies in [-1, 1).
    target = static_cast<float> (z >> 40) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
}

void RandomWalk::advance (float rateHz, std::int32_t numSamples, double sampleRate) noexcept
{
    countdown -= numSamples;

    if (countdown <= 0)
    {
        countdown = static_cast<std::int32_t> (sampleRate / static_cast<double> (std::max (rateHz, 0.01f)));
        drawTarget();
    }

    // With 64 samples and a countdown of 960, follow is 512 / 1024 = 0.5.
    const auto follow = std::min (8.0f * static_cast<float> (numSamples) / static_cast<float> (countdown + numSamples), 1.0f);
    value += follow * (target - value);
}
} // namespace tesk
