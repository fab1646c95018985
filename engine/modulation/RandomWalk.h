#pragma once

#include <cstdint>

namespace tesk
{
// A slow random walk behind the "chaos" source: a new target every 1 / rate seconds and a glide
// towards it, stepped once per block.
struct RandomWalk
{
    std::uint64_t state = 0;
    float value = 0.0f;
    float target = 0.0f;
    std::int32_t countdown = 0;

    void seed (std::uint64_t seedState) noexcept;
    void advance (float rateHz, std::int32_t numSamples, double sampleRate) noexcept;

private:
    void drawTarget() noexcept;
};
} // namespace tesk
