/*
 * Drives a MotionPage together with a processor and checks what the page shows, how its knobs
 * format and parse text, and which modulation routes it writes. MotionRig holds both: a test acts
 * through strips, menu callbacks or parameters, then compares the widgets with the route tree in
 * the processor's state. Changes made outside the page are followed by refresh() or a view change
 * before the rows are read. Rows, slots and destination indexes count from 0, while parameter
 * names, glass indexes and menu ids count from 1, so expected numbers often differ by one.
 */
#include <gtest/gtest.h>

#include <set>

#include "processor/ModRoutes.h"
#include "processor/PatchSlots.h"
#include "processor/presets/FactoryBank.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/frame/Layout.h"
#include "ui/obj/KnobA.h"
#include "ui/pages/MotionPage.h"

namespace
{
using tesk::test::set;
using tesk::ui::glass::GlassShape;
using tesk::ui::obj::KnobA;
using tesk::ui::pages::MotionPage;
namespace tree = tesk::modRouteTree;


// The page inside a parent of the editor's width, as the editor holds it.
struct MotionRig : tesk::test::HeldPage<MotionPage>
{
    MotionRig() : HeldPage ({ 0, 96, 1280, 624 }) {}

    // Reads each widget's own visibility flag, which in JUCE does not depend on its parents. The
    // set makes comparisons independent of order.
    static std::set<juce::String> visible (const MotionPage::ControlList& list)
    {
        std::set<juce::String> ids;
        for (const auto& c : list)
            if (c.widget->isVisible())
                ids.insert (c.widget->getComponentID());
        return ids;
    }

    // How many envelope and LFO controls are visible in all.
    int visibleCount() const
    {
        // Goes through both kinds whichever view is up, so a control left over from another tab
        // raises the count.
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += static_cast<int> (visible (page.envelopeControls (i)).size() + visible (page.lfoControls (i)).size());
        return n;
    }

    KnobA& knob (const MotionPage::ControlList& list, const juce::String& id)
    {
        auto* k = dynamic_cast<KnobA*> (MotionPage::find (list, id));
        EXPECT_NE (k, nullptr) << id;
        return *k;
    }

    // Creates the route container on first use, so the helpers also work on a state without
    // routes. The null undo manager keeps the edits out of any undo history.
    juce::ValueTree routes() { return processor.parameters.state.getOrCreateChildWithName (tree::element, nullptr); }

    void addRoute (int slot, const juce::String& src, const juce::String& dst)
    {
        // Appends straight to the state without looking for a route already on the slot, so a test
        // can store duplicates or unknown ids.
        juce::ValueTree route (tree::route);
        route.setProperty (tree::slot, slot, nullptr);
        route.setProperty (tree::source, src, nullptr);
        route.setProperty (tree::destination, dst, nullptr);
        routes().appendChild (route, nullptr);
    }

