/*
 * Drives a GestureCoalescer without any slider and checks that steps close together reach the host
 * as one gesture. The step that opens a burst first runs the callback, then begins the gesture and
 * writes the value. The gesture ends after the idle time, on flush(), when another parameter is
 * bound or with the object's destruction. A GestureCounter records the outcome, and its hooks let
 * the last case call back into the coalescer in the middle of a step.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/GestureCoalescer.h"
#include "pavra3/ui/WheelAccumulator.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"

namespace
{
using pavra3::ui::GestureCoalescer;
using pavra3::ui::StepSpec;
using tesk::test::GestureCounter;
using tesk::test::runFor;

struct Rig
{
    TeskAudioProcessor processor;
    GestureCounter counter { processor };
    juce::RangedAudioParameter& macro = *processor.parameters.getParameter ("macro1");
    juce::RangedAudioParameter& cutoff = *processor.parameters.getParameter ("flt1Cutoff");
    // A coarse step is 0.01 of the normalised range and a fine one 0.001, so twenty notches bring
    // the macro from 0 to 0.2.
    const StepSpec travel { StepSpec::kNormalisedGrid, 0.01, 0.001, 0.0 };
};

TEST (GestureCoalescer, TwentyWheelStepsAreOneGestureEndingAfterTheIdleTime)
{
    Rig rig;
    GestureCoalescer coalescer;
    coalescer.setParameter (&rig.macro);
    int bursts = 0;
    coalescer.setCallback ([&] { ++bursts; });

    pavra3::ui::WheelAccumulator wheel;
    juce::int64 eventTime = 10000;
    juce::uint32 lastStep = 0;
    for (int i = 0; i < 20; ++i)
    {
        // Read before the step, so that the millisecond the step itself stamps is never earlier.
        lastStep = juce::Time::getMillisecondCounter();
        // The accumulator turns each notch into whole steps. The event time advances by 100 ms
        // along with the real wait, so no notch looks like a repeat of the last.
        coalescer.step (wheel.steps (tesk::test::notch(), eventTime), rig.travel, false);
        eventTime += 100;
        runFor (100);
    }

    EXPECT_EQ (rig.counter.of (rig.macro).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.macro).ends, 0) << "100 ms apart keeps the gesture open";
    EXPECT_EQ (rig.counter.of (rig.macro).changes, 20);
    EXPECT_EQ (rig.counter.of (rig.macro).changesOutsideGesture, 0);
    EXPECT_NEAR (rig.macro.convertFrom0to1 (rig.macro.getValue()), 0.2f, 1e-6f);

    // Longer than the idle time plus a timer period, so the gesture has closed by itself.
    runFor (700);
    const auto& counts = rig.counter.of (rig.macro);
    ASSERT_EQ (counts.ends, 1);
    const auto after = (int) (counts.endTimes.front() - lastStep);
    RecordProperty ("gestureEndAfterLastStepMs", after);
    EXPECT_GE (after, 400);
    // The timer looks every 60 ms; a loaded machine may deliver it a little late.
    EXPECT_LE (after, 460 + 40) << "the gesture ended " << after << " ms after the last step";
    EXPECT_EQ (bursts, 1);
}

TEST (GestureCoalescer, StepModesClampToTheRange)
{
    Rig rig;
    GestureCoalescer coalescer;
    coalescer.setParameter (&rig.cutoff);

    rig.cutoff.setValueNotifyingHost (rig.cutoff.convertTo0to1 (440.0f));
    // On the ratio grid a step multiplies the value, counted from the reference of 440. Twelve
    // semitones double it to 880, and one fine step down, a tenth of a semitone, gives about
    // 874.9.
    const StepSpec semitones { StepSpec::kRatioGrid, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0 };
    coalescer.step (12, semitones, false);
    EXPECT_NEAR (rig.cutoff.convertFrom0to1 (rig.cutoff.getValue()), 880.0f, 0.5f);
    coalescer.step (-1, semitones, true);
    EXPECT_NEAR (rig.cutoff.convertFrom0to1 (rig.cutoff.getValue()), 880.0f / std::pow (2.0f, 1.0f / 120.0f), 0.5f);
    // 400 semitones are more than 33 octaves, so the result must be exactly the top of the range.
    coalescer.step (400, semitones, false);
    EXPECT_EQ (rig.cutoff.convertFrom0to1 (rig.cutoff.getValue()), 20000.0f);

    coalescer.setParameter (&rig.macro);
    EXPECT_EQ (rig.counter.open (rig.cutoff), 0) << "binding another parameter ends the gesture";
    coalescer.step (-3, rig.travel, false);
    EXPECT_EQ (rig.macro.getValue(), 0.0f) << "already at the bottom";
    coalescer.step (1, { StepSpec::kNormalisedGrid, 0.0, 0.0, 0.0 }, false);
    EXPECT_EQ (rig.macro.getValue(), 0.0f) << "a zero step does nothing";
    // Closes whatever the steps above may have opened, even though they left the value at 0.
    coalescer.flush();
    EXPECT_EQ (rig.counter.open (rig.macro), 0);
}

TEST (GestureCoalescer, FlushTouchAndDestructionEndTheGestureAtOnce)
{
    Rig rig;
    {
        GestureCoalescer coalescer;
        coalescer.setParameter (&rig.macro);
        coalescer.step (1, rig.travel, false);
        coalescer.flush();
        EXPECT_EQ (rig.counter.of (rig.macro).ends, 1);

        coalescer.step (1, rig.travel, false);
        // Six touches 100 ms apart last 600 ms, longer than the idle time of 400 ms, so the
        // gesture would have ended without them.
        for (int i = 0; i < 6; ++i)
        {
            runFor (100);
            coalescer.touch(); // slow smooth scrolling without a whole step
        }
        EXPECT_EQ (rig.counter.of (rig.macro).ends, 1) << "touches keep the burst open";
        EXPECT_TRUE (coalescer.isGestureOpen());
    }
    EXPECT_EQ (rig.counter.of (rig.macro).begins, 2);
    EXPECT_EQ (rig.counter.of (rig.macro).ends, 2) << "destroying the coalescer ends its gesture";
}

TEST (GestureCoalescer, CallbacksThatEndOrDestroyItMidStepAreSafe)
{
    Rig rig;

    // A hook that destroys the control: no gesture opens, nothing is written.
    auto doomed = std::make_unique<GestureCoalescer>();
    doomed->setParameter (&rig.macro);
    // The callback deletes the object whose step() is still running, so step() must not use its
    // members after the callback returns unless it knows the object survived.
    doomed->setCallback ([&] { doomed.reset(); });
    doomed->step (1, rig.travel, false);
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (rig.counter.of (rig.macro).begins, 0);
    EXPECT_EQ (rig.macro.getValue(), 0.0f);

    // A hook that ends the gesture (the editor cancelling interactions): the step is abandoned.
    GestureCoalescer coalescer;
    coalescer.setParameter (&rig.macro);
    coalescer.setCallback ([&] { coalescer.flush(); });
    coalescer.step (1, rig.travel, false);
    EXPECT_EQ (rig.counter.of (rig.macro).begins, 0);
    // Removed so that the next step is not abandoned as well.
    coalescer.setCallback ({});

    // A host that ends the gesture from inside its value notification: the end waits until the
    // call returns, and begins and ends stay paired.
    rig.counter.onChange = [&] (int) { coalescer.flush(); };
    // The flush arrives while the value is being written. The step still completes with 0.01, and
    // the single gesture is closed once.
    coalescer.step (1, rig.travel, false);
    rig.counter.onChange = {};
    EXPECT_EQ (rig.counter.of (rig.macro).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.macro).ends, 1);
    EXPECT_NEAR (rig.macro.getValue(), 0.01f, 1e-6f);

    // A host that destroys the control when the gesture begins.
    auto second = std::make_unique<GestureCoalescer>();
    second->setParameter (&rig.macro);
    rig.counter.onGesture = [&] (int, bool begin)
    {
        if (begin)
            second.reset();
    };
    second->step (1, rig.travel, false);
    rig.counter.onGesture = {};
    EXPECT_EQ (second, nullptr);
    // The begin has already reached the host, so its end must follow even though the coalescer was
    // destroyed in between.
    EXPECT_EQ (rig.counter.open (rig.macro), 0);
}
} // namespace
