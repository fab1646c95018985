/*
 * Tests KnobA against a real TeskAudioProcessor, with mouse events made by hand instead of a
 * window. Rig places two knobs in an InteractionTestHost, so a press or typing in one has to go
 * through the host before it may begin, and the host can refuse it or cancel what the other knob
 * is doing. The remaining tests build a single knob from its own spec. Values go in through the
 * processor's parameters, and the results are read back from the knob's light levels, its child
 * bounds, its painted pixels and the number of open gestures.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "tests/ui/obj/KnobFixtures.h"
#include "ui/art/Store.h"
#include "ui/frame/Palette.h"
#include "ui/obj/KnobFeel.h"

namespace
{
namespace palette = tesk::ui::frame::palette;
using tesk::test::knobSpec;
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::KnobA;

// Two knobs of different size and polarity under one host, sharing one processor. The member order
// matters: the knobs are declared last, so they are destroyed first, while the host they sit in
// and the parameters they are attached to still exist.
struct Rig
{
    Rig()
    {
        host.setBounds (0, 0, 1280, 860);
        // Each knob is placed at its own design bounds, so the host has to use the same coordinate
        // space as the specs, 1280 by 860 from the origin.
        for (auto* k : { &macro, &balance })
        {
            host.addAndMakeVisible (*k);
            k->setBounds (k->designBounds);
        }
        // Tests start with an empty undo history, so nothing from the setup remains in it.
        processor.undoManager.clearUndoHistory();
    }

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. The id must name an existing parameter.
    void set (const char* id, float v)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    // The value glow of 0.7 is what the lighting test later expects from the idle lens at full
    // travel.
    KnobA macro { processor.parameters, [] {
                     auto s = knobSpec (KnobA::Size::Macro, "macro1", "Macro 1", 600, 300);
                     s.valueGlow = 0.7f;
                     return s;
                 }() };
    // The bipolar counterpart: its typed values are parsed on the range -1 to 1, and its one
    // detent sits at the centre.
    KnobA balance { processor.parameters, [] {
                       auto s = knobSpec (KnobA::Size::Small, "fltBalance", "Balance", 1004, 131);
                       s.bipolar = true;
                       s.detents = { 0.0 };
                       s.detentDistance = 0.03;
                       s.parse = [] (const juce::String& t) { return tesk::ui::format::parseTyped (t, -1.0f, 1.0f, true, 0.0f); };
                       return s;
                   }() };
};

TEST (KnobA, BuildsItsSliderValueTextAndBoundsFromTheSpec)
{
    // The art goes in use before the knob is built, because the expected bounds include the groove
    // picture's own margin. The store is declared before its scoped use, so the use ends before
    // the store is destroyed.
    tesk::ui::art::Store store (tesk::ui::art::Store::Source::folder (juce::File (TESK_DRAWN_ART_DIR)));
    const tesk::ui::art::Store::ScopedUse use (store);
    TeskAudioProcessor processor;

    auto spec = knobSpec (KnobA::Size::Hero, "flt1Cutoff", "Cutoff", 672, 200);
    spec.ticks = { { 20.0, "20" }, { 20000.0, "20k" } };
    KnobA hero (processor.parameters, spec);

    // The groove art reaches 6 px past its rectangle; the ticks sit at radius 86 around the centre.
    EXPECT_EQ (hero.grooveArea(), juce::Rectangle<int> (666, 194, 156, 156));
    const auto b = hero.designBounds;
    // The centre stays on the knob: 648 + 192 / 2 is 744, the same as 672 + 144 / 2 for the
    // groove.
    EXPECT_EQ (b, juce::Rectangle<int> (648, 194, 192, 206)) << "groove art, value and caption; the ticks lie inside";

    EXPECT_EQ (hero.getName(), "flt1Cutoff");
    EXPECT_EQ (hero.slider.getProperties()["morvane.controller.parameter"].toString(), "flt1Cutoff");
    EXPECT_EQ (hero.slider.getTooltip(), spec.tooltip);
    EXPECT_EQ (hero.slider.getMouseDragSensitivity(), 300);
    // JUCE measures rotary angles clockwise from the top, so 225 to 495 degrees is a sweep of 270
    // degrees with its middle at 360, straight up.
    EXPECT_FLOAT_EQ (hero.slider.getRotaryParameters().startAngleRadians, juce::degreesToRadians (225.0f));
    EXPECT_FLOAT_EQ (hero.slider.getRotaryParameters().endAngleRadians, juce::degreesToRadians (495.0f));
    EXPECT_DOUBLE_EQ (hero.slider.getMaximum(), 20000.0) << "the attachment set the range";
    EXPECT_EQ (hero.valueText.getName(), "flt1Cutoff value");
    EXPECT_TRUE (hero.valueText.getTooltip().startsWith ("Cutoff\nClick to type a value."));
    EXPECT_FALSE (hero.valueText.getTooltip().contains ("Cmd"));
    EXPECT_TRUE (hero.valueText.big);
    EXPECT_FLOAT_EQ (hero.valueText.valueSize, 28.0f);
    EXPECT_EQ (hero.typedText (0.5f), "50 %");

    // Laid out at scale 1 relative to its bounds: the slider on the knob, the image over the groove art.
    hero.setBounds (hero.designBounds);
    // Subtracting the design position turns page coordinates into the knob's own: 688 - 648 and
    // 216 - 194 put the slider at (40, 22).
    EXPECT_EQ (hero.slider.getBounds(), juce::Rectangle<int> (688, 216, 112, 112) - b.getPosition());
    EXPECT_EQ (hero.knobArea, hero.grooveArea() - b.getPosition());

    // Without a groove the image covers the knob and a quarter of its width around it.
    auto bare = knobSpec (KnobA::Size::Secondary, "outGain", "Out", 1160, 748);
    bare.grooveRect = {};
    bare.knobRect = { 1160, 748, 48, 48 };
    KnobA out (processor.parameters, bare);
    out.setBounds (out.designBounds);
    // A quarter of 48 is 12, so the image grows from 48 to 72 and starts 12 px further left and
    // up. It is then clipped to the design bounds, since a component can't paint outside itself.
    EXPECT_EQ (out.knobArea, juce::Rectangle<int> (1148, 736, 72, 72).getIntersection (out.designBounds) - out.designBounds.getPosition());
}

TEST (KnobA, LightsWithItsState)
{
    Rig rig;
    auto& k = rig.macro;

    struct Case
    {
        int forced;
        bool sounding;
        float ring, lens;
    };
    // Sounding lifts only the idle ring, from 0.25 to 0.7; a hovered knob keeps its brighter 0.85.
    // The lens ignores sounding and follows the forced state alone.
    for (const auto& c : { Case { 0, false, 0.25f, 0.0f }, Case { 1, false, 0.85f, 0.25f }, Case { 2, false, 1.0f, 1.0f },
                           Case { 0, true, 0.7f, 0.0f }, Case { 1, true, 0.85f, 0.25f } })
    {
        k.getProperties().set ("p3ForceState", c.forced);
        k.setSounding (c.sounding);
        EXPECT_FLOAT_EQ (k.ringLevel(), c.ring) << c.forced << c.sounding;
        EXPECT_FLOAT_EQ (k.lensGlow(), c.lens) << c.forced << c.sounding;
    }
    // The forced state has to be removed, or the idle checks below would still see the last case's
    // hover.
    k.getProperties().remove ("p3ForceState");
    k.setSounding (false);
    EXPECT_EQ (k.drawnState(), 0);

    // A macro at full travel glows at its value glow while idle.
    rig.set ("macro1", 1.0f);
    EXPECT_FLOAT_EQ (k.lensGlow(), 0.7f);

    // Paints into an off-screen image. The checks of valueColour below each follow such a paint,
    // while the ring and lens levels can be asked for at any time.
    const auto draw = [&k]
    {
        juce::Image image (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
        juce::Graphics g (image);
        k.paint (g);
    };

    // Not in use: no light, a dim value, yet it still turns.
    k.inert = true;
    // The macro is still at full travel from the step above, so a lens at zero shows that being
    // inert overrides the value glow.
    draw();
    EXPECT_FLOAT_EQ (k.ringLevel(), 0.0f);
    EXPECT_FLOAT_EQ (k.lensGlow(), 0.0f);
    EXPECT_EQ (k.valueText.valueColour, palette::textDim.getARGB());
    k.inert = false;

    // Switched off: the whole knob at 0.6 and its value in normal text, the ring unlit.
    k.setActive (false);
    draw();
    EXPECT_FLOAT_EQ (k.getAlpha(), 0.6f);
    EXPECT_EQ (k.valueText.valueColour, palette::text.getARGB());
    EXPECT_FLOAT_EQ (k.ringLevel(), 0.0f);
    k.setActive (true);
    draw();
    EXPECT_EQ (k.valueText.valueColour, palette::textBright.getARGB());
}

TEST (KnobA, AnOffValueLeavesTheRingUnlitButTheTextNormal)
{
    TeskAudioProcessor processor;
    // Values below 20 count as off. At 10 the ring must stay dark even in the pressed state, while
    // the lens still answers the press; at 200 the same press gives the full ring.
    auto spec = knobSpec (KnobA::Size::Secondary, "drvLowKeep", "Low Keep", 1076, 148);
    spec.offRange = juce::Range<double> (0.0, 20.0);
    spec.isOff = [] (float v) { return v < 20.0f; };
    KnobA k (processor.parameters, spec);
    auto* p = processor.parameters.getParameter ("drvLowKeep");

    p->setValueNotifyingHost (p->convertTo0to1 (10.0f));
    k.getProperties().set ("p3ForceState", 2);
    EXPECT_FLOAT_EQ (k.ringLevel(), 0.0f);
    EXPECT_GT (k.lensGlow(), 0.0f);

    p->setValueNotifyingHost (p->convertTo0to1 (200.0f));
    EXPECT_FLOAT_EQ (k.ringLevel(), 1.0f);
}

TEST (KnobA, PressingOneKnobEndsTypingInAnotherAndTypingEndsItsOwnDrag)
{
    Rig rig;
    auto& text = rig.balance.valueText;
    text.beginTyping();
    ASSERT_TRUE (text.isTyping());

    // A press on the macro's slider: the balance's typing goes, the macro drags as one gesture.
    auto& slider = rig.macro.slider;
    // Events are made in the slider's own coordinates, so the centre comes from its local bounds.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseAt (slider, centre, leftButton()));
    EXPECT_FALSE (text.isTyping());
    slider.mouseDrag (mouseAt (slider, centre + juce::Point<float> (0, -40), leftButton(), 0, 1, centre));
    const auto& macro = *rig.processor.parameters.getParameter ("macro1");
    // Moving up, towards smaller y, raises the value.
    EXPECT_GT (macro.getValue(), 0.1f);
    // One gesture begun and not yet ended. The count must fall back to 0 when typing takes over,
    // or a plugin host would go on treating the parameter as held.
    EXPECT_EQ (rig.counter.open (macro), 1);

    // Typing in the macro's own value box ends that drag and closes its gesture.
    rig.macro.valueText.beginTyping();
    EXPECT_TRUE (rig.macro.valueText.isTyping());
    EXPECT_FALSE (slider.isDragging());
    EXPECT_EQ (rig.counter.open (macro), 0);

    // Hiding the knob ends its typing too; so does the editor's cancel walk.
    rig.macro.setVisible (false);
    EXPECT_FALSE (rig.macro.valueText.isTyping());
    rig.macro.setVisible (true);
    rig.balance.valueText.beginTyping();
    // Null means that no control is kept, so the walk reaches the balance's typing as well.
    rig.host.prepareControl (nullptr);
    EXPECT_FALSE (rig.balance.valueText.isTyping());
}

TEST (KnobA, ABusyEditorOrACancelRefusesAdjusting)
{
    Rig rig;
    // A count above zero makes the host's isIdle false, as if another control were in the middle
    // of an interaction.
    rig.host.active = 1;
    EXPECT_FALSE (rig.macro.beginAdjust());
    auto& slider = rig.macro.slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseAt (slider, centre, leftButton()));
    EXPECT_FALSE (slider.isDragging());

    rig.host.active = 0;
    EXPECT_TRUE (rig.macro.beginAdjust());
    // Exactly one walk: the two refused attempts above must not have cancelled anything, and only
    // the accepted one went through prepareControl.
    EXPECT_EQ (rig.host.walks, 1);

    // A knob destroyed from inside its own interaction is not touched afterwards.
    auto doomed = std::make_unique<KnobA> (rig.processor.parameters, knobSpec (KnobA::Size::Secondary, "drvMix", "Mix", 100, 100));
    rig.host.addAndMakeVisible (*doomed);
    doomed->setBounds (doomed->designBounds);
    // The hook deletes the knob while beginTyping is still running on that knob's value text, so
    // beginTyping must notice this and return without using its members again.
    doomed->valueText.beforeInteraction = [&doomed] { doomed.reset(); };
    doomed->valueText.beginTyping();
    EXPECT_EQ (doomed, nullptr);
}

TEST (KnobA, ATickNearThePositionIsDrawnBrighter)
{
    TeskAudioProcessor processor;
    auto spec = knobSpec (KnobA::Size::Hero, "drvDrive", "Drive", 100, 100);
    spec.ticks = { { 0.0, "0" }, { 12.0, "12" }, { 36.0, "36" } };
    KnobA k (processor.parameters, spec);
    k.setBounds (k.designBounds);
    auto* p = processor.parameters.getParameter ("drvDrive");
    // At 12 of 36 the pointer is at 12 / 36 * 270 - 135 = -45 degrees, right on the middle tick
    // and 90 degrees or more from the other two.
    p->setValueNotifyingHost (p->convertTo0to1 (12.0f));

    juce::Image image (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
    {
        juce::Graphics g (image);
        k.paint (g);
    }

    // The brightest pixel of each tick label's box.
    const auto brightest = [&] (double value)
    {
        // Repeats the knob's 270 degree sweep, measured from straight up. This works on the plain
        // ratio because the ticks start at 0 and end at 36.
        const auto a = juce::degreesToRadians (static_cast<float> (value / 36.0) * 270.0f - 135.0f);
        const auto c = spec.knobRect.toFloat().getCentre() - k.designBounds.getPosition().toFloat();
        // The y offset is subtracted because y grows downwards. For the tick at 12 this lands
        // about 61 px left of and 61 px above the knob's centre.
        const juce::Point<int> at (juce::roundToInt (c.x + std::sin (a) * 86.0f), juce::roundToInt (c.y - std::cos (a) * 86.0f));
        float best = 0.0f;
        for (int y = at.y - 6; y <= at.y + 6; ++y)
            for (int x = at.x - 8; x <= at.x + 8; ++x)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    // The margin of 0.1 keeps small differences between the label glyphs from passing as a
    // highlight.
    EXPECT_GT (brightest (12.0), brightest (0.0) + 0.1f);
    EXPECT_GT (brightest (12.0), brightest (36.0) + 0.1f);
}
} // namespace