    int copiesOf (int slot)
    {
        int n = 0;
        // A child without a slot property reads as -1 and matches no real slot.
        for (const auto& child : routes())
            if (static_cast<int> (child.getProperty (tree::slot, -1)) == slot)
                ++n;
        return n;
    }
};

TEST (MotionPage, ViewsAndTabsShowOnlyTheChosenEnvelopeOrLfoAndAimTheGlass)
{
    // Declared before the rig, so it is in force before the page is built and ends after the page
    // is gone.
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    auto& page = rig.page;
    int glassChanges = 0;
    page.onGlassChanged = [&glassChanges] { ++glassChanges; };

    const std::set<juce::String> env1 { "env1Attack",   "env1Decay",    "env1Sustain", "env1Release",
                                        "env1Delay",    "env1Hold",     "env1AttCurve", "env1DecCurve",
                                        "env1RelCurve", "env1Vel",      "env1Loop" };
    EXPECT_EQ (MotionRig::visible (page.envelopeControls (0)), env1);
    // Envelope 1 accounts for all 11, so envelopes 2 to 4 and the LFOs must be hidden.
    EXPECT_EQ (rig.visibleCount(), 11);
    EXPECT_TRUE (page.viewStrip().isVisible());
    EXPECT_TRUE (page.envelopeStrip().isVisible());
    EXPECT_FALSE (page.lfoStrip().isVisible());
    EXPECT_FALSE (page.routeStrip().isVisible());
    EXPECT_FALSE (page.row (0).source->isVisible());
    for (int r = 0; r < MotionPage::kRows; ++r)
        EXPECT_EQ (page.row (r).target->shownText(), "Choose a target") << r;
    EXPECT_EQ (page.glassView(), &page.getShape());
    EXPECT_EQ (page.getShape().getKind(), GlassShape::Envelope);
    // The glass counts from 1: tab 0 aims it at 1, and selecting tab 2 below gives 3.
    EXPECT_EQ (page.getShape().getIndex(), 1);

    page.envelopeStrip().select (2);
    EXPECT_EQ (MotionRig::visible (page.envelopeControls (2)).size(), 11u);
    EXPECT_EQ (rig.visibleCount(), 11);
    EXPECT_EQ (page.getShape().getIndex(), 3);

    // LFO 3 with Sync on shows the note-value rate, and turning Sync off swaps it at once.
    set (rig.processor, "lfo3Sync", 1.0f);
    // The tab is chosen while the LFO strip is still hidden, and the choice must hold when the
    // view opens.
    page.lfoStrip().select (2);
    page.viewStrip().select (MotionPage::Lfos);
    EXPECT_EQ (MotionRig::visible (page.lfoControls (2)),
               (std::set<juce::String> { "lfo3Sync", "lfo3OneShot", "lfo3PerVoice", "lfo3RateSync", "lfo3Shape", "lfo3Phase",
                                         "lfo3Smooth", "lfo3Fade" }));
    EXPECT_EQ (rig.visibleCount(), 8);
    EXPECT_EQ (page.getShape().getKind(), GlassShape::Lfo);
    EXPECT_EQ (page.getShape().getIndex(), 3);
    // The key is toggled through its widget and no refresh() follows, unlike the host change
    // further down.
    dynamic_cast<tesk::ui::obj::SwitchKey*> (MotionPage::find (page.lfoControls (2), "lfo3Sync"))->toggle();
    EXPECT_FALSE (MotionPage::find (page.lfoControls (2), "lfo3RateSync")->isVisible());
    EXPECT_TRUE (MotionPage::find (page.lfoControls (2), "lfo3RateHz")->isVisible());

    // A host flipping Sync is picked up by the next refresh.
    set (rig.processor, "lfo3Sync", 1.0f);
    page.refresh();
    EXPECT_TRUE (MotionPage::find (page.lfoControls (2), "lfo3RateSync")->isVisible());

    // Taken after the earlier changes, so the later comparison sees just the callbacks from
    // opening the matrix.
    const auto before = glassChanges;
    page.viewStrip().select (MotionPage::Matrix);
    EXPECT_EQ (page.glassView(), nullptr);
    EXPECT_GT (glassChanges, before);
    EXPECT_EQ (rig.visibleCount(), 0);
    EXPECT_TRUE (page.routeStrip().isVisible());
    EXPECT_FALSE (page.envelopeStrip().isVisible());
    for (int r = 0; r < MotionPage::kRows; ++r)
    {
        EXPECT_TRUE (page.row (r).source->isVisible());
        EXPECT_TRUE (page.row (r).depth->isVisible());
        EXPECT_FALSE (page.row (r).clear->isVisible());
    }

    // 9 is not a view, so the page must stay on the matrix.
    page.setView (9);
    EXPECT_EQ (page.getView(), MotionPage::Matrix);
}

TEST (MotionPage, KnobsShowAndReadTimesCurvesRatesAndDepths)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    const auto& env = rig.page.envelopeControls (0);
    const auto& lfo = rig.page.lfoControls (0);
    // Shown text uses the Unicode minus sign, while the typed cases below use the ASCII hyphen.
    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");

