/*
 * Allocates and clears the delay line's buffer; the per-sample reads and writes are inline in the
 * header.
 */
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
    // Rounding up to a power of two lets the mask wrap indices: n = 100 needs 104 and gets 128.
    size = powerOfTwoNotBelow (std::max (1, n + 4));
    mask = size - 1;
    buffer.assign (static_cast<std::size_t> (size), 0.0f);
    writeIndex = 0;
}

void RingDelay::preparePadded (int n)
{
    prepare (n + 4);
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
