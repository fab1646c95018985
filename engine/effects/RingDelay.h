#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesk
{
// A delay line on a power-of-two buffer, so every index wraps with a mask.
struct RingDelay
{
    std::vector<float> buffer;
    std::int32_t size = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;

    // Room for n samples of delay plus the interpolators' neighbours.
    void prepare (int n);
    // The same with the extra margin of the modulated reads.
    void preparePadded (int n);

    void write (float x) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float at (std::int32_t index) const noexcept { return buffer[static_cast<std::size_t> (index & mask)]; }

    // Catmull-Rom read; with the newest sample written just before, delay d is the input d samples ago.
    float readCubic (float delay) const noexcept;
    // Third-order Lagrange read. Read before writing the current sample, delay d is the input d
    // samples ago; after, d - 1.
    float readLagrange (double delay) const noexcept;

    void clear() noexcept;
};

void zeroFloats (std::vector<float>& values) noexcept;
} // namespace tesk
