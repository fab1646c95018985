#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/modulation/ModRouteTable.h"

namespace tesk
{
namespace modRouteTree
{
inline const juce::Identifier element { "MODROUTES" };
inline const juce::Identifier route { "ROUTE" };
inline const juce::Identifier slot { "slot" };
inline const juce::Identifier source { "src" };
inline const juce::Identifier destination { "dst" };
inline const juce::Identifier curve { "curve" };
inline const juce::Identifier bipolar { "bipolar" };
inline const juce::Identifier mute { "mute" };
} // namespace modRouteTree

// The engine's table for the routes stored under the tree's first "MODROUTES" child: the first 48
// valid, unmuted "ROUTE" children in order. Muted and invalid ones stay in the tree only.
ModRouteTable buildModRouteTable (const juce::ValueTree& parameterTree);
} // namespace tesk
