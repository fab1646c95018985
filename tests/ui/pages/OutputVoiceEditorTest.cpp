/*
 * Exercises the Output and Voice pages inside a whole editor, covering the links between them:
 * number keys, dragging, the timer, the frame tick and rendering. Both pages are reached through
 * getPage() and cast to ViewedPage, the base that gives access to their views and controls. Host
 * changes reach a shown page through timerCallback(), while the governor stage arrives through
 * advanceFrame(). The tests call both directly, so results do not depend on real time. Page
 * indexes count from 0: Voice is 1 and Output is 6.
 */
#include <gtest/gtest.h>

#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"
#include "ui/pages/OutputPage.h"
#include "ui/pages/VoicePage.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::ui::obj::KnobA;
using tesk::ui::pages::output::ViewedPage;

// A number key brings up the page, whose hero knob dragged down moves the parameter the host names.
TEST (OutputVoiceEditor, NumberKeysShowThePagesAndTheirHeroKnobsMoveTheirParameters)
{
    const ArtScope art (false);
    struct Case
    {
        char key;
        int page;
        const char* id;
        const char* hostName;
    };

    // Keys count from 1 and pages from 0, so '7' opens page 6. Each case builds a new editor, so
    // the first drag cannot affect the second.
    for (const auto& c : { Case { '7', 6, "outGain", "Output" }, Case { '2', 1, "arpRateSync", "Arp Rate" } })
    {
        EditorRig rig;
        auto& e = *rig;
        EXPECT_TRUE (e.keyPressed (tesk::test::keyOf (c.key)));
        ASSERT_EQ (e.getCurrentPage(), c.page);
        auto& page = *dynamic_cast<ViewedPage*> (e.getPage (c.page));
        EXPECT_TRUE (page.isVisible());
        EXPECT_EQ (page.glassView(), nullptr);

        auto& knob = *page.findAs<KnobA> (c.id);
        ASSERT_TRUE (knob.isVisible()) << c.id;
        auto* parameter = rig.processor.parameters.getParameter (c.id);
        ASSERT_EQ (parameter->getName (64), c.hostName);
        const auto before = parameter->getValue();

        const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
        // Both points are measured from the centre, so the drag ends 90 pixels down, not 130. The
        // value has to fall by more than 0.1 of the normalised range, which rules out a mere
        // rounding change.
        tesk::test::drag (knob.slider, centre, { centre.translated (0.0f, 40.0f), centre.translated (0.0f, 90.0f) });
        EXPECT_LT (parameter->getValue(), before - 0.1f) << c.id;
    }
}

// What the host changes shows on the next tick of the editor's timer.
TEST (OutputVoiceEditor, TheEditorTimerRefreshesTheShownPage)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& p = rig.processor;

    e.showPage (6);
    auto& output = *dynamic_cast<tesk::ui::pages::OutputPage*> (e.getPage (6));
    tesk::test::set (p, "noiseFiltType", 2.0f);
    e.timerCallback();
    // The knob is checked active first and inert second, so a timer that refreshed nothing would
    // fail at least one of the two.
    EXPECT_FALSE (output.findAs<KnobA> ("noiseFiltFreq")->inert);
    tesk::test::set (p, "noiseFiltType", 0.0f);
    e.timerCallback();
    EXPECT_TRUE (output.findAs<KnobA> ("noiseFiltFreq")->inert);

    e.showPage (1);
    auto& voice = *dynamic_cast<tesk::ui::pages::VoicePage*> (e.getPage (1));
    tesk::test::set (p, "arpOn", 1.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (voice.findAs<KnobA> ("arpGate")->getAlpha(), 1.0f);
    tesk::test::set (p, "arpOn", 0.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (voice.findAs<KnobA> ("arpGate")->getAlpha(), 0.6f);
}

// The editor's sound-playing flag reaches every knob of both pages, shown or not.
TEST (OutputVoiceEditor, TheEditorLightsAndDimsEveryKnobOfBothPages)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    // Switches on the sections and the noise filter first, so that the ring levels are compared
    // with the knobs in their active state.
    tesk::test::set (rig.processor, "subOn", 1.0f);
    tesk::test::set (rig.processor, "noiseOn", 1.0f);
    tesk::test::set (rig.processor, "noiseFiltType", 1.0f);
    tesk::test::set (rig.processor, "arpOn", 1.0f);

    for (const auto& [lit, ring] : { std::pair { true, 0.7f }, { false, 0.25f } })
    {
        for (int index : { 1, 6 })
        {
            auto& page = *dynamic_cast<ViewedPage*> (e.getPage (index));
            page.refresh();
            page.setKnobsLit (lit);
            int knobs = 0;
            // Output has three views and Voice two. The lists are read view by view, so knobs in
            // hidden views are covered as well.
            for (int view = 0; view < (index == 6 ? 3 : 2); ++view)
                for (const auto& entry : page.controlsOf (view))
                    if (auto* k = dynamic_cast<KnobA*> (entry.widget.get()))
                    {
                        EXPECT_FLOAT_EQ (k->ringLevel(), ring) << index << " " << k->getComponentID();
                        ++knobs;
                    }
            // Keeps the test from passing when the casts find few knobs or none.
            EXPECT_GT (knobs, 3);
        }
    }
}

