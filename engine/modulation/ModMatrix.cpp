/*
 * Sums modulation routes into per-destination totals in two passes over one table. The first pass
 * gathers what routes aimed at route depths add to each slot. The second scales each remaining
 * route by its slot's adjusted depth and adds it to sums, so it has to come after the first.
 */
#include "engine/modulation/ModMatrix.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
float shapeModSource (float value, bool sourceBipolar, const ModRoute& route) noexcept
{
    auto v = value;
    if (! sourceBipolar && route.bipolar)
        v = 2.0f * v - 1.0f;
    else if (sourceBipolar && ! route.bipolar)
        v = 0.5f * v + 0.5f;

    // The exponent is 2^(-2 * curve): curve 0.5 gives 0.5, so 0.25 becomes 0.5, while curve -0.5
    // gives 2, so 0.5 becomes 0.25. The sign is put back afterwards because pow() of a negative
    // base with a fractional exponent is NaN.
    if (route.curve != 0.0f && v != 0.0f)
        v = std::copysign (std::pow (std::abs (v), std::exp2 (-2.0f * route.curve)), v);

    return v;
}

void evaluateModRoutes (const ModRouteTable& table, const ModSources& sources, const ModDepths& depths,
                        std::array<float, modDest::count>& sums) noexcept
{
    const auto count = std::clamp (table.count, 0, kMaxModRoutes);
    const auto usable = [] (const ModRoute& r)
    {
        return r.source > modSrc::none && r.source < modSrc::count && ! r.mute && r.slot >= 0 && r.slot < kNumRouteSlots;
    };
    const auto shaped = [&sources] (const ModRoute& r)
    {
        return shapeModSource (sources[static_cast<size_t> (r.source)], modSrc::isBipolar (r.source), r);
    };

    ModDepths depthMod {};

    for (int i = 0; i < count; ++i)
    {
        const auto& r = table.routes[static_cast<size_t> (i)];
        if (usable (r) && r.destination >= modDest::routeDepth && r.destination < modDest::count)
            depthMod[static_cast<size_t> (r.destination - modDest::routeDepth)] += shaped (r) * depths[static_cast<size_t> (r.slot)];
    }

    for (int i = 0; i < count; ++i)
    {
        const auto& r = table.routes[static_cast<size_t> (i)];
        if (! usable (r) || r.destination < 0 || r.destination >= modDest::routeDepth)
            continue;

        const auto slot = static_cast<size_t> (r.slot);
        // Clamped after the offset is in: 0.8 plus 0.5 applies as 1.0.
        const auto d = std::clamp (depths[slot] + depthMod[slot], -1.0f, 1.0f);
        if (d != 0.0f)
            sums[static_cast<size_t> (r.destination)] += shaped (r) * d;
    }
}
} // namespace tesk
