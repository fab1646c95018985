/*
 * Drives a PointerGesture against real processor parameters and counts the begins, ends and value
 * changes that come out. The tests look at one rule from three sides: a begin is matched by one
 * end, and values land between the two. The first runs a plain drag; the others let a listener
 * call back into the gesture, or destroy it, while a step is still on the stack.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "ui/glass/PointerGesture.h"

namespace
{
using tesk::test::GestureCounter;
using tesk::ui::PointerGesture;

struct Rig
{
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    TeskAudioProcessor processor;
    // Declared after the processor because members are initialised in declaration order and the
    // counter is built from it.
    GestureCounter counter { processor };
};

TEST (PointerGesture, ADragIsOneGesturePerParameter)
{
    Rig rig;
    auto& cutoff = rig.parameter ("flt1Cutoff");
    auto& reso = rig.parameter ("flt1Reso");
    PointerGesture gesture;

    gesture.step (cutoff, 1000.0f);
    gesture.step (cutoff, 2000.0f);
    // The NaN step is dropped inside the open gesture: three steps give two changes, and the value
    // stays at 2000.
    gesture.step (cutoff, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (rig.counter.of (cutoff).begins, 1);
    EXPECT_EQ (rig.counter.of (cutoff).changes, 2);
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 2000.0f, 1.0f);

    // Another parameter closes the first gesture before its own opens.
    gesture.step (reso, 0.5f);
    EXPECT_EQ (rig.counter.open (cutoff), 0);
    EXPECT_EQ (rig.counter.open (reso), 1);
    gesture.end();
    // The second end finds nothing open, so ends stays at 1.
    gesture.end();
    EXPECT_EQ (rig.counter.of (reso).ends, 1);
    EXPECT_EQ (rig.counter.of (cutoff).changesOutsideGesture + rig.counter.of (reso).changesOutsideGesture, 0);
}

TEST (PointerGesture, AHostCallingBackNeverOpensTwiceOrClosesTwice)
{
    Rig rig;
    auto& cutoff = rig.parameter ("flt1Cutoff");
    PointerGesture gesture;

    // A host that answers the begin with a close, and a value change with another step.
    rig.counter.onGesture = [&] (int, bool begin) { if (begin) gesture.end(); };
    gesture.step (cutoff, 500.0f);
    EXPECT_EQ (rig.counter.of (cutoff).begins, 1);
    EXPECT_EQ (rig.counter.of (cutoff).ends, 1);
    EXPECT_EQ (rig.counter.of (cutoff).changes, 0) << "a gesture closed during its begin carries no value";

    rig.counter.onGesture = nullptr;
    // The nested step to 9000 is ignored because a set is in progress, so one change is counted
    // and 700 remains.
    rig.counter.onChange = [&] (int) { gesture.step (cutoff, 9000.0f); gesture.end(); };
    gesture.step (cutoff, 700.0f);
    EXPECT_EQ (rig.counter.of (cutoff).begins, 2);
    EXPECT_EQ (rig.counter.of (cutoff).ends, 2) << "the close asked for inside the set happens once it returns";
    EXPECT_EQ (rig.counter.of (cutoff).changes, 1);
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 700.0f, 1.0f);
}

TEST (PointerGesture, AnOwnerDestroyedByTheHostStillClosesItsGesture)
{
    Rig rig;
    auto& cutoff = rig.parameter ("flt1Cutoff");
    auto gesture = std::make_unique<PointerGesture>();

    // This destroys the gesture inside its own step, so step must not touch its members once the
    // begin callback returns.
    rig.counter.onGesture = [&] (int, bool begin) { if (begin) gesture.reset(); };
    gesture->step (cutoff, 500.0f);
    EXPECT_EQ (gesture, nullptr);
    EXPECT_EQ (rig.counter.of (cutoff).begins, 1);
    EXPECT_EQ (rig.counter.of (cutoff).ends, 1);
    EXPECT_EQ (rig.counter.of (cutoff).changes, 0);

    // Destroyed with a gesture open: the gesture ends.
    rig.counter.onGesture = nullptr;
    gesture = std::make_unique<PointerGesture>();
    gesture->step (cutoff, 800.0f);
    gesture.reset();
    EXPECT_EQ (rig.counter.open (cutoff), 0);
}
} // namespace
