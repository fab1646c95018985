/*
 * Drives sliders with made-up mouse, wheel and key events and checks what reaches the parameter,
 * the host gestures and the undo history. MiniKnob joins a slider to a real parameter and to the
 * arbitration between controls, and Rig puts two of them under one host so that they can compete.
 * The counter sees each gesture begin and end, which shows whether a drag, a burst of keys or a
 * reset was closed properly. Undo checks flush the tree after a gesture, because values reach the
 * history only then.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/KnobFeel.h"
#include "ui/obj/KnobSlider.h"

namespace
{
using tesk::test::GestureCounter;
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::KnobSlider;

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// A knob reduced to its slider and its part in the arbitration, wired as the knob wires it.
struct MiniKnob : juce::Component, tesk::ui::InteractionGroup
{
    MiniKnob (TeskAudioProcessor& processor, const char* id) : parameter (*processor.parameters.getParameter (id))
    {
        // A drag of 200 px covers the whole range, and the expected values below rest on that: 20
        // px moves flt1Reso by 0.1.
        slider.setMouseDragSensitivity (200);
        addAndMakeVisible (slider);
        setBounds (0, 0, 100, 100);
        slider.setBounds (getLocalBounds());
        // The attachment gives the slider the parameter's range and value and turns each drag into
        // a host gesture. With the undo manager it also starts a new transaction at each gesture.
        attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider, &processor.undoManager);
        slider.feel = tesk::ui::obj::knobFeelFor (parameter);
        // Returns the outcome of the claim, so the slider can learn whether the drag may start;
        // beforeInteraction makes the same claim and drops the answer.
        slider.beforeDrag = [this] { return tesk::ui::claimInteraction (*this); };
        slider.beforeInteraction = [this] { tesk::ui::claimInteraction (*this); };
        slider.gate = [this] { return tesk::ui::interactionAllowed (*this); };
    }

    // Reached when another control's claim displaces this knob. Ending the drag also closes the
    // host gesture, so begin and end stay paired.
    void cancelInteraction() override { slider.endDrag(); }
    float value() const { return parameter.convertFrom0to1 (parameter.getValue()); }

    juce::RangedAudioParameter& parameter;
    KnobSlider slider;
    // Declared after the slider so that it is destroyed first, while the slider it listens to
    // still exists.
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

struct Rig
{
    Rig()
    {
        host.setBounds (0, 0, 400, 200);
        host.addAndMakeVisible (reso);
        host.addAndMakeVisible (gain);
        // Drops whatever the set-up recorded, so the tests count only their own transactions.
        processor.undoManager.clearUndoHistory();
    }

    // The tree records parameter values for undo when it flushes them.
    void flush() { processor.parameters.copyState(); }

    TeskAudioProcessor processor;
    GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    MiniKnob reso { processor, "flt1Reso" };
    MiniKnob gain { processor, "eqLowGain" };
};

TEST (KnobSlider, OneUndoTransactionPerDragAndPerBurst)
{
    Rig rig;
    const auto start = rig.reso.value();

    tesk::test::drag (rig.reso.slider, { 50, 50 }, { { 50, 45 }, { 50, 40 }, { 50, 30 } });
    // Flush before the next gesture opens a transaction; otherwise this drag's value would be
    // written into the later one and the two could not be undone apart.
    rig.flush();
    const auto afterFirst = rig.reso.value();
    EXPECT_NEAR (afterFirst, start + 0.1f, 1e-4f);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions().size(), 1);

    tesk::test::drag (rig.reso.slider, { 50, 50 }, { { 50, 60 }, { 50, 70 } });
    rig.flush();
    rig.reso.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    rig.reso.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // Key steps gather in the same open gesture as wheel steps, and this call closes it. Both
    // presses therefore count as one gesture, the third after two drags.
    rig.reso.slider.endWheelGesture();
    rig.flush();
    EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions().size(), 3);
    EXPECT_EQ (rig.counter.of (rig.reso.parameter).begins, 3);
    EXPECT_EQ (rig.counter.of (rig.reso.parameter).ends, 3);
    EXPECT_EQ (rig.counter.of (rig.reso.parameter).changesOutsideGesture, 0);

    rig.processor.undoManager.undo();
    rig.processor.undoManager.undo();
    EXPECT_NEAR (rig.reso.value(), afterFirst, 1e-4f) << "each undo takes back one whole drag or burst";
    rig.processor.undoManager.undo();
    EXPECT_NEAR (rig.reso.value(), start, 1e-4f);
}

TEST (KnobSlider, PressingOneKnobEndsTheOthersDragFirst)
{
    Rig rig;
    std::vector<juce::String> events;
    rig.counter.onGesture = [&] (int index, bool begin)
    {
        const auto* p = rig.processor.getParameters()[index];
        events.push_back ((begin ? "begin " : "end ") + dynamic_cast<const juce::AudioProcessorParameterWithID*> (p)->paramID);
    };

    // Sent as single events, because the first knob must still be held when the second one is
    // pressed.
    rig.gain.slider.mouseDown (mouseAt (rig.gain.slider, { 50, 50 }, leftButton()));
    rig.gain.slider.mouseDrag (mouseAt (rig.gain.slider, { 50, 40 }, leftButton(), 0, 1, juce::Point<float> { 50, 50 }));
    EXPECT_TRUE (rig.gain.slider.isDragging());
    rig.reso.slider.mouseDown (mouseAt (rig.reso.slider, { 50, 50 }, leftButton()));
    EXPECT_FALSE (rig.gain.slider.isDragging());
    EXPECT_TRUE (rig.reso.slider.isDragging()) << "the pressing knob is not cancelled";
    rig.reso.slider.mouseUp (mouseAt (rig.reso.slider, { 50, 50 }, {}));
    // The callback refers to events, which is destroyed before rig, so it is taken out as soon as
    // the recording is done.
    rig.counter.onGesture = {};

    const std::vector<juce::String> expected { "begin eqLowGain", "end eqLowGain", "begin flt1Reso", "end flt1Reso" };
    EXPECT_EQ (events, expected);

    // While another control holds an interaction, knobs refuse presses, wheel and keys.
    {
        // Holds the interaction until the inner block closes, which is why the same key press is
        // accepted after it.
        const tesk::ui::ScopedInteraction glassDrag (rig.gain);
        tesk::test::drag (rig.reso.slider, { 50, 50 }, { { 50, 10 } });
        rig.reso.slider.mouseWheelMove (mouseAt (rig.reso.slider, { 50, 50 }, {}, 90000), tesk::test::notch());
        EXPECT_FALSE (rig.reso.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    }
    // Still the one gesture from the first half: the refused drag, wheel step and key opened none.
    EXPECT_EQ (rig.counter.of (rig.reso.parameter).begins, 1);
    EXPECT_TRUE (rig.reso.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}

TEST (KnobSlider, GainKnobSnapsToItsDetentAndGridOnlyWhenCoarse)
{
    Rig rig;
    auto& s = rig.gain.slider;
    using D = juce::Slider::DragMode;
    EXPECT_EQ (s.snapValue (0.3, D::absoluteDrag), 0.0) << "the 0 dB detent";
    EXPECT_EQ (s.snapValue (3.1, D::absoluteDrag), 3.0) << "the whole-decibel grid";
    // The grid pulls in only nearby values and does not round the rest: 3.1 goes to 3, while 3.4
    // is too far from a whole decibel.
    EXPECT_EQ (s.snapValue (3.4, D::absoluteDrag), 3.4);
    EXPECT_EQ (s.snapValue (0.3, D::notDragging), 0.3);

    // 30 dB over 200 px: 2 px is 0.3 dB, held by the detent; with Shift 20 px is 0.3 dB, free.
    tesk::test::drag (s, { 50, 50 }, { { 50, 48 } });
    EXPECT_EQ (rig.gain.value(), 0.0f);
    // Starts from 0, where the detent held the last drag. Shift makes the movement ten times
    // finer: 20 / 200 * 30 dB is 3 dB, and a tenth of it is 0.3 dB.
    tesk::test::drag (s, { 50, 50 }, { { 50, 40 }, { 50, 30 } }, shift);
    EXPECT_NEAR (rig.gain.value(), 0.3f, 1e-3f);
    tesk::test::drag (s, { 50, 50 }, { { 50, 60 }, { 50, 70 } }, shift);
    EXPECT_NEAR (rig.gain.value(), 0.0f, 1e-3f) << "fine drags go both ways";
}

TEST (KnobSlider, OffRangeAndDetentList)
{
    Rig rig;
    auto& s = rig.reso.slider;
    using D = juce::Slider::DragMode;
    // Values inside this range go to its start, even outside a drag, where detents do nothing. Its
    // end is not part of it, so 0.05 stays as it is.
    s.offRange = juce::Range<double> (0.0, 0.05);
    EXPECT_EQ (s.snapValue (0.03, D::notDragging), 0.0) << "dragging or not";
    EXPECT_EQ (s.snapValue (0.03, D::absoluteDrag), 0.0);
    EXPECT_EQ (s.snapValue (0.05, D::absoluteDrag), 0.05);

    s.detents = { 0.25, 0.5 };
    // The reach on either side of a detent: 0.51 is 0.01 away from 0.5 and so is caught.
    s.detentDistance = 0.02;
    EXPECT_EQ (s.snapValue (0.51, D::absoluteDrag), 0.5);
    EXPECT_EQ (s.snapValue (0.51, D::notDragging), 0.51);

    // The drag mode passed to snapValue does not tell fine from coarse; the slider learns that
    // from Shift at the press, so a real press must come first.
    s.mouseDown (mouseAt (s, { 50, 50 }, leftButton (shift)));
    EXPECT_EQ (s.snapValue (0.51, D::absoluteDrag), 0.51) << "a fine drag passes over detents";
    s.mouseUp (mouseAt (s, { 50, 50 }, {}));
}

TEST (KnobSlider, ResetsByDoubleClickCtrlClickAndAltClickAsOneGestureEach)
{
    Rig rig;
    auto& s = rig.reso.slider;
    const auto reset = rig.reso.parameter.convertFrom0to1 (rig.reso.parameter.getDefaultValue());
    // Each entry stops short of the release, which the loop sends, so the three ways to reset go
    // through the same checks.
    const struct
    {
        const char* what;
        std::function<void()> click;
    } resets[] = {
        { "Ctrl-click", [&] { s.mouseDown (mouseAt (s, { 50, 50 }, leftButton (ctrl))); } },
        { "Alt-click", [&] { s.mouseDown (mouseAt (s, { 50, 50 }, leftButton (alt))); } },
        { "double-click",
          [&]
          {
              s.mouseDown (mouseAt (s, { 50, 50 }, leftButton(), 0, 2));
              s.mouseDoubleClick (mouseAt (s, { 50, 50 }, leftButton(), 0, 2));
          } },
    };

    for (const auto& r : resets)
    {
        // Moves the value off its default so that the reset has something to change. This write
        // lies outside a gesture, so the counts are taken after it.
        rig.reso.parameter.setValueNotifyingHost (0.9f);
        // A copy, since the counter's own numbers move on with the click and are compared with
        // these.
        const auto before = rig.counter.of (rig.reso.parameter);
        r.click();
        s.mouseUp (mouseAt (s, { 50, 50 }, {}));
        EXPECT_NEAR (rig.reso.value(), reset, 1e-6f) << r.what;
        const auto& after = rig.counter.of (rig.reso.parameter);
        EXPECT_EQ (after.begins, after.ends) << r.what;
        EXPECT_EQ (after.changesOutsideGesture, before.changesOutsideGesture) << r.what;
    }
}

TEST (KnobSlider, KeysHitTestRightClicksAndHiding)
{
    Rig rig;
    MiniKnob semitone (rig.processor, "osc1Semi");
    rig.host.addAndMakeVisible (semitone);
    auto& st = semitone.slider;
    EXPECT_TRUE (st.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (st.keyPressed (juce::KeyPress (juce::KeyPress::upKey, shift, 0)));
    EXPECT_EQ (semitone.value(), 2.0f) << "whole semitones with and without Shift";
    // A key that is not taken returns false, so JUCE can offer it to the parent components.
    EXPECT_FALSE (st.keyPressed (juce::KeyPress (juce::KeyPress::upKey, ctrl, 0)));
    EXPECT_FALSE (st.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    auto& s = rig.reso.slider;
    EXPECT_TRUE (s.hitTest (50, 50));
    EXPECT_TRUE (s.hitTest (50, 1));
    // The face is a circle in the 100 px square: (50, 1) is 49 px from the centre and hits, (3, 3)
    // is about 66 px away and misses.
    EXPECT_FALSE (s.hitTest (3, 3)) << "corners outside the round face let clicks through";

    const auto start = rig.reso.value();
    s.mouseDown (mouseAt (s, { 50, 50 }, tesk::test::rightButton()));
    s.mouseDrag (mouseAt (s, { 50, 10 }, tesk::test::rightButton(), 0, 1, juce::Point<float> { 50, 50 }));
    s.mouseUp (mouseAt (s, { 50, 10 }, {}));
    EXPECT_EQ (rig.reso.value(), start) << "a right press never drags";
    EXPECT_EQ (rig.counter.of (rig.reso.parameter).begins, 0);

    s.mouseDown (mouseAt (s, { 50, 50 }, leftButton()));
    s.mouseDrag (mouseAt (s, { 50, 30 }, leftButton(), 0, 1, juce::Point<float> { 50, 50 }));
    // No mouse-up comes before this, so the slider itself has to end the drag when it is hidden;
    // an open gesture would leave the host believing that the knob is still held.
    s.setVisible (false);
    EXPECT_FALSE (s.isDragging());
    EXPECT_EQ (rig.counter.open (rig.reso.parameter), 0) << "hiding the slider closes the host gesture";
    // A late drag event must not revive the drag: the 20 px made before hiding give start + 0.1,
    // and these 40 px would give start + 0.2.
    s.mouseDrag (mouseAt (s, { 50, 10 }, leftButton(), 0, 1, juce::Point<float> { 50, 50 }));
    EXPECT_NEAR (rig.reso.value(), start + 0.1f, 1e-4f) << "the drag ended where it was";
}
} // namespace