    struct Shown
    {
        KnobA* knob;
        float value;
        juce::String text;
    };
    // Fractions show as whole percents, so -0.35 gives "Slow 35 %". Less than half a percent
    // counts as zero: -0.004 shows as "Even", and a depth of 0.004 loses its plus sign. Synced
    // rates are list indexes: 6 is "1/4", while -2 and 99 land on the ends, "8/1" and "1/64".
    for (const auto& c : std::vector<Shown> { { &rig.knob (env, "env1AttCurve"), -0.004f, "Even" },
                                              { &rig.knob (env, "env1AttCurve"), -0.35f, "Slow 35 %" },
                                              { &rig.knob (env, "env1RelCurve"), 0.5f, "Fast 50 %" },
                                              { &rig.knob (env, "env1Sustain"), 0.75f, "75 %" },
                                              { &rig.knob (lfo, "lfo1RateSync"), 6.0f, "1/4" },
                                              { &rig.knob (lfo, "lfo1RateSync"), -2.0f, "8/1" },
                                              { &rig.knob (lfo, "lfo1RateSync"), 99.0f, "1/64" },
                                              { &rig.knob (lfo, "lfo1Phase"), 0.5f, juce::String::fromUTF8 ("180\xc2\xb0") },
                                              { rig.page.row (0).depth.get(), 0.25f, "+25 %" },
                                              { rig.page.row (0).depth.get(), 0.004f, "0 %" },
                                              { rig.page.row (0).depth.get(), -0.3f, minus + "30 %" } })
        EXPECT_EQ (c.knob->getSpec().text (c.value).joined(), c.text) << c.knob->getComponentID() << " " << c.value;

    struct Typed
    {
        KnobA* knob;
        const char* text;
        std::optional<float> value;
    };
    // Typed numbers out of range are refused, not clamped: attack takes "20" but not "25". A bare
    // time is in seconds, "2ms" becomes 0.002, and spaces and case do not matter. Phase is typed
    // in degrees and stored as a fraction of a turn, so "90" is 90 / 360 = 0.25 and "361" fails.
    for (const auto& c : std::vector<Typed> { { &rig.knob (env, "env1Decay"), "0", std::nullopt },
                                              { &rig.knob (env, "env1Decay"), "2ms", 0.002f },
                                              { &rig.knob (env, "env1Decay"), " 2 MS ", 0.002f },
                                              { &rig.knob (env, "env1Decay"), "1.5 s", 1.5f },
                                              { &rig.knob (env, "env1Decay"), "abc", std::nullopt },
                                              { &rig.knob (env, "env1Attack"), "25", std::nullopt },
                                              { &rig.knob (env, "env1Attack"), "20", 20.0f },
                                              { &rig.knob (env, "env1AttCurve"), "-35", -0.35f },
                                              { &rig.knob (lfo, "lfo1RateSync"), " 1 / 16 ", 11.0f },
                                              { &rig.knob (lfo, "lfo1RateSync"), "1/5", std::nullopt },
                                              { &rig.knob (lfo, "lfo1RateHz"), "5 Hz", 5.0f },
                                              { &rig.knob (lfo, "lfo1RateHz"), "300", std::nullopt },
                                              { &rig.knob (lfo, "lfo1Phase"), "90", 0.25f },
                                              { &rig.knob (lfo, "lfo1Phase"), "361", std::nullopt },
                                              { rig.page.row (0).depth.get(), "-40", -0.4f } })
    {
        const auto got = c.knob->getSpec().parse (c.text);
        // Fatal on a mismatch, so inside the if below both optionals hold a value.
        ASSERT_EQ (got.has_value(), c.value.has_value()) << c.knob->getComponentID() << " '" << c.text << "'";
        if (got)
        {
            EXPECT_NEAR (*got, *c.value, 1.0e-5f) << c.knob->getComponentID() << " '" << c.text << "'";
        }
    }
}

