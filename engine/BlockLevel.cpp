/*
 * Measures a block's peak and sum of squares in one pass, zeroing NaN and infinite samples first
 * because either would spoil both figures.
 */
#include "engine/BlockLevel.h"

#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
// All exponent bits set means infinity or NaN. An integer test keeps working under fast-math,
// where the compiler may remove std::isfinite.
bool isNonFinite (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7f800000u) == 0x7f800000u;
}
} // namespace

BlockLevel BlockLevel::measure (float* const* channels, std::int32_t numChannels, std::int32_t numSamples) noexcept
{
    BlockLevel level;

    for (std::int32_t i = 0; i < numSamples; ++i)
    {
        for (std::int32_t c = 0; c < numChannels; ++c)
        {
            auto& x = channels[c][i];

            if (isNonFinite (x))
            {
                x = 0.0f;
                ++level.repaired;
            }

            const auto magnitude = std::abs (x);
            if (magnitude > level.peak)
                level.peak = magnitude;

            level.sumSquares += static_cast<double> (x) * static_cast<double> (x);
        }
    }

    return level;
}
} // namespace tesk
