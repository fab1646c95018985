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
    // Inline: the reverb makes forty of these reads per sample.
    float readCubic (float delay) const noexcept
    {
        const auto d = delay > 1.0f ? delay : 1.0f;
        const auto whole = static_cast<std::int32_t> (d); // d is positive: truncation is the floor
        const auto f = d - static_cast<float> (whole);
        const auto i = writeIndex - whole - 1;

        const auto y0 = at (i);
        const auto y1 = at (i - 1);
        const auto ym = at (i + 1);
        const auto y2 = at (i - 2);

        const auto c1 = 0.5f * (y1 - ym);
        const auto c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const auto c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }
    // Third-order Lagrange read. Read before writing the current sample, delay d is the input d
    // samples ago; after, d - 1.
    float readLagrange (double delay) const noexcept;

    void clear() noexcept;
};

void zeroFloats (std::vector<float>& values) noexcept;
} // namespace tesk