// The editor's frame tick drives the governor poll: a stage the engine publishes shows within
// 300 ms of the Main view being up, and not before.
TEST (OutputVoiceEditor, TheFrameTickPollsTheGovernorStageOnTheShownOutputPage)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    tesk::test::set (rig.processor, "governorOn", 1.0f);
    e.showPage (6);
    auto& output = *dynamic_cast<tesk::ui::pages::OutputPage*> (e.getPage (6));
    auto& key = *output.findAs<tesk::ui::obj::SwitchKey> ("governorOn");

    e.advanceFrame (16.7f);
    rig.processor.engine.governorStage.store (2);
    // Ten frames add 250 ms, or 266.7 with the first one, still under 300. Three more make 325, or
    // 341.7, so the poll falls due whether or not the first frame counts.
    for (int i = 0; i < 10; ++i)
        e.advanceFrame (25.0f);
    EXPECT_EQ (key.getCaption(), "On: full quality");
    for (int i = 0; i < 3; ++i)
        e.advanceFrame (25.0f);
    EXPECT_EQ (key.getCaption(), "On: running at Eco");
}

// The two pages as they look, every view, with the bundle's art and without.
TEST (OutputVoiceEditor, Screenshots)
{
    for (const bool withArt : { true, false })
    {
        const ArtScope art (withArt);
        EditorRig rig;
        auto& e = *rig;
        auto& p = rig.processor;
        const auto set = [&p] (const char* id, float v) { tesk::test::set (p, id, v); };

        struct Shot
        {
            const char* name;
            int page, view;
            std::function<void()> setUp;
        };
        // One editor serves every shot in a pass, so settings carry over from shot to shot. That
        // is why output_noise turns noise and its filter back on after output_noise_off.
        const std::vector<Shot> shots {
            { "output_main", 6, 0, [&] { set ("governorOn", 1.0f); set ("softClipOn", 1.0f); set ("outGain", -6.0f);
                                         p.engine.governorStage.store (2); } },
            { "output_sub", 6, 1, [&] { set ("subOn", 1.0f); set ("subLevel", 0.45f); set ("subWave", 1.0f); } },
            { "output_noise_off", 6, 2, [&] { set ("noiseOn", 0.0f); set ("noiseFiltType", 0.0f); } },
            { "output_noise", 6, 2, [&] { set ("noiseOn", 1.0f); set ("noiseColor", -0.3f); set ("noiseFiltType", 1.0f); } },
            { "voice_arp", 1, 0, [&] { set ("arpOn", 1.0f); set ("arpMode", 2.0f); set ("arpGate", 0.7f); } },
            { "voice_arp_off", 1, 0, [&] { set ("arpOn", 0.0f); } },
            { "voice_voicing", 1, 1, [&] { set ("masterTune", 12.0f); set ("bendRange", 12.0f); set ("glideLegato", 1.0f); } },
        };

        for (const auto& shot : shots)
        {
            shot.setUp();
            e.showPage (shot.page);
            auto& page = *dynamic_cast<ViewedPage*> (e.getPage (shot.page));
            page.getTabs().select (shot.view);
            // Four frames of 100 ms pass the 300 ms polling interval, so output_main shows the
            // stage stored in its setup.
            for (int i = 0; i < 4; ++i)
                e.advanceFrame (100.0f);
            page.refresh();
            // Jumps animations to their end, so the picture does not catch a control halfway.
            page.finishAnimations();
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            // The suffix gives the second pass its own names, so it does not overwrite the
            // pictures with art.
            tesk::test::writeArtefact (image, juce::String (shot.name) + (withArt ? "" : "_noart"),
                                       { { "_plate", { 620, 80, 660, 420 } } });
        }
    }
}
} // namespace