TEST (MotionPage, EveryControlSitsAtItsDesignRectangleAtTheDesignWidth)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    // Design rectangles are relative to the editor frame and component bounds to the page, so the
    // plate's corner is subtracted. Subtracting a point moves a rectangle without resizing it.
    const auto origin = rig.page.plateBounds (tesk::ui::frame::layout()).getPosition();
    const auto expectAt = [&origin] (const juce::Component& c, juce::Rectangle<int> design)
    { EXPECT_EQ (c.getBounds(), design - origin) << c.getComponentID(); };

    for (int i = 0; i < 4; ++i)
        for (const auto* list : { &rig.page.envelopeControls (i), &rig.page.lfoControls (i) })
            for (const auto& c : *list)
                expectAt (*c.widget, c.rect);
    expectAt (rig.page.lfoStrip(), rig.page.lfoStrip().area);
    expectAt (*rig.page.row (7).target, { 892, 448, 200, 24 });
    expectAt (*rig.page.row (7).depth, rig.page.row (7).depth->designBounds);

    EXPECT_EQ (rig.knob (rig.page.envelopeControls (0), "env1Attack").getSpec().knobRect,
               (juce::Rectangle<int> { 684, 188, 80, 80 }));
}

TEST (MotionPage, ChoosingBothHalvesWritesOneBipolarRouteOnTheRowsSlot)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    auto& page = rig.page;
    page.viewStrip().select (MotionPage::Matrix);
    page.routeStrip().select (3);

    // A route page covers eight slots, so page 3 starts at 3 * 8 = 24. Parameter names count from
    // 1: slot 24 uses mod25Depth, and row 7, slot 31, uses mod32Depth.
    EXPECT_EQ (page.slotOf (0), 24);
    EXPECT_EQ (page.row (0).depth->getSpec().paramId, "mod25Depth");
    EXPECT_EQ (page.row (7).depth->getSpec().paramId, "mod32Depth");
    EXPECT_TRUE (page.row (0).depth->isVisible());
    EXPECT_TRUE (page.row (0).depth->inert);

    // A dismissed menu changes nothing; a target alone writes nothing.
    page.sourceChosen (0, 0);
    // Menu ids are the destination index plus 1, which leaves 0 for a dismissed menu. The row
    // keeps this target as a half choice until a source arrives.
    page.targetChosen (0, 1 + 54);
    EXPECT_EQ (rig.copiesOf (24), 0);
    EXPECT_EQ (page.row (0).target->label, "Env 1 Attack");
    EXPECT_EQ (page.row (0).source->shownText(), "Choose a source");

    page.sourceChosen (0, 5);
    ASSERT_EQ (rig.copiesOf (24), 1);
    const auto route = rig.routes().getChild (0);
    EXPECT_EQ (route.getType(), tree::route);
    EXPECT_EQ (route[tree::source].toString(), "lfo1");
    EXPECT_EQ (route[tree::destination].toString(), tesk::modDestinationId (54));
    // Nothing chose a curve or polarity, so these are the values a new route starts with.
    EXPECT_FLOAT_EQ (static_cast<float> (route[tree::curve]), 0.0f);
    EXPECT_TRUE (static_cast<bool> (route[tree::bipolar]));
    EXPECT_EQ (page.row (0).source->label, "LFO 1");
    EXPECT_TRUE (page.row (0).clear->isVisible());
    EXPECT_FALSE (page.row (0).depth->inert);

    // Another source rewrites the same route.
    page.sourceChosen (0, 15);
    EXPECT_EQ (rig.copiesOf (24), 1);
    EXPECT_EQ (rig.routes().getChild (0)[tree::source].toString(), "velocity");

    // Another route page forgets the rows and rebinds the depths; coming back re-reads the stored one.
    page.targetChosen (1, 1);
    // Row 1 holds a target without a source, so slot 25 has nothing stored. The target must not
    // follow the row to slot 1, nor be back on return.
    page.routeStrip().select (0);
    EXPECT_EQ (page.row (0).depth->getSpec().paramId, "mod1Depth");
    EXPECT_EQ (page.targetOf (1), -1);
    page.routeStrip().select (3);
    EXPECT_EQ (page.row (0).source->label, "Velocity");
    EXPECT_EQ (page.row (1).target->label, "");
}

