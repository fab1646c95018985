/*
 * Checks a dial that picks one word of a choice parameter: first how its rows are laid out, then
 * how presses, the wheel and arrow keys change the value. The layout tests read the completed spec
 * back from the dial, and the input test finds its click points from the same rectangles. Values
 * are read from a real processor, while a counter shows how many gestures each input opened and
 * closed.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/IndexDial.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::IndexDial;

// An empty list rectangle makes the dial lay out its own column beside itself, which the first
// layout test relies on.
IndexDial::Spec typeSpec (juce::Rectangle<int> list = { 888, 162, 128, 120 })
{
    IndexDial::Spec s;
    s.paramId = "drvType";
    s.label = "Type";
    s.tooltip = "Type\nClick a word, or turn the dial.";
    s.dialRect = { 884, 204, 56, 56 };
    s.labelRect = { 892, 142, 124, 16 };
    s.listRect = list;
    return s;
}

struct Rig
{
    explicit Rig (IndexDial::Spec spec = typeSpec()) : dial (processor.parameters, std::move (spec))
    {
        host.setBounds (0, 0, 1200, 400);
        host.addAndMakeVisible (dial);
        dial.setBounds (dial.area);
        processor.undoManager.clearUndoHistory();
    }
    juce::RangedAudioParameter& parameter() { return *processor.parameters.getParameter ("drvType"); }
    // The parameter stores 0..1, so it is converted back to its range and rounded to get the index
    // of the word.
    int value() { return juce::roundToInt (parameter().convertFrom0to1 (parameter().getValue())); }
    juce::Point<float> row (int i) const
    {
        const auto r = dial.getSpec().wordRects[static_cast<size_t> (i)];
        // Word rectangles are in design coordinates, so the dial's origin is subtracted to get a
        // point inside the component.
        return (r.getCentre() - dial.area.getPosition()).toFloat();
    }
    void press (int i) { dial.mouseDown (mouseAt (dial, row (i), leftButton())); }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    IndexDial dial;
};

TEST (IndexDial, RowsDivideTheListOrAColumnBesideTheDial)
{
    Rig beside (typeSpec ({}));
    // The column starts 12 px right of the dial (940 + 12 = 952). Six rows of 22 px make 132,
    // centred on the dial's middle at 232, so the top is 232 - 66 = 166.
    EXPECT_EQ (beside.dial.getSpec().listRect, juce::Rectangle<int> (952, 166, 108, 132));
    EXPECT_EQ (beside.dial.getSpec().wordRects[5], juce::Rectangle<int> (952, 276, 108, 22));
    EXPECT_EQ (beside.dial.getWords().size(), 6);
    // The column grown by 4 px on each side, joined with the label.
    EXPECT_EQ (beside.dial.area, juce::Rectangle<int> (948, 162, 116, 140).getUnion ({ 892, 142, 124, 16 }));

    auto six = typeSpec ({ 0, 0, 100, 120 });
    six.paramId = "drvType";
    Rig list (six);
    // Six words over 120 px.
    EXPECT_EQ (list.dial.getSpec().wordRects[1].getY(), 20);

    // Not a choice parameter: one empty row.
    auto notChoice = typeSpec();
    // The dial must still be usable with a parameter that offers no words, with its selection at
    // 0.
    notChoice.paramId = "drvMix";
    TeskAudioProcessor processor;
    IndexDial one (processor.parameters, notChoice);
    EXPECT_EQ (one.getSpec().wordRects.size(), 1u);
    EXPECT_EQ (one.getSelected(), 0);
}

TEST (IndexDial, PressesWheelAndArrowsChooseOneWordAsOneGesture)
{
    Rig rig;
    rig.press (0);
    EXPECT_EQ (rig.counter.of (rig.parameter()).begins, 0) << "the chosen word writes nothing";
    rig.press (3);
    EXPECT_EQ (rig.value(), 3);
    EXPECT_EQ (rig.counter.of (rig.parameter()).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.parameter()).ends, 1);

    // The pointer is over word 0, yet the value goes from 3 to 4: the wheel steps from the current
    // word and ignores the one below it.
    rig.dial.mouseWheelMove (mouseAt (rig.dial, rig.row (0), {}, 1000), tesk::test::notch (5.0f));
    EXPECT_EQ (rig.value(), 4) << "one word per event however large";
    EXPECT_TRUE (rig.dial.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Up raises the index here, and 5 is the last of the six words, so the next press has nowhere
    // to go.
    EXPECT_EQ (rig.value(), 5);
    const auto gestures = rig.counter.of (rig.parameter()).begins;
    EXPECT_TRUE (rig.dial.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "consumed at the end";
    // A key at the end is taken but opens no gesture, so the host sees no empty edit.
    EXPECT_EQ (rig.counter.of (rig.parameter()).begins, gestures);
    EXPECT_TRUE (rig.dial.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (rig.value(), 4);
    EXPECT_FALSE (rig.dial.keyPressed (juce::KeyPress ('q')));

    EXPECT_FALSE (rig.dial.hitTest (2, 2)) << "the margin and label take no clicks";
    rig.dial.setActive (false);
    EXPECT_FLOAT_EQ (rig.dial.getAlpha(), 0.6f);
}
} // namespace
