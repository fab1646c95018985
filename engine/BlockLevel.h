#pragma once

#include <cstdint>

namespace tesk
{
// The final block meter: it also zeroes every non-finite sample so nothing harmful leaves us.
struct BlockLevel
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    std::int32_t repaired = 0;

    static BlockLevel measure (float* const* channels, std::int32_t numChannels, std::int32_t numSamples) noexcept;
};
} // namespace tesk
