/*
 * Builds the page and the window without the full editor and checks their layout, how macro knobs
 * react to routes and names in the processor's state, and when the lens is stepped. PageRig
 * empties the state of routes and macro names before it creates the page, so each test starts with
 * unassigned macros and adds what it needs. A change in the state reaches a knob's value text at
 * once, but its label and inert flag only after refreshMacros.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/glass/GlassPage.h"
#include "ui/glass/GlassWindow.h"

// The Play page's macro knobs and lens, and the glass window that holds a lens beside every other page.
namespace
{
using tesk::test::ArtScope;
using tesk::test::set;
using tesk::ui::glass::GlassPage;
using tesk::ui::glass::GlassWindow;
namespace frame = tesk::ui::frame;

struct PageRig
{
    explicit PageRig (int width = 1280)
    {
        // Routes and names that come with the processor's starting state would make macros look
        // assigned, so they go before the page first reads them. Passing nullptr keeps these edits
        // out of the undo history.
        auto& state = processor.parameters.state;
        state.removeChild (state.getChildWithName ("MODROUTES"), nullptr);
        for (int i = 1; i <= 4; ++i)
            state.removeProperty ("macroName" + juce::String (i), nullptr);

        page = std::make_unique<GlassPage> (processor, macros);
        parent.setSize (width, juce::roundToInt (static_cast<float> (width) * 860.0f / 1280.0f));
        parent.addAndMakeVisible (*page);
        // The plate is laid out for a width of 1280 and scaled from there, so a rig 640 wide gets
        // everything at half size.
        page->setBounds (frame::scaleRect (frame::layout().plate, {}, static_cast<float> (width) / 1280.0f));
    }

    void route (int slot, const char* source, const char* destination)
    {
        auto routes = processor.parameters.state.getOrCreateChildWithName ("MODROUTES", nullptr);
        juce::ValueTree r ("ROUTE");
        r.setProperty ("slot", slot, nullptr).setProperty ("src", source, nullptr).setProperty ("dst", destination, nullptr).setProperty ("mute", false, nullptr);
        routes.appendChild (r, nullptr);
    }

    // Order matters: macros uses the processor, and the page uses both and sits in parent. Being
    // last, the page is destroyed before them.
    TeskAudioProcessor processor;
    frame::MacroRow macros { processor };
    juce::Component parent;
    std::unique_ptr<GlassPage> page;
};

juce::String shownText (tesk::ui::obj::KnobA& knob, float value)
{
    const auto shown = knob.valueText.shown (value);
    return shown.value + shown.unit;
}

TEST (GlassPage, AnswersThePageContractAndLaysOutAtEveryWidth)
{
    const ArtScope art (false);
    // The narrow layout is exactly half the wide one: the lens goes from 528 to 264 px and its
    // left edge from 376 to 188.
    for (const auto& [width, lens, knob1] : { std::tuple { 640, juce::Rectangle<int> (188, 24, 264, 264), juce::Rectangle<int> (45, 49, 110, 100) },
                                              std::tuple { 1280, juce::Rectangle<int> (376, 48, 528, 528), juce::Rectangle<int> (90, 98, 220, 196) } })
    {
        PageRig rig (width);
        auto& p = *rig.page;
        p.resized();
        EXPECT_EQ (p.getLens().getBounds(), lens) << width;
        EXPECT_EQ (p.getKnob (0).getBounds().getX(), knob1.getX()) << width;
        EXPECT_EQ (p.getKnob (0).getBounds().getY(), knob1.getY()) << width;
    }

    PageRig rig;
    auto& p = *rig.page;
    EXPECT_EQ (p.getTitle(), "Play");
    EXPECT_FALSE (p.hidesGlassLens());
    EXPECT_TRUE (p.hidesGlassWindow());
    EXPECT_FALSE (p.hidesSill());
    EXPECT_EQ (p.glassView(), nullptr);
    EXPECT_EQ (p.plateBounds (frame::layout()), juce::Rectangle<int> (0, 96, 1280, 624));
    // Both start as the opposite of what is expected, so the checks pass only if the call writes
    // them. Clicks beside the knobs and lens fall through the page to whatever lies behind it.
    bool self = true, children = false;
    p.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    // The knobs stand above the lens, macro 1 to 4 in order.
    EXPECT_EQ (p.getIndexOfChildComponent (&p.getLens()), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.getIndexOfChildComponent (&p.getKnob (i)), i + 1);

    // The four knob bodies around the lens, in design pixels at the design width.
    const juce::Rectangle<int> bodies[] { { 144, 236, 112, 112 }, { 1024, 236, 112, 112 }, { 144, 470, 112, 112 }, { 1024, 470, 112, 112 } };
    for (int i = 0; i < 4; ++i)
    {
        const auto spec = p.macroSpec (i);
        EXPECT_EQ (spec.paramId, "macro" + juce::String (i + 1));
        EXPECT_EQ (spec.knobRect, bodies[i]) << i;
        // Label and value are 220 px wide and centred on the 112 px body, hence 54 px further
        // left. Both keep a gap of 26 px: for the first knob the label spans 194 to 210 above a
        // body that starts at 236, and the value starts at 374 below one that ends at 348.
        EXPECT_EQ (spec.labelRect, bodies[i].withY (bodies[i].getY() - 42).withX (bodies[i].getX() - 54).withSize (220, 16)) << i;
        EXPECT_EQ (spec.valueRect, bodies[i].withY (bodies[i].getY() + 138).withX (bodies[i].getX() - 54).withSize (220, 16)) << i;
        EXPECT_TRUE (spec.tooltip.startsWith ("Macro " + juce::String (i + 1) + "\n"));
    }

    // Ticking steps only the lens and never asks for the whole page.
    EXPECT_FALSE (p.tick (16.7f));
    EXPECT_FALSE (p.tick (16.7f));
}

TEST (GlassPage, UnroutedMacrosReadNotAssignedUntilARouteArrives)
{
    const ArtScope art (false);
    PageRig rig;
    auto& p = *rig.page;
    auto& knob = p.getKnob (1);

    EXPECT_TRUE (knob.inert);
    EXPECT_EQ (shownText (knob, 0.5f), "Not assigned");
    EXPECT_EQ (knob.getSpec().label, "Macro 2");

    // Still turns its parameter, and still says so.
    set (rig.processor, "macro2", 0.8f);
    EXPECT_FLOAT_EQ (rig.processor.parameters.getRawParameterValue ("macro2")->load(), 0.8f);
    EXPECT_EQ (shownText (knob, 0.8f), "Not assigned");

    // Sound lit: only routed knobs light up.
    p.setKnobsLit (true);
    EXPECT_FLOAT_EQ (knob.ringLevel(), tesk::ui::obj::knobRingLevel (0, true, true, false, true));

    rig.route (0, "macro2", "outGain");
    EXPECT_EQ (shownText (knob, 0.5f), "50%") << "the text asks anew at every call";
    // The value text looks up the routes itself, but the inert flag and label are stored in the
    // knob and need this call.
    p.refreshMacros();
    EXPECT_FALSE (knob.inert);
    // A routed knob's ring is at 0.7 while lit and falls back to 0.25 when the light goes off.
    EXPECT_NEAR (knob.ringLevel(), 0.7f, 1.0e-6f);
    p.setKnobsLit (false);
    EXPECT_NEAR (knob.ringLevel(), 0.25f, 1.0e-6f);
    // With no name of its own, a macro is labelled with the name of the parameter it drives, cut
    // to 24 characters.
    EXPECT_EQ (knob.getSpec().label, rig.processor.parameters.getParameter ("outGain")->getName (24));

    // A name from the sound wins over the route's; the tooltip keeps the macro's number.
    rig.processor.parameters.state.setProperty ("macroName3", "Bloom", nullptr);
    p.refreshMacros();
    EXPECT_EQ (p.getKnob (2).getSpec().label, "Bloom");
    EXPECT_TRUE (p.getKnob (2).getSpec().tooltip.startsWith ("Macro 3\n"));
    // A name alone does not assign a macro: without a route the knob stays inert.
    EXPECT_TRUE (p.getKnob (2).inert);

    // Typed percentages.
    EXPECT_FLOAT_EQ (*knob.getSpec().parse ("75"), 0.75f);
}

// Both sizes follow one scale: at 960 the factor is 0.75, which turns the 528 px lens and its 40
// px margin into 396 and 30.
TEST (GlassWindow, CentresItsLensAndStepsItOnlyWhileShown)
{
    TeskAudioProcessor processor;
    juce::Component parent;
    parent.setSize (960, 645);
    GlassWindow window (processor);
    parent.addAndMakeVisible (window);
    window.setBounds (0, 0, 456, 456);
    EXPECT_EQ (window.getLens().getBounds(), juce::Rectangle<int> (30, 30, 396, 396));

    parent.setSize (1280, 860);
    window.setBounds (0, 0, 608, 608);
    EXPECT_EQ (window.getLens().getBounds(), juce::Rectangle<int> (40, 40, 528, 528));
    EXPECT_FALSE (window.isOpaque());

    // A fresh lens repaints once on its first quiet frame; a hidden one is not stepped at all.
    window.setMode (3, true);
    EXPECT_FALSE (window.getLens().isVisible());
    EXPECT_FALSE (window.tick (16.7f));
    window.setMode (3, false);
    EXPECT_TRUE (window.getLens().isVisible());
    EXPECT_TRUE (window.tick (16.7f)) << "the lens's first frame, saved while it was hidden";
    EXPECT_FALSE (window.tick (16.7f));

    // Covering the window leaves the lens where it was, so nothing has to be laid out again
    // afterwards.
    window.setCovered (true);
    EXPECT_TRUE (window.isCovered());
    EXPECT_EQ (window.getLens().getBounds(), juce::Rectangle<int> (40, 40, 528, 528));
}
} // namespace
