/*
 * Runs the Motion page inside a complete editor, where the page's glass view, the editor's timer
 * and the processor's state meet. Pages are numbered from 0, so key 8 opens page 7. The tests call
 * the timer and frame functions themselves rather than wait for them, so each update happens at a
 * known point. The last test makes no checks and only writes pictures.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame/FrameFixture.h"

#include "processor/ModRoutes.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/WordTabs.h"
#include "ui/pages/MotionPage.h"

namespace
{
using tesk::test::set;
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::ui::pages::MotionPage;

// The cast is dereferenced unchecked, so page 7 must already exist and be a MotionPage. Each test
// shows the page before calling this.
MotionPage& motionOf (TeskAudioProcessorEditor& e) { return *dynamic_cast<MotionPage*> (e.getPage (7)); }


TEST (MotionEditor, KeyEightShowsThePageAndDraggingAttackMovesTheEnvelopesAttack)
{
    // Declared before the rig so that the choice of art is in force while the editor is built and
    // outlasts its destruction.
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;

    EXPECT_TRUE (e.keyPressed (tesk::test::keyOf ('8')));
    ASSERT_EQ (e.getCurrentPage(), 7);
    auto& page = motionOf (e);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (e.getGlassWindow()->getLens().getOverlay(), page.glassView());
    EXPECT_TRUE (page.glassView()->isVisible());

    auto& knob = *dynamic_cast<tesk::ui::obj::KnobA*> (MotionPage::find (page.envelopeControls (0), "env1Attack"));
    ASSERT_TRUE (knob.isVisible() && page.isVisible());
    auto* parameter = rig.processor.parameters.getParameter ("env1Attack");
    const auto before = parameter->getValue();
    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
    // Both points are measured from the same centre, so the drag ends 90 pixels up, not 130. The
    // value read back is normalised from 0 to 1, so the drag must cover more than a fifth of the
    // range.
    tesk::test::drag (knob.slider, centre, { centre.translated (0.0f, -40.0f), centre.translated (0.0f, -90.0f) });
    EXPECT_GT (parameter->getValue(), before + 0.2f);

    // The Matrix has no glass view: the window takes the page's answer again.
    page.viewStrip().select (MotionPage::Matrix);
    EXPECT_EQ (e.getGlassWindow()->getLens().getOverlay(), nullptr);
    page.viewStrip().select (MotionPage::Lfos);
    EXPECT_EQ (e.getGlassWindow()->getLens().getOverlay(), &page.getShape());
}

TEST (MotionEditor, ARouteLoadedElsewhereShowsOnTheMatrixWithinOneTimerTick)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    e.showPage (7);
    auto& page = motionOf (e);
    page.viewStrip().select (MotionPage::Matrix);
    // The second group of routes begins at route 8, so route 11, set below, appears in row 11 - 8
    // = 3.
    page.routeStrip().select (1);
    ASSERT_EQ (page.row (3).source->label, "");

    juce::MemoryBlock state;
    {
        // The second processor is gone before its state is loaded, so nothing but the saved bytes
        // links the two.
        TeskAudioProcessor other;
        other.setModRoute (11, "modWheel", tesk::modDestinationId (36), 0.0f, true);
        other.getStateInformation (state);
    }
    rig.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // A single tick must be enough for the rows to take up the loaded route.
    e.timerCallback();
    EXPECT_EQ (page.row (3).source->label, "Mod Wheel");
    EXPECT_EQ (page.row (3).target->label, tesk::ui::format::targetName (36));
    EXPECT_TRUE (page.row (3).clear->isVisible());

    // Takes the row on show, 3, and not the route's own number, 11.
    page.clearRoute (3);
    e.timerCallback();
    EXPECT_EQ (page.row (3).source->label, "");
}

// The page's three views as they look, with the bundle's art and without.
TEST (MotionEditor, Screenshots)
{
    for (const bool withArt : { true, false })
    {
        const ArtScope art (withArt);
        // A fresh editor for each pass, so the route added for the matrix picture does not carry
        // over into the pass without art.
        EditorRig rig;
        auto& e = *rig;
        auto& p = rig.processor;
        e.showPage (7);
        auto& page = motionOf (e);

        set (p, "env2Attack", 0.35f);
        set (p, "env2Decay", 1.2f);
        set (p, "env2Sustain", 0.4f);
        set (p, "env2AttCurve", -0.35f);
        set (p, "env2Loop", 1.0f);
        set (p, "lfo2Shape", 1.0f);
        set (p, "lfo2RateHz", 4.5f);
        set (p, "lfo2Phase", 0.25f);
        p.setModRoute (0, "lfo1", tesk::modDestinationId (36), 0.0f, true);
        p.setModRoute (1, "env2", tesk::modDestinationId (37), 0.0f, true);
        p.setModRoute (2, "modWheel", tesk::modDestinationId (4), 0.0f, true);
        set (p, "mod1Depth", 0.45f);
        set (p, "mod2Depth", -0.2f);

        struct Shot
        {
            const char* name;
            int view;
            std::function<void()> setUp;
        };
        const std::vector<Shot> shots {
            { "envelope", MotionPage::Envelopes, [&] { page.envelopeStrip().select (1); } },
            { "lfo", MotionPage::Lfos, [&] { page.lfoStrip().select (1); } },
            { "matrix", MotionPage::Matrix, [&] { page.targetChosen (3, 1 + 70); } },
        };
        for (const auto& shot : shots)
        {
            // The view is chosen before setUp picks the envelope, the LFO or the target within it.
            page.viewStrip().select (shot.view);
            shot.setUp();
            // The tick brings in the parameter changes, one frame of 16.7 ms (about 1/60 s) moves
            // the drawing on, and finishing the animations keeps the picture from catching a
            // control halfway.
            e.timerCallback();
            e.advanceFrame (16.7f);
            page.finishAnimations();
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            tesk::test::writeArtefact (image, juce::String ("motion_") + shot.name + (withArt ? "" : "_noart"),
                                       { { "_plate", { 0, 80, 1280, 420 } } });
        }
    }
}
} // namespace