TEST (MotionPage, RowsReadTheStoredRoutesAndClearRemovesEveryCopy)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    auto& page = rig.page;
    // Slot 2 gets two routes: the row shows the first, and clearing must remove both. Slot 3 has
    // an unknown source, yet its target must still show.
    rig.addRoute (2, "env2", tesk::modDestinationId (36));
    rig.addRoute (2, "lfo4", tesk::modDestinationId (0));
    rig.addRoute (3, "nonsense", tesk::modDestinationId (70));
    rig.addRoute (4, "macro1", "nowhere");

    page.viewStrip().select (MotionPage::Matrix);
    EXPECT_EQ (page.row (2).source->label, "Env 2");
    EXPECT_EQ (page.row (2).target->label, tesk::ui::format::targetName (36));
    EXPECT_EQ (page.row (3).source->shownText(), "Choose a source");
    // Clear depends on a route being stored, not on both halves being readable, so this one can
    // still be removed from the page.
    EXPECT_TRUE (page.row (3).clear->isVisible());
    EXPECT_EQ (page.row (3).target->label, "LFO 1 Rate");
    EXPECT_EQ (page.row (4).target->shownText(), "Choose a target");
    EXPECT_FALSE (page.row (5).clear->isVisible());

    page.viewStrip().select (MotionPage::Envelopes);
    EXPECT_FALSE (page.row (2).clear->isVisible());
    page.viewStrip().select (MotionPage::Matrix);
    EXPECT_TRUE (page.row (2).clear->isVisible());

    // On route page 0 row and slot numbers agree, so this clears slot 2 and must leave slot 3
    // alone.
    page.clearRoute (2);
    EXPECT_EQ (rig.copiesOf (2), 0);
    EXPECT_EQ (rig.copiesOf (3), 1);
    EXPECT_FALSE (page.row (2).clear->isVisible());
    EXPECT_EQ (page.row (2).source->label, "");
    EXPECT_TRUE (page.row (2).depth->inert);
}

TEST (MotionPage, AnotherSoundsRoutesForgetTheRowsTheyDoNotHold)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    auto& page = rig.page;
    const auto load = [&] (const char* name)
    {
        const auto* preset = tesk::findPresetNamed (tesk::factorySounds(), name);
        ASSERT_NE (preset, nullptr) << name;
        tesk::applyPresetTree (rig.processor, *preset->preset, {});
        page.refresh();
    };
    const int filter2Mix = tesk::modDestinationIndex ("flt2Mix");
    // A negative index would turn 1 + filter2Mix into 0 or less, which is not a target choice.
    ASSERT_GE (filter2Mix, 0);

    load ("Slow Pour");
    page.viewStrip().select (MotionPage::Matrix);
    // Confirms that rows 6 and 7 hold something before the next sound; otherwise finding them
    // empty would prove nothing.
    ASSERT_EQ (page.row (6).source->label, "Macro 3");
    ASSERT_TRUE (page.row (7).clear->isVisible());

    // Six routes where there were eight: rows 7 and 8 read empty, and a target alone writes nothing.
    load ("Velvet Undertow");
    for (int r : { 6, 7 })
    {
        EXPECT_EQ (page.row (r).source->shownText(), "Choose a source") << r;
        EXPECT_EQ (page.row (r).target->shownText(), "Choose a target") << r;
        EXPECT_FALSE (page.row (r).clear->isVisible()) << r;
        EXPECT_TRUE (page.row (r).depth->inert) << r;
    }
    // Had row 6 kept Macro 3 from the sound before, this target would complete the pair and write
    // a route.
    page.targetChosen (6, 1 + filter2Mix);
    EXPECT_EQ (rig.copiesOf (6), 0);
    EXPECT_EQ (page.row (6).target->label, tesk::ui::format::targetName (filter2Mix));

    // A half-chosen row does not outlive its sound either, nor a route removed elsewhere its row.
    page.sourceChosen (7, 14);
    // Row 7 now holds just a source. Slow Pour stores a route there and Velvet Undertow does not,
    // so after both loads the next target must find no source to pair with.
    load ("Slow Pour");
    load ("Velvet Undertow");
    page.targetChosen (7, 1 + filter2Mix);
    EXPECT_EQ (rig.copiesOf (7), 0);
    // The route is removed through the processor, not clearRoute(). A source still kept by row 5
    // after refresh() would let the target below write the route back.
    rig.processor.removeModRoute (5);
    page.refresh();
    EXPECT_EQ (page.row (5).source->shownText(), "Choose a source");
    page.targetChosen (5, 1 + filter2Mix);
    EXPECT_EQ (rig.copiesOf (5), 0);

    // Completing the first route of an empty sound keeps the other rows' half choices.
    rig.processor.loadInitPatch();
    // Row 1 gets a target, then row 0 gets both halves, which stores the first route. If that
    // write were taken for a change of sound, row 1 would lose its target and Env 3 could not
    // complete its route.
    page.refresh();
    page.targetChosen (1, 1 + filter2Mix);
    page.targetChosen (0, 1);
    page.sourceChosen (0, 2);
    EXPECT_EQ (rig.copiesOf (0), 1);
    page.sourceChosen (1, 3);
    EXPECT_EQ (rig.copiesOf (1), 1);
    EXPECT_EQ (page.row (1).source->label, "Env 3");
}

