/*
 * Checks the voice page against a real processor: which controls dim with the arpeggiator's power,
 * how knobs turn values into text and typed text back into values, and how a key's caption follows
 * its state. A parameter set from outside shows after refresh, so the tests call that before they
 * look at the widgets, while actions on the page's own keys are checked without it. Text and
 * parsing are tested directly on each knob's spec, with no painting or typing.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"
#include "ui/pages/VoicePage.h"

namespace
{
using tesk::test::set;
using tesk::ui::obj::KnobA;
using tesk::ui::pages::VoicePage;

// The order of the bases matters: WithoutArt is constructed before the page and outlives it.
struct VoiceRig : tesk::test::WithoutArt, tesk::test::HeldPage<VoicePage>
{
    VoiceRig() : HeldPage ({ 640, 96, 624, 396 }) {}

    // The id must name a KnobA on the page, as the result of the search is dereferenced unchecked.
    // The reference is good for as long as the rig lives.
    const KnobA::Spec& spec (const char* id) { return page.findAs<KnobA> (id)->getSpec(); }
};

TEST (VoicePage, TheArpPowerDimsEveryArpControlAndNeverAVoicingOne)
{
    VoiceRig rig;
    auto& tabs = rig.page.getTabs();
    ASSERT_TRUE (tabs.hasPowerKey (0));
    EXPECT_FALSE (tabs.hasPowerKey (1));

    set (rig.processor, "arpOn", 0.0f);
    rig.page.refresh();
    // The count makes sure the loop below has controls to look at; over an empty list it would
    // pass without checking anything.
    ASSERT_EQ (rig.page.controlsOf (VoicePage::kArp).size(), 7u);
    for (const auto& e : rig.page.controlsOf (VoicePage::kArp))
        EXPECT_FLOAT_EQ (e.widget->getAlpha(), 0.6f) << e.widget->getComponentID();
    EXPECT_FALSE (rig.page.findAs<tesk::ui::obj::IndexDial> ("arpMode")->isActive());
    EXPECT_FALSE (rig.page.findAs<KnobA> ("arpRateSync")->isActive());
    for (const auto& e : rig.page.controlsOf (VoicePage::kVoicing))
        EXPECT_FLOAT_EQ (e.widget->getAlpha(), 1.0f) << e.widget->getComponentID();

    tabs.togglePower (0);
    for (const auto& e : rig.page.controlsOf (VoicePage::kArp))
        EXPECT_FLOAT_EQ (e.widget->getAlpha(), 1.0f) << e.widget->getComponentID();
    EXPECT_TRUE (rig.page.findAs<tesk::ui::obj::IndexDial> ("arpMode")->isActive());
}

TEST (VoicePage, RateShowsAndMatchesTheRatesChoiceTexts)
{
    VoiceRig rig;
    const auto choices = dynamic_cast<juce::AudioParameterChoice*> (rig.processor.parameters.getParameter ("arpRateSync"))->choices;
    ASSERT_GE (choices.size(), 16);
    const auto& rate = rig.spec ("arpRateSync");

    // Values are held to the ends of the list: -2 shows the first choice and 1000 the last.
    EXPECT_EQ (rate.text (15.0f).value, choices[15]);
    EXPECT_EQ (rate.text (-2.0f).value, choices[0]);
    EXPECT_EQ (rate.text (1000.0f).value, choices[choices.size() - 1]);
    EXPECT_TRUE (rate.text (3.0f).unit.isEmpty());

    const auto quarter = static_cast<float> (choices.indexOf ("1/4"));
    // A missing text would give an index of -1, and the parses below would be compared with that.
    ASSERT_GE (quarter, 0.0f);
    for (const auto* typed : { "1/4", " 1 / 4 ", "1/4" })
        EXPECT_EQ (rate.parse (typed), quarter) << typed;
    for (const auto* typed : { "1/5", "quarter", "" })
        EXPECT_FALSE (rate.parse (typed).has_value()) << typed;

    // Every choice types back to itself, whatever its case.
    for (int i = 0; i < choices.size(); ++i)
        EXPECT_EQ (rate.parse (choices[i].toUpperCase()), static_cast<float> (i)) << choices[i];
}

TEST (VoicePage, TuneBendAndVoicesTextsAndTypedEntry)
{
    VoiceRig rig;
    const auto minus = tesk::ui::format::withMinusSign ("-3.5");
    struct Shown
    {
        const char* id;
        float value;
        juce::String text;
    };
    // Text is rounded before its sign and decimals are chosen: 0.04 becomes 0.0 without a plus,
    // and 12.004 becomes 12 without decimals.
    for (const auto& c : { Shown { "masterTune", 12.0f, "+12 ct" }, Shown { "masterTune", 0.1f, "+0.1 ct" },
                           Shown { "masterTune", 0.04f, "0.0 ct" }, Shown { "masterTune", -3.5f, minus + " ct" },
                           Shown { "bendRange", 2.0f, "2 st" }, Shown { "bendRange", 2.5f, "2.5 st" },
                           Shown { "bendRange", 12.004f, "12 st" }, Shown { "polyMax", 16.0f, "16" },
                           Shown { "arpOctaves", 3.0f, "3" } })
        EXPECT_EQ (rig.spec (c.id).text (c.value).joined(), c.text) << c.id << " " << c.value;

    struct Typed
    {
        const char* id;
        const char* text;
        std::optional<float> value;
    };
    // An empty value means the entry is refused. Numbers out of range are not pulled to the
    // nearest end: 150 for masterTune gives nothing, not 100. Percentages are typed as such, so 50
    // for arpGate is 0.5.
    const std::vector<Typed> cases {
        { "masterTune", "off", 0.0f },   { "masterTune", "-100", -100.0f }, { "masterTune", "150", std::nullopt },
        { "polyMax", "1", 1.0f },        { "polyMax", "64", 64.0f },        { "polyMax", "0", std::nullopt },
        { "polyMax", "65", std::nullopt }, { "bendRange", "24", 24.0f },    { "bendRange", "49", std::nullopt },
        { "arpOctaves", "5", std::nullopt }, { "arpGate", "50", 0.5f },     { "drift", "120", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = rig.spec (c.id).parse (c.text);
        // Both sides must agree on whether there is a value before either is dereferenced.
        ASSERT_EQ (got.has_value(), c.value.has_value()) << c.id << " " << c.text;
        if (got)
        {
            EXPECT_NEAR (*got, *c.value, 1.0e-4f) << c.id << " " << c.text;
        }
    }

    EXPECT_EQ (rig.spec ("bendRange").detents, (std::vector<double> { 2.0, 12.0, 24.0 }));
    EXPECT_TRUE (rig.spec ("masterTune").bipolar);
}

TEST (VoicePage, TheLegatoKeyCaptionFollowsTheKey)
{
    VoiceRig rig;
    auto& legato = *rig.page.findAs<tesk::ui::obj::SwitchKey> ("glideLegato");
    set (rig.processor, "glideLegato", 1.0f);
    rig.page.refresh();
    EXPECT_EQ (legato.getCaption(), "On: overlapping notes only");

    legato.toggle();
    EXPECT_EQ (legato.getCaption(), "Off: every note glides");
}
} // namespace
