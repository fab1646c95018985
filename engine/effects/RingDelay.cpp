#include "engine/effects/RingDelay.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
std::int32_t powerOfTwoNotBelow (int n) noexcept
{
    std::int32_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

void RingDelay::prepare (int n)
{
    size = powerOfTwoNotBelow (std::max (1, n + 4));
    mask = size - 1;
    buffer.assign (static_cast<std::size_t> (size), 0.0f);
    writeIndex = 0;
}

void RingDelay::preparePadded (int n)
{
    prepare (n + 4);
}

float RingDelay::readLagrange (double delay) const noexcept
{
    const auto d = std::clamp (delay, 3.0, static_cast<double> (size - 6));
    const auto whole = std::floor (d);
    const auto f = d - whole;
    const auto j = writeIndex - static_cast<std::int32_t> (whole);

    const auto wm = -f * (f - 1.0) * (f - 2.0) / 6.0;
    const auto w0 = (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0;
    const auto w1 = -(f + 1.0) * f * (f - 2.0) / 2.0;
    const auto w2 = (f + 1.0) * f * (f - 1.0) / 6.0;

    return static_cast<float> (wm * at (j + 1) + w0 * at (j) + w1 * at (j - 1) + w2 * at (j - 2));
}

void RingDelay::clear() noexcept
{
    zeroFloats (buffer);
    writeIndex = 0;
}

void zeroFloats (std::vector<float>& values) noexcept
{
    std::fill (values.begin(), values.end(), 0.0f);
}
} // namespace tesk
