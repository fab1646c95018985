/*
 * Checks modulation routes from their text ids to the table the engine reads. Routes are children
 * of a ValueTree inside the parameter state, and buildModRouteTable turns the valid, unmuted ones
 * into a fixed-size table without altering the tree. The first tests work on hand-made trees; the
 * later ones go through a processor, whose setModRoute and removeModRoute edit the tree and
 * publish a new table. Tests that edit the tree directly call readModRoutes afterwards to publish
 * the change. Saving and restoring state must carry the routes along, muted ones included.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "engine/modulation/ModDestinations.h"
#include "processor/ModRoutes.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk
{
namespace
{
namespace tree = modRouteTree;

// Pins the numbering of destinations, since a shifted index would send a route to another target
// without any error.
TEST (ModRouteVocabulary, NamesEveryFamilyAndRoundTrips)
{
    // The rows sit mostly at the edges of each family. An oscillator takes 12 indices, so osc2
    // starts at 12 and osc3 ends at 35; a filter takes 9, from 36 and from 45. The 48 route depths
    // run from 81 to 128, and an index outside the range reads as "none".
    const std::pair<int, const char*> names[] = {
        { 0, "osc1Level" }, { 2, "osc1Pitch" }, { 12, "osc2Level" }, { 35, "osc3SmpStart" }, { 36, "flt1Cutoff" },
        { 45, "flt2Cutoff" }, { 53, "flt2GlassShimmer" }, { 54, "env1Attack" }, { 69, "env4Release" },
        { 70, "lfo1Rate" }, { 73, "lfo4Rate" }, { 74, "subLevel" }, { 76, "noiseColor" }, { 80, "pEnvAmt" },
        { 81, "mod1Depth" }, { 128, "mod48Depth" }, { 129, "none" }, { -1, "none" },
    };
    for (const auto& [index, id] : names)
        EXPECT_EQ (modDestinationId (index), id) << index;

    for (int i = 0; i < modDest::count; ++i)
        EXPECT_EQ (modDestinationIndex (modDestinationId (i)), i);
    // An unknown destination gives -1 because 0 is a real one, osc1Level. Unknown sources, further
    // down, give 0 instead.
    for (const auto* notOne : { "none", "lfo1RateHz", "osc1level", "mod49Depth", "" })
        EXPECT_EQ (modDestinationIndex (notOne), -1) << notOne;

    for (int i = 0; i < modSrc::count; ++i)
        EXPECT_EQ (modSourceIndex (modSourceId (i)), i);
    EXPECT_EQ (modSourceIndex ("gateCount"), 24);
    EXPECT_EQ (modSourceIndex ("Velocity"), 0); // exact case only
    EXPECT_EQ (modSourceIndex ("macro5"), 0);
}

// Builds a route child as a saved state might hold it. A void slot or a null id leaves the
// property out altogether, so a test can tell a missing property from a bad value.
juce::ValueTree routeChild (const juce::var& slot, const char* src, const char* dst)
{
    juce::ValueTree r (tree::route);
    if (! slot.isVoid())
        r.setProperty (tree::slot, slot, nullptr);
    if (src != nullptr)
        r.setProperty (tree::source, src, nullptr);
    if (dst != nullptr)
        r.setProperty (tree::destination, dst, nullptr);
    return r;
}

// One child and whether it should reach the table; the name labels a failure.
struct ChildCase
{
    const char* name;
    juce::ValueTree child;
    bool published;
};

TEST (ModRouteTable, PublishesOnlyValidUnmutedRoutes)
{
    // A ValueTree is a handle to shared data, so this changes the tree passed in and returns the
    // same one. That is harmless here because every argument is freshly built.
    const auto withProperty = [] (juce::ValueTree r, const juce::Identifier& id, const juce::var& value)
    {
        r.setProperty (id, value, nullptr);
        return r;
    };

    // Each rejected row departs from a valid route in one respect, so a failure points to one
    // rule. Slots run from 0 to 47, and a route may modulate its own depth: slot 0 to mod1Depth is
    // published.
    const ChildCase cases[] = {
        { "valid", routeChild (3, "lfo2", "flt1Cutoff"), true },
        { "self depth", routeChild (0, "env2", "mod1Depth"), true },
        { "muted", withProperty (routeChild (3, "lfo2", "flt1Cutoff"), tree::mute, true), false },
        { "source none", routeChild (3, "none", "flt1Cutoff"), false },
        { "source absent", routeChild (3, nullptr, "flt1Cutoff"), false },
        { "unknown source", routeChild (3, "lfo5", "flt1Cutoff"), false },
        { "parameter id as destination", routeChild (3, "lfo1", "lfo1RateHz"), false },
        { "destination absent", routeChild (3, "lfo1", nullptr), false },
        { "slot absent", routeChild ({}, "lfo1", "drift"), false },
        { "slot 48", routeChild (48, "lfo1", "drift"), false },
        { "slot -1", routeChild (-1, "lfo1", "drift"), false },
        { "curve not finite",
          withProperty (routeChild (1, "lfo1", "drift"), tree::curve, std::numeric_limits<double>::infinity()), false },
        { "other child type", juce::ValueTree ("ROUTES").setProperty (tree::slot, 1, nullptr)
                                                      .setProperty (tree::source, "lfo1", nullptr)
                                                      .setProperty (tree::destination, "drift", nullptr), false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree params ("PARAMETERS");
        juce::ValueTree routes (tree::element);
        // A ValueTree node can have just one parent, so a copy is attached and the case's own
        // child stays free.
        routes.appendChild (c.child.createCopy(), nullptr);
        params.appendChild (routes, nullptr);

        const auto table = buildModRouteTable (params);
        EXPECT_EQ (table.count, c.published ? 1 : 0) << c.name;
        // A rejected route is left out of the table but not deleted from the state.
        EXPECT_EQ (params.getChildWithName (tree::element).getNumChildren(), 1) << c.name << ": the tree keeps it";
    }
}

TEST (ModRouteTable, ReadsFieldsWithDefaultsAndLimits)
{
    juce::ValueTree params ("PARAMETERS");
    juce::ValueTree routes (tree::element);
    routes.appendChild (routeChild (7, "velocity", "osc2Pitch"), nullptr);
    // Curve 3.0 lies above the limit and is read as 1.0. The -0.25 of the next route is within the
    // limits and passes unchanged.
    routes.appendChild (routeChild (8, "lfo1", "mod3Depth").setProperty (tree::curve, 3.0, nullptr)
                                                           .setProperty (tree::bipolar, false, nullptr), nullptr);
    routes.appendChild (routeChild (9, "chaos", "pEnvAmt").setProperty (tree::curve, -0.25, nullptr), nullptr);
    params.appendChild (routes, nullptr);

    const auto t = buildModRouteTable (params);
    ASSERT_EQ (t.count, 3);
    EXPECT_EQ (t.routes[0].source, modSrc::velocity);
    // osc2 starts at index 12 and pitch is the third entry of an oscillator, so osc2Pitch is 12 +
    // 2 = 14.
    EXPECT_EQ (t.routes[0].destination, 14);
    EXPECT_EQ (t.routes[0].slot, 7);
    // Route 0 was built with neither curve nor bipolar, so these two lines show the defaults:
    // curve 0 and bipolar on.
    EXPECT_EQ (t.routes[0].curve, 0.0f);
    EXPECT_TRUE (t.routes[0].bipolar);
    EXPECT_EQ (t.routes[1].destination, modDest::routeDepth + 2);
    EXPECT_EQ (t.routes[1].curve, 1.0f);
    EXPECT_FALSE (t.routes[1].bipolar);
    EXPECT_EQ (t.routes[2].curve, -0.25f);
    EXPECT_EQ (t.routes[3].destination, -1); // the rest stay cleared
}

TEST (ModRouteTable, KeepsTheFirst48ValidRoutesAndAStateWithoutRoutesIsEmpty)
{
    juce::ValueTree params ("PARAMETERS");
    EXPECT_EQ (buildModRouteTable (params).count, 0);

    juce::ValueTree routes (tree::element);
    // An invalid route placed first must not use up one of the 48 places. If it did, the table
    // would end at destination 46.
    routes.appendChild (routeChild (0, "none", "drift"), nullptr);
    // Sixty valid routes for 48 places: those with i from 48 to 59 are left out. Their slots
    // repeat 0 to 11, but the limit counts routes, not slots.
    for (int i = 0; i < 60; ++i)
        routes.appendChild (routeChild (i % 48, "macro1", modDestinationId (i).toRawUTF8()), nullptr);
    params.appendChild (routes, nullptr);

    const auto t = buildModRouteTable (params);
    EXPECT_EQ (t.count, kMaxModRoutes);
    EXPECT_EQ (t.routes[0].destination, 0);
    EXPECT_EQ (t.routes[47].destination, 47);
}

//==============================================================================
struct ProcessorRoutes : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so every test starts with its own processor
    // and no routes.
    std::unique_ptr<TeskAudioProcessor> processor = std::make_unique<TeskAudioProcessor>();

    // Looked up on each call because restoring a state can replace the child. The returned handle
    // shares the processor's data, so edits through it change the real state.
    juce::ValueTree routes() { return processor->parameters.state.getChildWithName (tree::element); }
    // Reads through the engine's side of the hand-over, so tests see what was published and not
    // merely what the tree holds.
    const ModRouteTable& published() { return processor->engine.modRoutes.acquire(); }
};

TEST_F (ProcessorRoutes, SetUpdatesTheFirstRouteOfASlotAndRemoveTakesThemAll)
{
    processor->setModRoute (4, "velocity", "osc1Level", 0.5f, true);
    ASSERT_EQ (published().count, 1);

    // A second child on the same slot, as a bank may hold: both play on slot 4's depth.
    routes().appendChild (routeChild (4, "macro2", "drvMix"), nullptr);
    // The child was put into the tree by hand, so the table has to be rebuilt from it before the
    // count is checked.
    processor->readModRoutes();
    ASSERT_EQ (published().count, 2);
    EXPECT_EQ (published().routes[1].slot, 4);

    // Rewrites the first child of slot 4 in place: there are still two children, and the macro2
    // route on the same slot is untouched.
    processor->setModRoute (4, "note", "noiseColor", 2.0f, false);
    ASSERT_EQ (routes().getNumChildren(), 2);
    EXPECT_EQ (routes().getChild (0)[tree::source].toString(), "note");
    // The curve of 2.0 is already limited when it is written, so the saved state holds 1.0 as
    // well.
    EXPECT_EQ (static_cast<double> (routes().getChild (0)[tree::curve]), 1.0);
    EXPECT_EQ (routes().getChild (1)[tree::source].toString(), "macro2");
    EXPECT_EQ (published().routes[0].destination, modDest::noiseColor);
    EXPECT_FALSE (published().routes[0].bipolar);

    processor->removeModRoute (4);
    EXPECT_EQ (routes().getNumChildren(), 0);
    EXPECT_EQ (published().count, 0);
}

TEST_F (ProcessorRoutes, InvalidArgumentsChangeNothing)
{
    // One valid route as a baseline, so that a rejected call would show up either as an extra
    // child or as a changed one.
    processor->setModRoute (0, "lfo1", "drift", 0.0f, true);

    processor->setModRoute (48, "lfo1", "drift", 0.0f, true);
    processor->setModRoute (-1, "lfo1", "drift", 0.0f, true);
    processor->setModRoute (1, "none", "drift", 0.0f, true);
    processor->setModRoute (1, "lfo1", "lfo1RateHz", 0.0f, true);
    processor->setModRoute (1, "lfo1", "drift", std::numeric_limits<float>::quiet_NaN(), true);
    // Aimed at the occupied slot 0: the arguments must be checked before the existing route is
    // touched.
    processor->setModRoute (0, "lfo9", "subLevel", 0.0f, true);

    ASSERT_EQ (routes().getNumChildren(), 1);
    EXPECT_EQ (routes().getChild (0)[tree::source].toString(), "lfo1");
    EXPECT_EQ (published().count, 1);

    processor->removeModRoute (30); // no route there: nothing removed
    EXPECT_EQ (routes().getNumChildren(), 1);
}

TEST_F (ProcessorRoutes, ChildrenThatAreNotRoutesAreNeitherTakenOverNorRemoved)
{
    processor->setModRoute (0, "lfo1", "drift", 0.0f, true);
    auto note = juce::ValueTree ("NOTE").setProperty (tree::slot, 6, nullptr).setProperty ("text", "keep", nullptr);
    // The note has slot 6 and stands ahead of the route, so a search that compared slots without
    // checking the child's type would find it first.
    routes().addChild (note, 0, nullptr);

    processor->setModRoute (6, "macro1", "subLevel", 0.0f, true);
    EXPECT_EQ (routes().getChild (0)["text"].toString(), "keep");
    EXPECT_FALSE (routes().getChild (0).hasProperty (tree::source));
    // The routes of slots 0 and 6. The second needed a child of its own, since the note could not
    // be reused.
    EXPECT_EQ (published().count, 2);

    processor->removeModRoute (6);
    // What remains is the note and the route of slot 0, although the note carries the removed slot
    // number.
    ASSERT_EQ (routes().getNumChildren(), 2);
    EXPECT_TRUE (routes().getChild (0).hasType ("NOTE"));
    EXPECT_EQ (published().count, 1);
}

TEST_F (ProcessorRoutes, MutedRoutesStayInTheTreeAndReturnWhenUnmuted)
{
    processor->setModRoute (2, "env3", "flt2Reso", 0.0f, false);
    // Muting is a property of the child and not an argument of setModRoute, so it is set on the
    // tree and then read in.
    routes().getChild (0).setProperty (tree::mute, true, nullptr);
    processor->readModRoutes();
    EXPECT_EQ (published().count, 0);

    routes().getChild (0).setProperty (tree::mute, false, nullptr);
    processor->readModRoutes();
    EXPECT_EQ (published().count, 1);
}

TEST_F (ProcessorRoutes, RoutesTravelWithTheStateAndAnEmptyStateClearsThem)
{
    processor->setModRoute (0, "velocity", "osc1Pitch", 0.0f, false);
    processor->setModRoute (5, "lfo3", "mod1Depth", -0.75f, true);
    processor->setModRoute (9, "macro4", "flt1Morph", 0.0f, true);
    // With the third route muted, the restored tree must hold three children while the table holds
    // two.
    routes().getChild (2).setProperty (tree::mute, true, nullptr);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    auto restored = std::make_unique<TeskAudioProcessor>();
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto back = restored->parameters.state.getChildWithName (tree::element);
    ASSERT_EQ (back.getNumChildren(), 3);
    EXPECT_TRUE (back.getChild (2)[tree::mute]);
    EXPECT_EQ (back.getChild (1)[tree::destination].toString(), "mod1Depth");

    // Nothing calls readModRoutes here, so setStateInformation itself has to publish the restored
    // routes.
    const auto& t = restored->engine.modRoutes.acquire();
    ASSERT_EQ (t.count, 2);
    EXPECT_EQ (t.routes[0].destination, modDest::oscIndex (0, modDest::oscPitch));
    EXPECT_FALSE (t.routes[0].bipolar);
    EXPECT_EQ (t.routes[1].source, modSrc::lfo3);
    EXPECT_EQ (t.routes[1].slot, 5);
    EXPECT_EQ (t.routes[1].curve, -0.75f);

    // A state saved before any route was set replaces the routes with none.
    juce::MemoryBlock empty;
    // A temporary processor that never had a route supplies the state. Loading it must replace the
    // earlier routes, not merge with them.
    TeskAudioProcessor().getStateInformation (empty);
    restored->setStateInformation (empty.getData(), static_cast<int> (empty.getSize()));
    EXPECT_EQ (restored->engine.modRoutes.acquire().count, 0);
}
} // namespace
} // namespace tesk
