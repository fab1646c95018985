/*
 * Checks an OutputPage outside the editor: which of its three views shows, when controls dim or go
 * inert, and how captions, knobs and the quality dial present their values. OutputRig joins page
 * and processor; a test changes a parameter, calls refresh() or tick() where needed, and reads the
 * widgets back. The governor stage takes another path than the parameters: it is an engine value
 * that the page polls from tick() once 300 ms have gathered, so tests store a stage and then feed
 * time.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"
#include "ui/pages/OutputPage.h"

namespace
{
using tesk::test::set;
using tesk::ui::obj::KnobA;
using tesk::ui::obj::SwitchKey;
using tesk::ui::pages::OutputPage;

// The page inside a parent of the editor's width, shown, as the editor holds it.
struct OutputRig : tesk::test::WithoutArt, tesk::test::HeldPage<OutputPage>
{
    // WithoutArt is the first base, so it is constructed before the held page and destroyed after
    // it.
    OutputRig() : HeldPage ({ 640, 96, 624, 396 }) {}

    KnobA& knob (const char* id) { return *page.findAs<KnobA> (id); }
    juce::String governorCaption() { return page.findAs<SwitchKey> ("governorOn")->getCaption(); }
    // Writes the value the page polls, so no audio has to run to reach a given stage.
    void feedStage (int stage) { processor.engine.governorStage.store (stage); }
};

TEST (OutputPage, SubAndNoiseTabsCarryTheirPowersAndDimTheirViewsWhileOff)
{
    OutputRig rig;
    auto& tabs = rig.page.getTabs();
    EXPECT_FALSE (tabs.hasPowerKey (0));
    ASSERT_TRUE (tabs.hasPowerKey (1));
    ASSERT_TRUE (tabs.hasPowerKey (2));

    struct Case
    {
        int tab, view;
        const char* power;
        const char* knob;
    };
    for (const auto& c : { Case { 1, OutputPage::kSub, "subOn", "subLevel" }, Case { 2, OutputPage::kNoise, "noiseOn", "noiseLevel" } })
    {
        set (rig.processor, c.power, 0.0f);
        // A parameter set from outside is followed by refresh() before the dimming is checked. The
        // power key further down gets no refresh(), so toggling it must undim the view by itself.
        rig.page.refresh();
        for (const auto& e : rig.page.controlsOf (c.view))
            EXPECT_FLOAT_EQ (e.widget->getAlpha(), 0.6f) << e.widget->getComponentID();
        EXPECT_FALSE (rig.knob (c.knob).isActive());

        tabs.togglePower (c.tab);
        EXPECT_GT (rig.processor.parameters.getParameter (c.power)->getValue(), 0.5f);
        for (const auto& e : rig.page.controlsOf (c.view))
            EXPECT_FLOAT_EQ (e.widget->getAlpha(), 1.0f) << e.widget->getComponentID();
        EXPECT_TRUE (rig.knob (c.knob).isActive());
    }

    // Main has no power of its own and never dims.
    set (rig.processor, "subOn", 0.0f);
    // With both powers off, a Main view that followed either of them would show up as dimmed.
    set (rig.processor, "noiseOn", 0.0f);
    rig.page.refresh();
    for (const auto& e : rig.page.controlsOf (OutputPage::kMain))
        EXPECT_FLOAT_EQ (e.widget->getAlpha(), 1.0f) << e.widget->getComponentID();
}

TEST (OutputPage, OnlyTheChosenViewIsVisible)
{
    OutputRig rig;
    for (int view : { 2, 0, 1 })
    {
        rig.page.getTabs().select (view);
        EXPECT_EQ (rig.page.getShownView(), view);
        for (int v = 0; v < 3; ++v)
            for (const auto& e : rig.page.controlsOf (v))
                EXPECT_EQ (e.widget->isVisible(), v == view) << e.widget->getComponentID();
    }
    // The counts also keep the loops above from passing on empty lists.
    EXPECT_EQ (rig.page.controlsOf (0).size(), 4u);
    EXPECT_EQ (rig.page.controlsOf (1).size(), 3u);
    EXPECT_EQ (rig.page.controlsOf (2).size(), 5u);
}

TEST (OutputPage, TheNoiseFrequencyIsInertOnlyWhileItsFilterIsOff)
{
    OutputRig rig;
    auto& freq = rig.knob ("noiseFiltFreq");
    // Type 0 comes first and last, so the knob must go inert again and not merely start that way.
    for (const auto& [type, inert] : { std::pair { 0.0f, true }, { 1.0f, false }, { 2.0f, false }, { 3.0f, false }, { 0.0f, true } })
    {
        set (rig.processor, "noiseFiltType", type);
        rig.page.refresh();
        EXPECT_EQ (freq.inert, inert) << type;
    }
}

TEST (OutputPage, TheGovernorCaptionFollowsTheEngineStageClampedAndSaysOffWhileTheKeyIsOff)
{
    OutputRig rig;
    set (rig.processor, "governorOn", 1.0f);

    struct Case
    {
        int stage;
        const char* caption;
    };
    // Stages outside 0 to 3 take the nearest end: 5 reads as 3 and -1 as 0.
    for (const auto& c : { Case { 0, "On: full quality" }, Case { 1, "On: Ultra eased off" }, Case { 2, "On: running at Eco" },
                           Case { 3, "On: shedding voices" }, Case { 5, "On: shedding voices" }, Case { -1, "On: full quality" } })
    {
        rig.feedStage (c.stage);
        // 301 ms is just over the polling interval, so a single tick reads the new stage.
        rig.page.tick (301.0f);
        EXPECT_EQ (rig.governorCaption(), c.caption) << c.stage;
    }

    set (rig.processor, "governorOn", 0.0f);
    // Stage 2 would read "running at Eco" with the key on; switched off, the key's own state wins.
    rig.feedStage (2);
    rig.page.tick (301.0f);
    EXPECT_EQ (rig.governorCaption(), "Off");

    set (rig.processor, "softClipOn", 1.0f);
    rig.page.refresh();
    EXPECT_EQ (rig.page.findAs<SwitchKey> ("softClipOn")->getCaption(), "On: peaks round off");
    set (rig.processor, "softClipOn", 0.0f);
    rig.page.refresh();
    EXPECT_EQ (rig.page.findAs<SwitchKey> ("softClipOn")->getCaption(), "Off");
}

TEST (OutputPage, PollsTheGovernorEvery300msOnlyOnMainAndAtOnceOnReturning)
{
    OutputRig rig;
    set (rig.processor, "governorOn", 1.0f);
    rig.page.tick (301.0f);
    ASSERT_EQ (rig.governorCaption(), "On: full quality");

    // Under 300 ms gathered: the stage is not read yet.
    rig.feedStage (2);
    // 150 + 140 = 290 ms stays under the interval; the 20 ms that follow make 310 and trigger the
    // poll.
    rig.page.tick (150.0f);
    rig.page.tick (140.0f);
    EXPECT_EQ (rig.governorCaption(), "On: full quality");
    rig.page.tick (20.0f);
    EXPECT_EQ (rig.governorCaption(), "On: running at Eco");
    EXPECT_EQ (rig.page.getLastGovernorStage(), 2);

    // Time gathers on Sub but the stage is not polled there.
    rig.page.getTabs().select (OutputPage::kSub);
    rig.feedStage (3);
    // 30 * 16.7 = 501 ms, well past the interval, yet the stored stage must stay at 2 while Sub is
    // up.
    for (int i = 0; i < 30; ++i)
        rig.page.tick (16.7f);
    EXPECT_EQ (rig.page.getLastGovernorStage(), 2);

    rig.page.getTabs().select (OutputPage::kMain);
    // One short frame is enough here because the time gathered on Sub still counts.
    rig.page.tick (16.7f);
    EXPECT_EQ (rig.page.getLastGovernorStage(), 3);
    EXPECT_EQ (rig.governorCaption(), "On: shedding voices");

    // A hidden page polls nothing.
    rig.feedStage (1);
    rig.page.setVisible (false);
    rig.page.tick (400.0f);
    EXPECT_EQ (rig.page.getLastGovernorStage(), 3);
}

TEST (OutputPage, KnobTextsAndTypedEntry)
{
    OutputRig rig;
    const auto& out = rig.knob ("outGain").getSpec();
    EXPECT_EQ (out.text (-6.0f).joined(), tesk::ui::format::withMinusSign ("-6.0 dB"));
    EXPECT_EQ (out.ticks.front().text, tesk::ui::format::withMinusSign ("-60"));
    EXPECT_EQ (out.ticks.back().text, "+12");

    struct Typed
    {
        const char* id;
        const char* text;
        std::optional<float> value;
    };
    // The gain knob spans -60 to 12 dB, so "-61" and "13" are refused, not clamped. Percent knobs
    // take whole percents, "-50" giving -0.5. "flat" and "off" both mean a colour of 0, and "2k"
    // is read as 2000.
    const std::vector<Typed> cases {
        { "outGain", "-6", -6.0f },      { "outGain", "12", 12.0f },    { "outGain", "-61", std::nullopt },
        { "outGain", "13", std::nullopt }, { "noiseColor", "flat", 0.0f }, { "noiseColor", "off", 0.0f },
        { "noiseColor", "-50", -0.5f },  { "subLevel", "50", 0.5f },    { "noiseFiltFreq", "2k", 2000.0f },
        { "noiseFiltFreq", "10", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = rig.knob (c.id).getSpec().parse (c.text);
        ASSERT_EQ (got.has_value(), c.value.has_value()) << c.id << " " << c.text;
        if (got)
        {
            EXPECT_NEAR (*got, *c.value, 1.0e-4f) << c.id << " " << c.text;
        }
    }

    const auto& color = rig.knob ("noiseColor").getSpec();
    EXPECT_EQ (color.text (0.0f).value, "Flat");
    EXPECT_TRUE (color.text (-0.4f).value.startsWith ("Dark "));
    EXPECT_TRUE (color.text (0.4f).value.startsWith ("Bright "));
    EXPECT_TRUE (color.bipolar);
}

TEST (OutputPage, QualityDialListsTheParametersChoices)
{
    OutputRig rig;
    auto& dial = *rig.page.findAs<tesk::ui::obj::IndexDial> ("quality");
    EXPECT_EQ (dial.getWords(), juce::StringArray ({ "Eco", "Standard", "Ultra" }));
    EXPECT_EQ (dial.getSpec().captions.size(), 3);
    set (rig.processor, "quality", 2.0f);
    // The dial follows its parameter without a page refresh; index 2 is "Ultra".
    EXPECT_EQ (dial.getSelected(), 2);
}
} // namespace
