/*
 * Builds the Effects page on a live processor for each test, writes parameters through set() or
 * works the page's own widgets, and reads the result straight off the strips, the rack and the
 * glass view. A strip is addressed by its index, and the same index picks its knobs, its power key
 * and its place in the rack. Parameter writes are expected to show on the page at once, whereas
 * the legacy flag on the state tree is followed by refresh(). The last test leaves the layout
 * aside and calls each knob's text and parse functions directly.
 */
#include <gtest/gtest.h>

#include "tests/ui/pages/PageFixture.h"
#include "ui/pages/EffectsPage.h"

// The Effects page's strips: which knobs each shows and where its grid puts them, what a switched
// off effect looks like, the power keys shared with the rack, the legacy Saturation marking, and
// the texts and typed values of the knob kinds.
namespace
{
using tesk::test::set;
using tesk::ui::pages::EffectsPage;
using EffectsRig = tesk::test::PageRig<EffectsPage>;

// The visible knobs of the selected strip with how far the grid moved each from its design place.
struct Placed
{
    juce::String id;
    juce::Point<int> offset;
    // EXPECT_EQ on two vectors of Placed needs this. The vectors compare element by element, so
    // the order of the knobs counts as well as their places.
    bool operator== (const Placed& o) const { return id == o.id && offset == o.offset; }
};

// Hidden knobs are left out, so an expected list names just the knobs on show, in the order in
// which the strip holds them.
std::vector<Placed> grid (const EffectsPage& page)
{
    // Knob positions are relative to the page while designBounds are relative to the whole design,
    // so the plate's origin is added before the two are subtracted. Without it each offset would
    // be wrong by the plate's position.
    const auto origin = page.plateBounds (tesk::ui::frame::layout()).getPosition();
    std::vector<Placed> placed;
    for (const auto& entry : page.effect (page.getSelected()).knobs)
        if (entry.knob->isVisible())
            placed.push_back ({ entry.knob->getName(), entry.knob->getPosition() + origin - entry.designBounds.getPosition() });
    return placed;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Placed. A failed comparison then prints "eqTilt +210+150" instead of raw bytes.
void PrintTo (const Placed& p, std::ostream* os)
{
    *os << p.id << " +" << p.offset.x << "+" << p.offset.y;
}

// One page runs through all the cases in turn, so a parameter set by one case is still set in the
// next. Cases whose knobs depend on a mode therefore set that mode themselves.
TEST (EffectsPage, GridsPutThreeToARowAndCentreAShortLastRow)
{
    EffectsRig rig;
    auto& page = rig.page;
    auto& p = rig.processor;
    // Columns are 140 apart and rows 150 apart, so row (c1, 2) is 140 across and 300 down.
    const juce::Point<int> c0 { 0, 0 }, c1 { 140, 0 }, c2 { 280, 0 };
    const auto row = [] (juce::Point<int> at, int r) { return at + juce::Point<int> { 0, 150 * r }; };
    // A full row spans 280 from its first knob to its last. A single knob sits at half of that,
    // 140; two knobs span 140 and leave 140 over, 70 on each side, which gives 70 and 210. The
    // Reverb's seventh knob is alone in the third row, hence 140 across and 2 * 150 = 300 down.
    const juce::Point<int> one { 140, 150 }, twoA { 70, 150 }, twoB { 210, 150 };

    struct Case
    {
        const char* what;
        int strip;
        // Left empty where the strip has a single layout. Calling an empty std::function throws,
        // so the loop tests it first.
        std::function<void()> setUp;
        std::vector<Placed> expected;
    };
    const Case cases[] {
        { "EQ", 0, {}, { { "eqLowGain", c0 }, { "eqMidFreq", c1 }, { "eqMidGain", c2 }, { "eqHighGain", twoA }, { "eqTilt", twoB } } },
        { "Chorus", 3, {}, { { "choRate", c0 }, { "choDepth", c1 }, { "choVoices", c2 }, { "choMix", one } } },
        { "Phaser", 4, {}, { { "phsRate", c0 }, { "phsDepth", c1 }, { "phsStages", c2 }, { "phsFeedback", twoA }, { "phsMix", twoB } } },
        { "Compressor Clean", 1, [&] { set (p, "cmpMode", 0.0f); },
          { { "cmpThreshold", c0 }, { "cmpRatio", c1 }, { "cmpAttack", c2 }, { "cmpRelease", twoA }, { "cmpMix", twoB } } },
        { "Compressor OTT", 1, [&] { set (p, "cmpMode", 1.0f); },
          { { "cmpThreshold", c0 }, { "cmpUpAmt", c1 }, { "cmpDownAmt", c2 }, { "cmpAttack", row (c0, 1) }, { "cmpRelease", row (c1, 1) },
            { "cmpMix", row (c2, 1) } } },
        { "Delay in ms", 6, [&] { set (p, "dlySync", 0.0f); },
          { { "dlyTimeL", c0 }, { "dlyTimeR", c1 }, { "dlyFeedback", c2 }, { "dlyPingPong", row (c0, 1) }, { "dlyWow", row (c1, 1) },
            { "dlyDiffuse", row (c2, 1) }, { "dlyHp", row (c0, 2) }, { "dlyLp", row (c1, 2) }, { "dlyMix", row (c2, 2) } } },
        { "Delay synced", 6, [&] { set (p, "dlySync", 1.0f); },
          { { "dlyDivL", c0 }, { "dlyDivR", c1 }, { "dlyFeedback", c2 }, { "dlyPingPong", row (c0, 1) }, { "dlyWow", row (c1, 1) },
            { "dlyDiffuse", row (c2, 1) }, { "dlyHp", row (c0, 2) }, { "dlyLp", row (c1, 2) }, { "dlyMix", row (c2, 2) } } },
        { "Reverb", 7, {},
          { { "revSize", c0 }, { "revDecay", c1 }, { "revPreDelay", c2 }, { "revDamp", row (c0, 1) }, { "revShimmer", row (c1, 1) },
            { "revWidth", row (c2, 1) }, { "revMix", { 140, 300 } } } },
        { "Utility", 8, {}, { { "utlWidth", c0 }, { "utlPan", c1 }, { "utlGain", c2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The strip is selected before its mode is set, so the grid has to lay itself out again
        // while it is already on show. In the Delay cases the time knobs and the division knobs
        // must swap within the same two cells.
        page.selectEffect (c.strip);
        if (c.setUp)
            c.setUp();
        EXPECT_EQ (grid (page), c.expected);

        // Only the selected strip's widgets are out.
        for (int i = 0; i < EffectsPage::effectCount; ++i)
        {
            EXPECT_EQ (page.powerKey (i)->isVisible(), i == c.strip) << i;
            for (const auto& entry : page.effect (i).knobs)
            {
                // The selected strip is passed over because some of its knobs may rightly be
                // hidden, such as dlyTimeL while the delay is synced. The grid comparison above
                // has already settled which of them show.
                if (i != c.strip)
                {
                    EXPECT_FALSE (entry.knob->isVisible()) << entry.knob->getName();
                }
            }
        }
    }
}

// Switches each effect off from the rack and on again from the strip's key, so the shared state is
// tested in both directions.
TEST (EffectsPage, AnOffEffectDimsItsStripButNotItsPowerKeyAndSharesThatKeyWithTheRack)
{
    EffectsRig rig;
    auto& page = rig.page;
    auto& p = rig.processor;
    // Ordered by strip index: powers[i] must name the switch of page.effect (i), and there must be
    // an entry for each index below effectCount.
    const char* powers[] { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };

    for (int i = 0; i < EffectsPage::effectCount; ++i)
    {
        SCOPED_TRACE (powers[i]);
        page.selectEffect (i);
        const auto& strip = page.effect (i);
        auto* key = page.powerKey (i);

        // One power key per strip, in its corner, bound with the rack's key in the same row.
        int keys = 0;
        for (const auto& control : strip.controls)
            if (dynamic_cast<tesk::ui::obj::SwitchKey*> (control.component.get()) != nullptr && control.component->getName() == powers[i])
                ++keys;
        EXPECT_EQ (keys, 1);
        // Only the centres are compared, so the key may differ in size from the 96 by 30 area.
        // That area's centre is 1160 + 48 = 1208 across and 103 + 15 = 118 down.
        EXPECT_EQ (key->getBounds().getCentre() + page.plateBounds (tesk::ui::frame::layout()).getPosition(),
                   juce::Rectangle<int> (1160, 103, 96, 30).getCentre());

        // The rack's toggle below must switch the effect off, so the effect has to be on first,
        // whatever its default is.
        set (p, powers[i], 1.0f);
        if (! key->isOn())
            key->toggle();
        EXPECT_TRUE (page.rack.isPowered (i));
        page.rack.togglePower (i);
        EXPECT_FALSE (key->isOn());
        EXPECT_LT (rig.value (powers[i]), 0.5f);

        for (const auto& entry : strip.knobs)
        {
            EXPECT_FALSE (entry.knob->isActive()) << entry.knob->getName();
            EXPECT_FLOAT_EQ (entry.knob->getAlpha(), 0.6f) << entry.knob->getName();
        }
        // The power key keeps full strength, since it is what switches the effect back on; the
        // strip's other controls fade to 0.6.
        for (const auto& control : strip.controls)
            EXPECT_FLOAT_EQ (control.component->getAlpha(), control.component.get() == key ? 1.0f : 0.6f);

        key->toggle();
        EXPECT_TRUE (page.rack.isPowered (i));
        for (const auto& control : strip.controls)
            EXPECT_FLOAT_EQ (control.component->getAlpha(), 1.0f);
    }
}

TEST (EffectsPage, LegacySaturationMixIsMarkedAndTheDescriptionFollowsTheType)
{
    EffectsRig rig;
    auto& page = rig.page;
    auto& p = rig.processor;
    page.selectEffect (2);
    auto* mix = page.findControl (2, "satMix");
    // An assertion rather than an expectation, because mix is dereferenced from here on. The next
    // two lines fix the failure result: an unknown id and a strip index out of range both give
    // null.
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (page.findControl (2, "noSuchKnob"), nullptr);
    EXPECT_EQ (page.findControl (12, "satMix"), nullptr);

    // Held by reference across both refreshes, and when() is asked afresh each time, so refresh()
    // must not rebuild the list of notices.
    const auto& notice = page.effect (2).notices.at (0);
    EXPECT_FALSE (mix->inert);
    EXPECT_FALSE (notice.when());

    // As loading a sound saved before the Mix existed leaves the tree.
    p.parameters.state.setProperty ("satMixLegacy", true, nullptr);
    page.refresh();
    EXPECT_TRUE (mix->inert);
    EXPECT_TRUE (notice.when());
    EXPECT_TRUE (mix->isVisible());
    // Only that knob: the others of the strip stay in use.
    EXPECT_FALSE (page.findControl (2, "satDrive")->inert);

    p.parameters.state.setProperty ("satMixLegacy", false, nullptr);
    page.refresh();
    EXPECT_FALSE (mix->inert);

    // In the order of the satType values, 0 to 3. The fixed opening sentence is joined in front of
    // each one.
    const char* sentences[] { "Tape: console tape warmth.", "Tube: a tube's glow, rounder peaks.", "Fold: folds the wave over itself.",
                              "Crush: steps the wave, lo-fi bite." };
    for (int type = 0; type < 4; ++type)
    {
        set (p, "satType", static_cast<float> (type));
        EXPECT_EQ (page.descriptionOf (2), juce::String ("Adds harmonics to the whole sound. ") + sentences[type]);
    }
    // Strip 2 is still selected here, so a description can be asked for without showing its strip.
    EXPECT_EQ (page.descriptionOf (3), "Thickens the sound with drifting copies of itself.");
}

TEST (EffectsPage, SelectingAnEffectTellsTheEditorAboutTheGlassView)
{
    EffectsRig rig;
    auto& page = rig.page;
    // Counts the calls, so a selection that reported itself twice would fail as surely as one that
    // stayed silent.
    int told = 0;
    page.onGlassChanged = [&] { ++told; };
    EXPECT_EQ (page.glassView(), &page.eq);
    // The page hands the view out without adopting it as a child; whoever shows it has to give it
    // a parent.
    EXPECT_EQ (page.eq.getParentComponent(), nullptr);

    // Return on a selected point of the glass opens that band's gain for typing.
    auto* midGain = page.findControl (0, "eqMidGain");
    EXPECT_FALSE (midGain->valueText.isTyping());
    ASSERT_NE (page.eq.onReturnKey, nullptr);
    // Only the band that was named may open its field, which is why the low gain is checked as
    // well.
    page.eq.onReturnKey (tesk::ui::glass::GlassEq::kMid);
    EXPECT_TRUE (midGain->valueText.isTyping());
    EXPECT_FALSE (page.findControl (0, "eqLowGain")->valueText.isTyping());
    midGain->valueText.cancelTyping();

    // Selecting on the rack moves the page too, and a strip other than the EQ has no glass view.
    page.rack.select (4);
    EXPECT_EQ (page.getSelected(), 4);
    EXPECT_EQ (told, 1);
    EXPECT_EQ (page.glassView(), nullptr);
    // An index past the end is limited to the last strip, 8. The rack follows the page, and the
    // count rises by just one, so bringing the rack into line does not come back as a second
    // notice.
    page.selectEffect (40);
    EXPECT_EQ (page.getSelected(), 8);
    EXPECT_EQ (page.rack.getSelected(), 8);
    EXPECT_EQ (told, 2);
    EXPECT_TRUE (page.hidesSill());
    EXPECT_EQ (page.plateBounds (tesk::ui::frame::layout()), juce::Rectangle<int> (640, 96, 624, 624));
}

TEST (EffectsPage, KnobKindsShowAndReadTheirValues)
{
    EffectsRig rig;
    auto& page = rig.page;
    const auto knob = [&] (int strip, const char* id) { return page.findControl (strip, id); };
    const auto minus = tesk::ui::format::minusSign();

    struct Shown
    {
        int strip;
        const char* id;
        float value;
        juce::String text;
    };
    // The edge cases are roundings and limits. 0.04 dB rounds to zero and loses its plus sign,
    // 1500 ms turns into seconds with two decimals, and a pan of 0.004 is under half a percent and
    // reads as Centre. A division of 8.2 rounds to entry 8, while 99 is held at the last entry.
    const Shown shown[] {
        { 0, "eqLowGain", 4.5f, "+4.5 dB" },
        { 0, "eqLowGain", 0.04f, "0.0 dB" },
        { 0, "eqLowGain", -3.0f, minus + "3.0 dB" },
        { 0, "eqTilt", -0.2f, "Dark 20 %" },
        { 1, "cmpRatio", 4.0f, "4.0:1" },
        { 1, "cmpAttack", 0.5f, "0.5 ms" },
        { 1, "cmpRelease", 1500.0f, "1.50 s" },
        { 3, "choVoices", 3.0f, "3" },
        { 6, "dlyDivL", 8.2f, "1/8" },
        { 6, "dlyDivL", 99.0f, "1/64" },
        { 7, "revDecay", 2.2f, "2.20 s" },
        { 8, "utlPan", 0.004f, "Centre" },
        { 8, "utlPan", -0.3f, "Left 30 %" },
        { 8, "utlPan", 1.0f, "Right 100 %" },
    };
    for (const auto& s : shown)
        EXPECT_EQ (knob (s.strip, s.id)->getSpec().text (s.value).joined(), s.text) << s.id << " " << s.value;

    struct Typed
    {
        int strip;
        const char* id;
        juce::String text;
        // Empty means the text must be refused, not limited to the nearest value.
        std::optional<float> value;
    };
    // A bare number takes the knob's own unit. For dlyTimeL that is milliseconds, so "0.5 s" gives
    // 500 while "0.5" is half a millisecond and is refused; for revDecay it is seconds, so "500
    // ms" gives 0.5 and "50 ms", or 0.05, is refused. Percentages are divided by 100: a pan of
    // "40" gives 0.4, to the right. The minus sign's literal is split before "2 s" because a hex
    // escape would otherwise take in the digit 2.
    const Typed typed[] {
        { 1, "cmpRatio", "4:1", 4.0f },
        { 1, "cmpRatio", "4", 4.0f },
        { 1, "cmpRatio", "25:1", std::nullopt },
        { 8, "utlPan", "left 30", -0.3f },
        { 8, "utlPan", "L30", -0.3f },
        { 8, "utlPan", "Right 100", 1.0f },
        { 8, "utlPan", "c", 0.0f },
        { 8, "utlPan", "centre", 0.0f },
        { 8, "utlPan", "40", 0.4f },
        { 8, "utlPan", "left", std::nullopt },
        { 6, "dlyDivL", "1/8 d", 9.0f },
        { 6, "dlyDivR", "1/16T", 13.0f },
        { 6, "dlyDivL", "1/5", std::nullopt },
        { 6, "dlyTimeL", "250", 250.0f },
        { 6, "dlyTimeL", "0.5 s", 500.0f },
        { 6, "dlyTimeL", "2s", 2000.0f },
        { 6, "dlyTimeL", "2.5 s", std::nullopt },
        { 6, "dlyTimeL", "0.5", std::nullopt },
        { 6, "dlyTimeL", "fast", std::nullopt },
        { 6, "dlyTimeL", "-250", std::nullopt },
        { 7, "revDecay", juce::String::fromUTF8 ("\xe2\x88\x92" "2 s"), std::nullopt },
        { 7, "revDecay", "500 ms", 0.5f },
        { 7, "revDecay", "12", 12.0f },
        { 7, "revDecay", "50 ms", std::nullopt },
        { 7, "revPreDelay", "0", 0.0f },
        { 7, "revWidth", "150", 1.5f },
        { 0, "eqMidFreq", "2k", 2000.0f },
        { 0, "eqMidFreq", "10k", std::nullopt },
        { 0, "eqTilt", "flat", 0.0f },
        { 3, "choVoices", "5", std::nullopt },
    };
    for (const auto& t : typed)
    {
        const auto got = knob (t.strip, t.id)->getSpec().parse (t.text);
        // Ends the test at the first text wrongly taken or refused, so past this point both
        // optionals are either filled or empty and the dereferences below are valid.
        ASSERT_EQ (got.has_value(), t.value.has_value()) << t.id << " " << t.text;
        if (got.has_value())
        {
            EXPECT_NEAR (*got, *t.value, 1e-4f) << t.id << " " << t.text;
        }
    }

    // The tilt and pan knobs rest finely at the centre; the other bipolar knobs more widely, and the
    // three with their own detents keep them.
    EXPECT_EQ (knob (0, "eqTilt")->getSpec().detentDistance, 0.03);
    EXPECT_EQ (knob (8, "utlPan")->getSpec().detentDistance, 0.03);
    EXPECT_EQ (knob (0, "eqMidGain")->getSpec().detentDistance, 0.3);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ (knob (1, "cmpThreshold")->getSpec().detents, (std::vector<double> { -40, -30, -20, -10 }));
    EXPECT_TRUE (knob (3, "choMix")->getSpec().detents.empty());
}
} // namespace