TEST (MotionPage, MenusOfferEverySourceButNoneAndGroupTheTargets)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    // Neither row has a stored route, so the ticks must come from the half choices.
    rig.page.sourceChosen (0, 7);
    rig.page.targetChosen (1, 75);

    std::vector<int> ids;
    int ticked = 0;
    const auto sources = rig.page.sourceMenu (0);
    for (juce::PopupMenu::MenuItemIterator it (sources); it.next();)
    {
        ids.push_back (it.getItem().itemID);
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    }
    EXPECT_EQ (ids.size(), 24u);
    EXPECT_EQ (ids.front(), 1);
    EXPECT_EQ (ticked, 7);

    struct Group
    {
        juce::String name;
        int first, count;
    };
    std::vector<Group> groups;
    int tickedTarget = -1;
    const auto targets = rig.page.targetMenu (1);
    // The iterator stays on one level by default, so this loop sees the group headings and the
    // inner one walks each submenu.
    for (juce::PopupMenu::MenuItemIterator it (targets); it.next();)
    {
        auto& item = it.getItem();
        ASSERT_NE (item.subMenu, nullptr);
        Group g { item.text, -1, 0 };
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next(); ++g.count)
        {
            if (g.first < 0)
                g.first = sub.getItem().itemID;
            // Turns the menu id back into a destination index: 75 gives 74.
            if (sub.getItem().isTicked)
                tickedTarget = sub.getItem().itemID - 1;
        }
        groups.push_back (g);
    }
    ASSERT_EQ (groups.size(), 5u);
    // Ids run on across the groups without gaps: 1 + 36 = 37, 37 + 18 = 55, 55 + 16 = 71, 71 + 4 =
    // 75. The last group's 55 entries end at 129.
    const std::vector<std::tuple<const char*, int, int>> expected { { "Oscillators", 1, 36 },
                                                                    { "Filters", 37, 18 },
                                                                    { "Envelopes", 55, 16 },
                                                                    { "LFOs", 71, 4 },
                                                                    { "Sub, noise, drive, more", 75, 55 } };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (groups[i].name, std::get<0> (expected[i]));
        EXPECT_EQ (groups[i].first, std::get<1> (expected[i]));
        EXPECT_EQ (groups[i].count, std::get<2> (expected[i]));
    }
    EXPECT_EQ (tickedTarget, 74);
}

TEST (MotionPage, ANewDepthKnobTakesTheLitStateAndLeavesTheKnobListOfTheOld)
{
    const tesk::test::ArtScope art (false);
    MotionRig rig;
    rig.page.setKnobsLit (false);
    rig.page.viewStrip().select (MotionPage::Matrix);
    // Route page 5 starts at slot 5 * 8 = 40, hence mod41Depth below.
    rig.page.routeStrip().select (5);
    // Lighting after a rebind must not reach a destroyed knob.
    rig.page.setKnobsLit (true);
    EXPECT_EQ (rig.page.row (0).depth->getSpec().paramId, "mod41Depth");
    EXPECT_EQ (rig.page.row (0).depth->getParentComponent(), &rig.page);
}
} // namespace
