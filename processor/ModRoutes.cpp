/*
 * Keeps modulation routes in the parameter state tree and turns them into the fixed-size table the
 * engine reads. setModRoute and removeModRoute edit the tree under stateLock and then call
 * readModRoutes, which rebuilds the table from scratch and publishes it. The tree is therefore the
 * lasting record, and changes go there first. A route's depth is not stored with it, as the depths
 * are ordinary parameters.
 */
#include "processor/ModRoutes.h"

#include <cmath>

#include "engine/modulation/ModDestinations.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk
{
namespace
{
constexpr int kNoSlot = -1;

bool slotInRange (int slot) noexcept { return slot >= 0 && slot < kMaxModRoutes; }

// Only "ROUTE" children are routes; anything else under "MODROUTES" is left as it is.
bool isRouteOfSlot (const juce::ValueTree& child, int slot)
{
    // A route with no slot property reads as -1, so it never matches a slot from 0 up.
    return child.hasType (modRouteTree::route) && static_cast<int> (child.getProperty (modRouteTree::slot, kNoSlot)) == slot;
}
} // namespace

ModRouteTable buildModRouteTable (const juce::ValueTree& parameterTree)
{
    ModRouteTable table;
    table.clear();
    table.count = 0;

    // If the child is absent, this is an invalid tree with 0 children and the table stays empty.
    const auto routes = parameterTree.getChildWithName (modRouteTree::element);

    for (int i = 0; i < routes.getNumChildren() && table.count < kMaxModRoutes; ++i)
    {
        const auto child = routes.getChild (i);
        if (! child.hasType (modRouteTree::route))
            continue;

        const int slot = child.getProperty (modRouteTree::slot, kNoSlot);
        const auto source = modSourceIndex (child.getProperty (modRouteTree::source, "none").toString());
        const auto destination = modDestinationIndex (child.getProperty (modRouteTree::destination, "none").toString());
        const double curve = child.getProperty (modRouteTree::curve, 0.0);
        const bool bipolar = child.getProperty (modRouteTree::bipolar, true);
        const bool mute = child.getProperty (modRouteTree::mute, false);

        // The curve is tested for finiteness here because the clamp below would not turn a NaN
        // into a usable number.
        if (! slotInRange (slot) || source == modSrc::none || destination < 0 || ! std::isfinite (curve) || mute)
            continue;

        auto& entry = table.routes[static_cast<size_t> (table.count++)];
        entry.source = source;
        entry.destination = destination;
        // Entries are packed, so each one carries its slot: with routes in slots 0, 2 and 5 and
        // slot 2 muted, slot 5 lands in entry 1.
        entry.slot = slot;
        entry.curve = static_cast<float> (juce::jlimit (-1.0, 1.0, curve));
        entry.bipolar = bipolar;
        entry.mute = false;
    }

    return table;
}
} // namespace tesk

void TeskAudioProcessor::readModRoutes()
{
    // JUCE's CriticalSection is re-entrant, so the two editing methods can call this while they
    // hold the lock.
    const juce::ScopedLock sl (stateLock);
    engine.modRoutes.publish (tesk::buildModRouteTable (parameters.state));
}

void TeskAudioProcessor::setModRoute (int slot, const juce::String& sourceId, const juce::String& destinationId,
                                      float curve, bool bipolar)
{
    namespace tree = tesk::modRouteTree;

    const juce::ScopedLock sl (stateLock);

    // The arguments are checked before the tree is touched, so a bad one leaves both tree and
    // table as they were.
    if (! tesk::slotInRange (slot) || tesk::modSourceIndex (sourceId) == tesk::modSrc::none
        || tesk::modDestinationIndex (destinationId) < 0 || ! std::isfinite (curve))
        return;

    auto routes = parameters.state.getOrCreateChildWithName (tree::element, nullptr);

    juce::ValueTree route;
    for (int i = 0; i < routes.getNumChildren() && ! route.isValid(); ++i)
        if (tesk::isRouteOfSlot (routes.getChild (i), slot))
            route = routes.getChild (i);

    if (! route.isValid())
    {
        route = juce::ValueTree (tree::route);
        route.setProperty (tree::slot, slot, nullptr);
        routes.appendChild (route, nullptr);
    }

    route.setProperty (tree::source, sourceId, nullptr);
    route.setProperty (tree::destination, destinationId, nullptr);
    route.setProperty (tree::curve, static_cast<double> (juce::jlimit (-1.0f, 1.0f, curve)), nullptr);
    route.setProperty (tree::bipolar, bipolar, nullptr);
    // Writing a route also unmutes it; otherwise the table would go on leaving it out.
    route.setProperty (tree::mute, false, nullptr);

    readModRoutes();
}

void TeskAudioProcessor::removeModRoute (int slot)
{
    namespace tree = tesk::modRouteTree;

    const juce::ScopedLock sl (stateLock);

    auto routes = parameters.state.getChildWithName (tree::element);
    if (! routes.isValid())
        return;

    // Runs backwards because a removal shifts the later children down. It goes on after a match,
    // so duplicates of the slot are removed too.
    for (int i = routes.getNumChildren(); --i >= 0;)
        if (tesk::isRouteOfSlot (routes.getChild (i), slot))
            routes.removeChild (i, nullptr);

    readModRoutes();
}
