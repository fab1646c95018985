#pragma once

#include <array>

#include "engine/EngineParams.h"
#include "engine/modulation/ModDestinations.h"
#include "engine/modulation/ModRouteTable.h"

namespace tesk
{
using ModSources = std::array<float, modSrc::count>;
using ModDepths = std::array<float, kNumRouteSlots>;

// A source value as one route sees it: moved into the route's polarity, then bent by its curve.
float shapeModSource (float value, bool sourceBipolar, const ModRoute& route) noexcept;

// Adds every route's contribution into sums (129 entries, zeroed by the caller). Routes onto route
// depths run first, from the unmodulated depths, so a depth route never feeds another depth route.
void evaluateModRoutes (const ModRouteTable& table, const ModSources& sources, const ModDepths& depths,
                        std::array<float, modDest::count>& sums) noexcept;
} // namespace tesk
