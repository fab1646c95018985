/*
 * Sends synthetic drags, wheel notches, key presses and clicks to a FeelSlider, then checks the
 * parameter value, the host gestures and the popup menu that result. Most cases build a Rig, where
 * the slider writes through an attachment to a processor parameter while a GestureCounter on the
 * same processor records begins, ends and changes. Wheel and key steps share a burst that stays
 * open until a pause, a press, endWheelGesture() or destruction ends it, so the cases that count
 * gestures must let real time pass or close the burst themselves. The controller learning cases
 * instead place components below a Learner that records the ids it receives.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/ControllerContext.h"
#include "pavra3/ui/FeelSlider.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"

namespace
{
using pavra3::ui::FeelSlider;
using tesk::test::GestureCounter;
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::test::runFor;

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

// A feel slider bound to a real parameter the way a knob binds it.
struct Rig
{
    // The attachment gives the slider the parameter's range and value. With a sensitivity of 200,
    // dragging 200 px covers the whole range, which the drag cases rely on for their pixel
    // arithmetic.
    explicit Rig (const char* id = "macro1")
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setMouseDragSensitivity (200);
        slider.setBounds (0, 0, 100, 100);
        attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider, &processor.undoManager);
        // The parameter stores its default normalised to 0..1, while the slider's feel works in
        // the parameter's own units, hence the conversion.
        slider.feel.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        param = id;
    }

    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }
    // Returns a reference to live counts. A case that needs a baseline has to copy them first.
    const GestureCounter::Counts& counts() { return counter.of (parameter); }

    // The order of these members matters. The counter and the parameter reference need the
    // processor to exist, and the attachment, declared after the slider, is destroyed before the
    // slider and the parameter it connects.
    TeskAudioProcessor processor;
    GestureCounter counter { processor };
    juce::RangedAudioParameter& parameter = *processor.parameters.getParameter ("macro1");
    FeelSlider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    juce::String param;
};

// The event times passed in t are simulated, but the idle time that closes a burst is real, so
// each notch is followed by a real 50 ms wait.
TEST (FeelSlider, AWheelBurstIsOneHostGestureAndAPauseStartsAnother)
{
    Rig rig;
    juce::int64 t = 50000;
    juce::uint32 lastStep = 0;
    for (int i = 0; i < 5; ++i)
    {
        // Read before the step, so that the millisecond the step itself stamps is never earlier.
        lastStep = juce::Time::getMillisecondCounter();
        rig.slider.mouseWheelMove (mouseAt (rig.slider, { 50, 50 }, {}, t += 50), tesk::test::notch());
        runFor (50);
    }
    // Repeats the time of the fifth notch, which marks it as the same event delivered again. A
    // sixth step would give 0.30 instead of 0.25.
    rig.slider.mouseWheelMove (mouseAt (rig.slider, { 50, 50 }, {}, t), tesk::test::notch());
    EXPECT_NEAR (rig.value(), 0.25f, 1e-6f) << "five notches of 0.05; the event seen twice moved once";
    EXPECT_EQ (rig.counts().begins, 1);
    EXPECT_TRUE (rig.slider.isBurstOpen());

    runFor (600);
    ASSERT_EQ (rig.counts().ends, 1);
    // Since lastStep was read just before the step, the measured time can be slightly too long but
    // never too short, so the lower bound of 400 ms holds.
    const auto after = (int) (rig.counts().endTimes.front() - lastStep);
    RecordProperty ("gestureEndAfterLastStepMs", after);
    EXPECT_GE (after, 400);
    // 400 ms of idle time plus at most one 60 ms timer period gives 460; the other 40 ms allow for
    // a late timer.
    EXPECT_LE (after, 460 + 40) << after;

    rig.slider.mouseWheelMove (mouseAt (rig.slider, { 50, 50 }, {}, t += 600), tesk::test::notch());
    EXPECT_EQ (rig.counts().begins, 2) << "a notch after the pause opens a new gesture";
    EXPECT_EQ (rig.counts().changesOutsideGesture, 0);
    // Closes the second burst at once rather than waiting for the idle time.
    rig.slider.endWheelGesture();
    EXPECT_EQ (rig.counts().ends, 2);
}

// A coarse key step is 0.05 and a fine one 0.01. From 0.06 a coarse step down lands on the grid
// point 0.05, not on 0.01, so fine offsets disappear at the next coarse step.
TEST (FeelSlider, ArrowKeysStepShiftIsFineOtherModifiersAreLeftAlone)
{
    Rig rig;
    EXPECT_TRUE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (rig.value(), 0.05f, 1e-6f);
    EXPECT_TRUE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, shift, 0)));
    EXPECT_NEAR (rig.value(), 0.06f, 1e-6f);
    EXPECT_TRUE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_NEAR (rig.value(), 0.05f, 1e-6f) << "back to the coarse grid point below";
    // Returning false tells JUCE the key was not used, so a shortcut with Ctrl or Alt can still
    // reach other components.
    EXPECT_FALSE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, ctrl, 0)));
    EXPECT_FALSE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_NEAR (rig.value(), 0.05f, 1e-6f);
    EXPECT_EQ (rig.counts().begins, 1) << "the keys made one burst";
}

TEST (FeelSlider, FineDragIsATenthAsFastAndDoesNotSnap)
{
    Rig rig;
    rig.slider.feel.snapInterval = 0.1;
    rig.slider.feel.snapTolerance = 0.03;

    tesk::test::drag (rig.slider, { 50, 50 }, { { 50, 40 }, { 50, 30 } });
    EXPECT_NEAR (rig.value(), 0.1f, 1e-4f) << "20 px of a 200 px travel";

    // Starts from 0.1 and moves 24 px, or 0.12, to a raw 0.22. That is within the tolerance of
    // 0.03 around 0.2, so it snaps.
    tesk::test::drag (rig.slider, { 50, 50 }, { { 50, 40 }, { 50, 26 } });
    EXPECT_NEAR (rig.value(), 0.2f, 1e-4f) << "0.22 snaps to the grid point 0.2";

    // 20 px would be 0.1 at full speed and is 0.01 here. The result 0.21 is also within 0.03 of
    // 0.2, so it would fall back to 0.2 if fine drags snapped.
    tesk::test::drag (rig.slider, { 50, 50 }, { { 50, 40 }, { 50, 30 } }, shift);
    EXPECT_NEAR (rig.value(), 0.21f, 1e-4f) << "a tenth of the movement, and no snapping";

    EXPECT_EQ (rig.counts().begins, 3);
    EXPECT_EQ (rig.counts().ends, 3);
}

TEST (FeelSlider, TheResetModifierAloneResetsInOneGesture)
{
    Rig rig ("macro1");
    rig.slider.setDoubleClickReturnValue (true, 0.0);
    rig.parameter.setValueNotifyingHost (0.5f);
    // A copy, so that the gestures below are counted relative to it. The change made just above
    // lies outside a gesture and is accounted for in the last check.
    const auto before = rig.counts();

    rig.slider.mouseDown (mouseAt (rig.slider, { 50, 50 }, leftButton (ctrl | shift)));
    rig.slider.mouseUp (mouseAt (rig.slider, { 50, 50 }, {}));
    EXPECT_EQ (rig.value(), 0.5f) << "Ctrl+Shift is not the reset click";

    rig.slider.mouseDown (mouseAt (rig.slider, { 50, 50 }, leftButton (ctrl)));
    rig.slider.mouseUp (mouseAt (rig.slider, { 50, 50 }, {}));
    EXPECT_EQ (rig.value(), 0.0f);
    // One gesture for each of the two clicks: the Ctrl+Shift press opens and closes one too,
    // although it leaves the value at 0.5.
    EXPECT_EQ (rig.counts().begins - before.begins, 2);
    EXPECT_EQ (rig.counts().ends - before.ends, 2);
    EXPECT_EQ (rig.counts().changesOutsideGesture, 1) << "only the test's own setValueNotifyingHost";
}

// Calls snapValue() directly, so 3.1 and 3.4 can be tried although the parameter's range is far
// smaller. With a grid of 1.0, 0.3 falls inside the detent of 0.35 and goes to 0, 3.1 is near
// enough to go to 3, and 3.4 is too far from a grid point to move.
TEST (FeelSlider, SnapsToTheDetentAndGridOnlyWhileDraggingCoarsely)
{
    Rig rig;
    rig.slider.feel.snapInterval = 1.0;
    rig.slider.feel.detentWidth = 0.35;
    using D = juce::Slider::DragMode;
    EXPECT_EQ (rig.slider.snapValue (0.3, D::absoluteDrag), 0.0);
    EXPECT_EQ (rig.slider.snapValue (3.1, D::absoluteDrag), 3.0);
    EXPECT_EQ (rig.slider.snapValue (3.4, D::absoluteDrag), 3.4);
    // The same 0.3 is kept when no drag is in progress, so values that arrive by other routes are
    // not pulled to the grid.
    EXPECT_EQ (rig.slider.snapValue (0.3, D::notDragging), 0.3);

    rig.slider.feel.snapInterval = 0.0;
    EXPECT_EQ (rig.slider.snapValue (0.3, D::absoluteDrag), 0.3) << "no grid, no detent either";
}

// beforeInteraction runs before the gate is asked: with the gate shut the drag, the notch and the
// key each count as prepared, yet none opens a gesture or changes the value.
TEST (FeelSlider, GatesVetoAndPrepareEveryInteraction)
{
    Rig rig;
    int prepared = 0;
    bool open = false;
    rig.slider.beforeInteraction = [&] { ++prepared; };
    rig.slider.interactionGate = [&] { return open; };

    tesk::test::drag (rig.slider, { 50, 50 }, { { 50, 20 } });
    rig.slider.mouseWheelMove (mouseAt (rig.slider, { 50, 50 }, {}, 70000), tesk::test::notch());
    rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (rig.value(), 0.0f);
    EXPECT_EQ (rig.counts().begins, 0);
    EXPECT_EQ (prepared, 3);

    open = true;
    rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // Two key steps of 0.05 share one burst, so the hook runs once more and the value reaches 0.1.
    EXPECT_EQ (prepared, 4) << "once per burst, not per step";
    EXPECT_NEAR (rig.value(), 0.1f, 1e-6f);

    rig.slider.setEnabled (false);
    // Ends the open burst so that the next key would have to start a new one, which a disabled
    // slider refuses.
    rig.slider.endWheelGesture();
    EXPECT_FALSE (rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (rig.value(), 0.1f, 1e-6f) << "a disabled slider takes no keys";
}

// A burst left open would overlap the gesture that the press itself begins, so the press has to
// close it first.
TEST (FeelSlider, AnyPressEndsTheBurstFirst)
{
    Rig rig;
    rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (rig.slider.isBurstOpen());
    rig.slider.mouseDown (mouseAt (rig.slider, { 50, 50 }, tesk::test::rightButton()));
    EXPECT_FALSE (rig.slider.isBurstOpen());
    EXPECT_EQ (rig.counts().ends, 1) << "the burst's gesture closed before the press is handled";
    rig.slider.mouseUp (mouseAt (rig.slider, { 50, 50 }, {}));

    rig.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    rig.slider.mouseDown (mouseAt (rig.slider, { 50, 50 }, leftButton()));
    // The three ends are the first burst, the right press's own gesture closed by its release, and
    // the second burst. The left press is still open here and ends with the release below.
    EXPECT_EQ (rig.counts().ends, 3) << "a left press too";
    rig.slider.mouseUp (mouseAt (rig.slider, { 50, 50 }, {}));
    EXPECT_EQ (rig.counts().begins, rig.counts().ends);
}

// Plays the part of an editor: a parent component that is also the context receiving learn
// requests. Repeated ids are kept, so the size of the list tells how many requests arrived.
struct Learner : juce::Component, pavra3::ui::ControllerContext
{
    void learnController (const juce::String& id) override { learned.add (id); }
    juce::StringArray learned;
};

// Runs the action of the top-level item with this text without showing the menu. When nothing
// matches it silently does nothing, so callers have to check the effect.
void chooseItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
            it.getItem().action();
}

// The control sits two levels below the Learner, so the context has to be found through the chain
// of parents, not just the direct one.
TEST (FeelSlider, LearnControllerNeedsTheParameterPropertyAndAContext)
{
    Learner editor;
    juce::Component panel;
    editor.addAndMakeVisible (panel);
    auto control = std::make_unique<juce::Component>();
    panel.addAndMakeVisible (*control);

    juce::PopupMenu withoutId;
    EXPECT_FALSE (pavra3::ui::addControllerLearnItem (withoutId, *control));
    EXPECT_EQ (withoutId.getNumItems(), 0);

    control->getProperties().set (pavra3::ui::kControllerParameterProperty, "flt1Cutoff");
    juce::PopupMenu menu;
    EXPECT_TRUE (pavra3::ui::addControllerLearnItem (menu, *control));
    chooseItem (menu, "Learn controller");
    EXPECT_EQ (editor.learned, juce::StringArray ("flt1Cutoff"));

    // The menu outlives its control here, as an open popup can. Its action must notice that the
    // control is gone instead of using a dangling reference.
    control.reset();
    chooseItem (menu, "Learn controller");
    EXPECT_EQ (editor.learned.size(), 1) << "the control is gone: nothing is learned";

    // Has the property but no parent, so there is no context to send the id to and no item is
    // added.
    juce::Component orphan;
    orphan.getProperties().set (pavra3::ui::kControllerParameterProperty, "flt1Cutoff");
    juce::PopupMenu noContext;
    EXPECT_FALSE (pavra3::ui::addControllerLearnItem (noContext, orphan));
}

// Lists the texts in menu order, so that comparing the whole list also catches an extra or
// misplaced item.
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);
    return items;
}

TEST (FeelSlider, ThePopupOffersResetOnlyBesideLearnAndWithinTheRange)
{
    Rig rig;
    Learner editor;
    editor.addAndMakeVisible (rig.slider);
    EXPECT_FALSE (rig.slider.learnMenu().has_value()) << "no parameter property: JUCE's own right click";

    rig.slider.getProperties().set (pavra3::ui::kControllerParameterProperty, "macro1");
    rig.slider.setDoubleClickReturnValue (true, 0.0);
    auto menu = rig.slider.learnMenu();
    ASSERT_TRUE (menu.has_value());
    EXPECT_EQ (itemsOf (*menu), juce::StringArray ("Learn controller", "Reset to default"));

    rig.parameter.setValueNotifyingHost (0.7f);
    // The value was raised to 0.7 outside a gesture, so the single begin and end counted below
    // belong to the reset alone.
    chooseItem (*menu, "Reset to default");
    EXPECT_EQ (rig.value(), 0.0f);
    EXPECT_EQ (rig.counts().begins, 1);
    EXPECT_EQ (rig.counts().ends, 1);

    // A reset value of 5.0 cannot be reached in the slider's range, so the item is left out.
    // learnMenu() builds a new menu on each call and picks up the change.
    rig.slider.setDoubleClickReturnValue (true, 5.0);
    EXPECT_EQ (itemsOf (*rig.slider.learnMenu()), juce::StringArray ("Learn controller")) << "outside the range";
    rig.slider.setDoubleClickReturnValue (true, 0.0);
    rig.slider.feel.resetEnabled = false;
    EXPECT_EQ (itemsOf (*rig.slider.learnMenu()), juce::StringArray ("Learn controller"));

    chooseItem (*rig.slider.learnMenu(), "Learn controller");
    EXPECT_EQ (editor.learned, juce::StringArray ("macro1"));
    // The editor is destroyed before the rig, so the slider is detached while both still exist.
    editor.removeChildComponent (&rig.slider);
}

// The argument says whether the host is Pro Tools, where Ctrl means fine and Alt means reset. Both
// sets can thus be checked in one process, while feelModifiers() answers for the host actually
// running.
TEST (FeelSlider, ModifiersFollowTheHost)
{
    const auto elsewhere = pavra3::ui::feelModifiersFor (false);
    EXPECT_EQ (elsewhere.fine, shift);
    EXPECT_EQ (elsewhere.reset, ctrl);
    const auto proTools = pavra3::ui::feelModifiersFor (true);
    EXPECT_EQ (proTools.fine, ctrl);
    EXPECT_EQ (proTools.reset, juce::ModifierKeys::altModifier);
    EXPECT_EQ (pavra3::ui::modifierName (pavra3::ui::feelModifiers().reset), "Ctrl") << "the test runner is no Pro Tools";
    EXPECT_EQ (pavra3::ui::modifierName (proTools.reset), "Alt");
}

// Uses a bare slider with a listener and no attachment. The listener is declared first so that it
// outlives the slider, whose destructor still has to report the end of the drag.
TEST (FeelSlider, DestroyingItMidBurstEndsTheDragNotification)
{
    struct Ends : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override {}
        void sliderDragStarted (juce::Slider*) override { ++started; }
        void sliderDragEnded (juce::Slider*) override { ++ended; }
        int started = 0, ended = 0;
    } ends;

    auto slider = std::make_unique<FeelSlider>();
    slider->setRange (0.0, 1.0);
    slider->addListener (&ends);
    slider->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    slider->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (ends.started, 1);
    slider.reset();
    EXPECT_EQ (ends.ended, 1);
}
} // namespace
