/*
 * Checks a selector that shows one choice parameter as a row of words: which word a position
 * belongs to, how presses, drags, wheel and keys change the choice, and how the highlight follows.
 * Rig places the selector in a host at the area it worked out for itself, so mouse points are in
 * the selector's coordinates while the strip it is given is in the host's. Tests read the result
 * back from the parameter, and use the gesture counter to tell a refused or useless input from a
 * written one.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/SlideSelector.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::SlideSelector;

// Four words over a 240 px strip: 60 px each; the strip sits at (5, 4) inside the selector.
struct Rig
{
    Rig() : selector (processor.parameters, { "satType", { "Tape", "Tube", "Fold", "Crush" }, { 100, 200, 240, 30 }, "Type" })
    {
        host.setBounds (0, 0, 400, 300);
        host.addAndMakeVisible (selector);
        selector.setBounds (selector.area);
        processor.undoManager.clearUndoHistory();
    }

    juce::RangedAudioParameter& parameter() { return *processor.parameters.getParameter ("satType"); }
    // The parameter stores 0 to 1, so the value is converted back and rounded to a word's index.
    int value() { return juce::roundToInt (parameter().convertFrom0to1 (parameter().getValue())); }
    void set (int index) { parameter().setValueNotifyingHost (parameter().convertTo0to1 (static_cast<float> (index))); }
    const tesk::test::GestureCounter::Counts& gestures() { return counter.of (parameter()); }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    // Declared last so that it is destroyed before the host that shows it and the processor whose
    // parameter it follows.
    SlideSelector selector;
};

// The middle of a word in the selector's coordinates: word 1 is at 5 + 60 + 30 = 95, and 19 is
// half-way down the strip, 4 + 15.
juce::Point<float> word (int i)
{
    return { 5.0f + 60.0f * static_cast<float> (i) + 30.0f, 19.0f };
}

TEST (SlideSelector, GeometryCentresOnTheStrip)
{
    Rig rig;
    // The strip grown by 5 px at the sides and 4 px above and below: 100 - 5, 200 - 4, 240 + 10
    // and 30 + 8.
    EXPECT_EQ (rig.selector.area, juce::Rectangle<int> (95, 196, 250, 38));
    EXPECT_EQ (rig.selector.stripBounds(), juce::Rectangle<int> (5, 4, 240, 30));
    // The first boundary is at 5 + 60 = 65 and belongs to the word on its right. A position past
    // the strip is held to the last word.
    EXPECT_EQ (rig.selector.wordAt (64.0f), 0);
    EXPECT_EQ (rig.selector.wordAt (65.0f), 1);
    EXPECT_EQ (rig.selector.wordAt (900.0f), 3);

    // A strip on its own, without a label area: 38 px tall around it, 5 px wider on each side.
    SlideSelector::Spec spec;
    spec.paramId = "satType";
    spec.words = { "Tape", "Tube", "Fold", "Crush" };
    spec.stripRect = { 100, 200, 240, 30 };
    SlideSelector alone (rig.processor.parameters, spec);
    EXPECT_EQ (alone.area, juce::Rectangle<int> (95, 196, 250, 38));
}

TEST (SlideSelector, DraggingTheChosenWordSlidesWordByWord)
{
    Rig rig;
    rig.set (1);
    ASSERT_EQ (rig.selector.getSelected(), 1);
    const auto from = word (1);
    // Kept as a number, so that the later check counts only the gestures of this drag.
    const auto begins = rig.gestures().begins;

    rig.selector.mouseDown (mouseAt (rig.selector, from, leftButton()));
    rig.selector.mouseDrag (mouseAt (rig.selector, from + juce::Point<float> (23, 0), leftButton(), 0, 1, from));
    EXPECT_EQ (rig.value(), 1) << "23 px is less than a word";
    // The word changes by distance dragged, not by the word under the pointer: the press was at 95
    // and the next word begins at 125, yet 24 px is enough. At 50 px the pointer is at 145, still
    // over word 2, and the choice is already 3.
    rig.selector.mouseDrag (mouseAt (rig.selector, from + juce::Point<float> (24, 0), leftButton(), 0, 1, from));
    EXPECT_EQ (rig.value(), 2);
    rig.selector.mouseDrag (mouseAt (rig.selector, from + juce::Point<float> (50, 0), leftButton(), 0, 1, from));
    EXPECT_EQ (rig.value(), 3);
    EXPECT_EQ (rig.gestures().begins - begins, 2) << "one complete gesture per word passed";
    EXPECT_EQ (rig.gestures().begins, rig.gestures().ends);

    rig.selector.mouseDrag (mouseAt (rig.selector, from + juce::Point<float> (-300, 0), leftButton(), 0, 1, from));
    EXPECT_EQ (rig.value(), 0) << "stops at the first word";
    rig.selector.mouseUp (mouseAt (rig.selector, from, {}, 0, 1, from));
}

TEST (SlideSelector, PressingAnotherWordChoosesItAndDoesNotDrag)
{
    Rig rig;
    const auto from = word (2);
    // Word 2 is not the chosen one yet, so the press itself selects it. The 60 px that follow
    // would move a word that was already chosen, but here they change nothing.
    rig.selector.mouseDown (mouseAt (rig.selector, from, leftButton()));
    EXPECT_EQ (rig.value(), 2);
    rig.selector.mouseDrag (mouseAt (rig.selector, from + juce::Point<float> (60, 0), leftButton(), 0, 1, from));
    EXPECT_EQ (rig.value(), 2);
    rig.selector.mouseUp (mouseAt (rig.selector, from, {}, 0, 1, from));

    // Just above the strip on the chosen word: taken by the hit test, but it arms nothing.
    const juce::Point<float> above (word (2).x, 3.0f);
    // The strip begins at y = 4, so 3 is still accepted just above it, while 1 is too far out.
    EXPECT_TRUE (rig.selector.hitTest (static_cast<int> (above.x), 3));
    EXPECT_FALSE (rig.selector.hitTest (static_cast<int> (above.x), 1));
    const auto begins = rig.gestures().begins;
    rig.selector.mouseDown (mouseAt (rig.selector, above, leftButton()));
    rig.selector.mouseDrag (mouseAt (rig.selector, above + juce::Point<float> (60, 0), leftButton(), 0, 1, above));
    EXPECT_EQ (rig.value(), 2);
    EXPECT_EQ (rig.gestures().begins, begins);

    // A busy editor refuses presses and wheel steps; the arrow keys still work.
    rig.host.active = 1;
    rig.selector.mouseDown (mouseAt (rig.selector, word (0), leftButton()));
    rig.selector.mouseWheelMove (mouseAt (rig.selector, word (0), {}), tesk::test::notch (0.42f));
    EXPECT_EQ (rig.value(), 2);
    EXPECT_TRUE (rig.selector.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (rig.value(), 1);
}

TEST (SlideSelector, WheelAndKeysStepOneWordAndStopAtTheEnds)
{
    Rig rig;
    rig.selector.mouseWheelMove (mouseAt (rig.selector, word (0), {}, 1000), tesk::test::notch (5.0f));
    EXPECT_EQ (rig.value(), 1) << "one word per event however large";
    rig.selector.mouseWheelMove (mouseAt (rig.selector, word (0), {}, 2000), tesk::test::notch (-0.42f));
    EXPECT_EQ (rig.value(), 0);

    // Taken although the choice cannot go lower, so the key does not travel on to a parent
    // component.
    EXPECT_TRUE (rig.selector.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (rig.value(), 0);
    rig.set (3);
    const auto begins = rig.gestures().begins;
    EXPECT_TRUE (rig.selector.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "consumed at the end";
    EXPECT_EQ (rig.gestures().begins, begins) << "and nothing written";
    EXPECT_FALSE (rig.selector.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST (SlideSelector, HighlightCatchesUpWithinAboutTwoHundredMilliseconds)
{
    Rig rig;
    rig.set (1);
    int moving = 0;
    // tick returns true while the highlight is still on its way, and the limit of 100 ends the
    // loop if it never settles. Thirteen steps of 16.67 ms make about 217 ms.
    while (rig.selector.tick (16.67f) && moving < 100)
        ++moving;
    EXPECT_EQ (moving, 13);
    // The highlight is measured in words, so 1.0 lies exactly on the second one.
    EXPECT_FLOAT_EQ (rig.selector.getHighlight(), 1.0f);

    rig.set (3);
    // Jumps to the target without easing, so the next tick finds nothing left to move and returns
    // false.
    rig.selector.finish();
    EXPECT_FLOAT_EQ (rig.selector.getHighlight(), 3.0f);
    EXPECT_FALSE (rig.selector.tick (16.67f));
}
} // namespace
