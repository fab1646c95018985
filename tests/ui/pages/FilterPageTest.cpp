/*
 * Puts the Filter page through its models, routings and power states by writing parameters or
 * working its tabs, then reads visibility, dimming and the inert marks off the controls. One set
 * of controls exists for each of the two filters, and the tabs decide which set is on show. The
 * page and its tabs count the filters from 0, while the parameter names and the glass count them
 * from 1. The Slope caption is no widget, so it is checked by painting the page into an image.
 */
#include <gtest/gtest.h>

#include "tests/ui/pages/PageFixture.h"
#include "ui/pages/FilterPage.h"

// What the Filter page shows for each model and routing, how it dims an off filter, and the texts
// and typed values of its own knobs.
namespace
{
using tesk::test::set;
using FilterRig = tesk::test::PageRig<tesk::ui::pages::FilterPage>;

// Cuts "flt1" or "flt2" off the names, so that one expected list can serve either filter. The
// filter index starts at 0 and the number in the name at 1. The order of the result is that of the
// page's knob list, and comparisons depend on it.
juce::StringArray visibleKnobs (const tesk::ui::pages::FilterPage& page, int filter)
{
    juce::StringArray ids;
    for (const auto& knob : page.controlsOf (filter).knobs)
        if (knob->isVisible())
            ids.add (knob->getName().fromFirstOccurrenceOf ("flt" + juce::String (filter + 1), false, false));
    return ids;
}

// Filter 1 goes through each model in turn. A control that has no effect in a model stays visible
// but inert, except in model 4, which swaps nearly the whole set and keeps only Mix.
TEST (FilterPage, ShowsTheControlsOfTheModelFamilyWithDriveAndMorphInUseOnlyWhereTheyAct)
{
    FilterRig rig;
    auto& page = rig.page;
    const juce::StringArray others { "Cutoff", "Reso", "Drive", "Morph", "Mix", "Keytrack" };

    struct Case
    {
        int model;
        juce::StringArray shown;
        bool driveInert, morphInert;
        const char* driveLabel;
    };
    // Drive is in use only in model 1, and there its label is plain; elsewhere the label names the
    // Ladder. Morph is in use only in models 0 and 3.
    const Case cases[] {
        { 0, others, true, false, "Drive: Ladder" },
        { 1, others, false, true, "Drive" },
        { 2, others, true, true, "Drive: Ladder" },
        { 3, others, true, false, "Drive: Ladder" },
        { 4, { "GlassMaterial", "Mix", "GlassSize", "GlassPos", "GlassDamp", "GlassShimmer", "GlassModes" }, true, true, "Drive: Ladder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        set (rig.processor, "flt1Model", static_cast<float> (c.model));
        const auto& f = page.controlsOf (0);
        EXPECT_EQ (visibleKnobs (page, 0), c.shown);
        EXPECT_EQ (f.slopeSelector->isVisible(), c.model != 4);
        EXPECT_EQ (f.followsNoteKey->isVisible(), c.model == 4);
        EXPECT_TRUE (f.onKey->isVisible());
        EXPECT_TRUE (f.modelDial->isVisible());
        // Drive and Morph are looked up for model 4 too, where both are hidden, so findKnob must
        // not depend on visibility.
        EXPECT_EQ (page.findKnob (0, "Drive")->inert, c.driveInert);
        EXPECT_EQ (page.findKnob (0, "Drive")->getSpec().label, c.driveLabel);
        EXPECT_EQ (page.findKnob (0, "Morph")->inert, c.morphInert);
        // Filter 2 stays out of sight whatever filter 1 does.
        EXPECT_TRUE (visibleKnobs (page, 1).isEmpty());
        EXPECT_FALSE (page.controlsOf (1).onKey->isVisible());
    }

    // The "Slope" caption goes with the selector: painted only for the non-Glass models.
    juce::Image withGlass (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        // The page is still on model 4, left there by the last case of the loop. Calling paint
        // directly draws the page itself without its child components, so the selector's own
        // pixels cannot be taken for the caption. The block ends the Graphics before the image is
        // read.
        juce::Graphics g (withGlass);
        page.paint (g);
    }
    set (rig.processor, "flt1Model", 0.0f);
    juce::Image withSvf (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (withSvf);
        page.paint (g);
    }
    // The caption's area is given in design coordinates and has to be mapped onto the page through
    // the plate at scale 1.
    const auto slope = tesk::ui::frame::scaleRect ({ 648, 427, 44, 14 }, page.plateBounds (tesk::ui::frame::layout()), 1.0f);
    // Counts the pixels that have been painted at all. Both images start out cleared, so a count
    // of zero means that the page drew nothing in the area.
    auto lit = [&] (const juce::Image& image)
    {
        int n = 0;
        for (int y = slope.getY(); y < slope.getBottom(); ++y)
            for (int x = slope.getX(); x < slope.getRight(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (lit (withGlass), 0);
    EXPECT_GT (lit (withSvf), 0);
}

TEST (FilterPage, FollowsRoutingAndPowerFromTheHostAndDimsOnlyTheOffFiltersControls)
{
    FilterRig rig;
    auto& page = rig.page;

    // The routing that shows the balance knob comes in the middle, so the last step also proves
    // that the knob is hidden again.
    for (const auto& [routing, balance] : std::initializer_list<std::pair<int, bool>> { { 0, false }, { 2, true }, { 1, false } })
    {
        set (rig.processor, "fltRouting", static_cast<float> (routing));
        EXPECT_EQ (page.balanceKnob->isVisible(), balance) << routing;
    }

    page.tabs.select (1);
    EXPECT_EQ (page.getShownFilter(), 1);
    set (rig.processor, "flt2On", 0.0f);
    const auto& f2 = page.controlsOf (1);
    // The loop below skips hidden knobs and would pass without checking anything if none were on
    // show.
    EXPECT_FALSE (visibleKnobs (page, 1).isEmpty());
    for (const auto& knob : f2.knobs)
    {
        if (knob->isVisible())
        {
            EXPECT_FLOAT_EQ (knob->getAlpha(), 0.6f) << knob->getName();
        }
    }
    EXPECT_FALSE (f2.modelDial->isActive());
    EXPECT_FLOAT_EQ (f2.slopeSelector->getAlpha(), 0.6f);
    EXPECT_FLOAT_EQ (f2.followsNoteKey->getAlpha(), 0.6f);
    // The power key alone keeps full strength, and it shows the same off state as the tab's key.
    EXPECT_FLOAT_EQ (f2.onKey->getAlpha(), 1.0f);
    EXPECT_FALSE (f2.onKey->isOn());
    EXPECT_FALSE (page.tabs.isPowered (1));
    EXPECT_TRUE (visibleKnobs (page, 0).isEmpty());

    // Back on from the tab's power key: everything at full strength again.
    page.tabs.togglePower (1);
    EXPECT_GT (rig.value ("flt2On"), 0.5f);
    EXPECT_FLOAT_EQ (page.findKnob (1, "Cutoff")->getAlpha(), 1.0f);
    EXPECT_TRUE (f2.modelDial->isActive());

    // The glass measures the filter the tabs show, and stays the same view throughout.
    EXPECT_EQ (page.glassView(), &page.glass);
    // The same filter is index 1 on the tabs and number 2 on the glass.
    EXPECT_EQ (page.glass.getShownFilter(), 2);
    page.tabs.select (0);
    EXPECT_EQ (page.glass.getShownFilter(), 1);
    page.refresh();
    EXPECT_EQ (page.glassView(), &page.glass);
    page.tabs.select (1);

    // An index out of range shows the nearest filter.
    page.showFilter (7);
    EXPECT_EQ (page.getShownFilter(), 1);
    page.showFilter (-3);
    EXPECT_EQ (page.getShownFilter(), 0);
    EXPECT_EQ (page.glass.getShownFilter(), 1);
}

TEST (FilterPage, BalanceAndMaterialTextsAndTypedValues)
{
    FilterRig rig;
    auto& page = rig.page;
    // The knob's text comes in parts, and joined() makes them the single string compared here.
    const auto text = [] (const tesk::ui::obj::KnobA& k, float v) { return k.getSpec().text (v).joined(); };

    const auto& balance = *page.balanceKnob;
    // Values that round to 0 % read as Centre on both sides. In "Filter 1 1 %" the first 1 is the
    // filter and the second the percentage, from -0.01.
    EXPECT_EQ (text (balance, 0.004f), "Centre");
    EXPECT_EQ (text (balance, -0.004f), "Centre");
    EXPECT_EQ (text (balance, -0.01f), "Filter 1 1 %");
    EXPECT_EQ (text (balance, -0.35f), "Filter 1 35 %");
    EXPECT_EQ (text (balance, 1.0f), "Filter 2 100 %");
    EXPECT_EQ (balance.getSpec().parse ("off"), 0.0f);

    const auto& material = *page.findKnob (0, "GlassMaterial");
    // The name changes exactly at a quarter: 0.24 is still Glass and 0.25 already Metal. Halfway
    // is still Metal, and 0.75 is Wood.
    EXPECT_EQ (text (material, 0.24f), "Glass 24 %");
    EXPECT_EQ (text (material, 0.25f), "Metal 25 %");
    EXPECT_EQ (text (material, 0.5f), "Metal 50 %");
    EXPECT_EQ (text (material, 0.75f), "Wood 75 %");
    // Its own text typed back gives its value.
    EXPECT_EQ (material.getSpec().parse ("Metal 50 %"), 0.5f);
    EXPECT_EQ (material.getSpec().parse ("-50"), std::nullopt);

    struct Typed
    {
        const char* suffix;
        const char* text;
        std::optional<float> value;
    };
    // Numbers outside a knob's range are refused, not limited: 19 and 30000 for the cutoff, 3 for
    // the modes. The values are compared exactly, which works because 2000, 64 and 0.5 have exact
    // float forms.
    const Typed typed[] {
        { "Cutoff", "2k", 2000.0f },
        { "Cutoff", "30000", std::nullopt },
        { "Cutoff", "19", std::nullopt },
        { "GlassModes", "3", std::nullopt },
        { "GlassModes", "64", 64.0f },
        { "Drive", "25", std::nullopt },
        { "Reso", "50", 0.5f },
    };
    for (const auto& t : typed)
        EXPECT_EQ (page.findKnob (1, t.suffix)->getSpec().parse (t.text), t.value) << t.suffix << " " << t.text;
}
} // namespace
