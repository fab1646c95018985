/*
 * Checks how a value moves by one step and how wheel events turn into step counts. stepOnGrid
 * works in whole grid units; applyStepSpec is tested with travel, fixed and ratio grids and a
 * range. WheelAccumulator carries state between calls, so the order and the times of its events
 * matter.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/ValueSteps.h"
#include "pavra3/ui/WheelAccumulator.h"

namespace
{
using pavra3::ui::applyStepSpec;
using pavra3::ui::StepSpec;
using pavra3::ui::stepOnGrid;

TEST (StepSpec, GridPointsMoveAWholeStepOthersSnapToTheNext)
{
    EXPECT_EQ (stepOnGrid (3.0, 1), 4.0);
    EXPECT_EQ (stepOnGrid (3.0, -1), 2.0);
    EXPECT_EQ (stepOnGrid (3.0009, 1), 4.0) << "within 0.001 of a grid point counts as on it";
    EXPECT_EQ (stepOnGrid (2.9995, -1), 2.0);
    EXPECT_EQ (stepOnGrid (3.2, 1), 4.0);
    EXPECT_EQ (stepOnGrid (3.2, -1), 3.0);
    // Negative positions round by direction and not towards zero: -0.5 goes up to 0 and down to
    // -1.
    EXPECT_EQ (stepOnGrid (-0.5, 1), 0.0);
    EXPECT_EQ (stepOnGrid (-0.5, -1), -1.0);
}

TEST (StepSpec, ModesAndTheirDegenerateSteps)
{
    struct Case
    {
        const char* what;
        StepSpec spec;
        double value;
        int direction;
        bool fine;
        double lo, hi, expected;
    };
    // Each spec reads mode, step, fine step, origin. In the range row -20 lies at 40/72 = 0.556 of
    // the travel, and the next multiple of 0.1 is 0.6, giving -16.8. In the ratio row 4 is 2
    // squared, so one step up is 2 cubed, 8. Steps that cannot form a grid return the value
    // unchanged.
    const Case cases[] = {
        { "travel grid", { 0, 0.05, 0.01, 0 }, 0.52, 1, false, 0, 1, 0.55 },
        { "travel grid, fine", { 0, 0.05, 0.01, 0 }, 0.52, 1, true, 0, 1, 0.53 },
        { "travel grid on a range", { 0, 0.1, 0.01, 0 }, -20, 1, false, -60, 12, -60 + 72 * 0.6 },
        { "travel grid, clamped", { 0, 0.05, 0.01, 0 }, 0.99, 1, false, 0, 1, 1.0 },
        { "travel grid, empty range", { 0, 0.05, 0.01, 0 }, 2.0, 1, false, 2, 2, 2.0 },
        { "travel grid, zero step", { 0, 0.0, 0.0, 0 }, 0.3, 1, false, 0, 1, 0.3 },
        { "fixed grid through its origin", { 1, 1.0, 0.1, 0.5 }, 2.5, 1, false, -10, 10, 3.5 },
        { "fixed grid, between points", { 1, 1.0, 0.1, 0.5 }, 2.7, -1, false, -10, 10, 2.5 },
        { "fixed grid, negative step", { 1, -1.0, 0.1, 0 }, 2.7, 1, false, -10, 10, 2.7 },
        { "fixed grid, reversed range", { 1, 1.0, 0.1, 0 }, 9.5, 1, false, 10, -10, 10 },
        { "ratio grid", { 2, 2.0, 1.5, 1 }, 4.0, 1, false, 0, 100, 8.0 },
        { "ratio grid, origin 0 means 1", { 2, 2.0, 1.5, 0 }, 3.0, -1, false, 0, 100, 2.0 },
        { "ratio grid needs a ratio above 1", { 2, 1.0, 1.0, 1 }, 3.0, 1, false, 0, 100, 3.0 },
        { "ratio grid from zero", { 2, 10.0, 2.0, 1 }, 0.0, 1, false, 0, 100, 1e-5 },
        { "unknown mode", { 7, 1.0, 1.0, 0 }, 3.0, 1, false, 0, 10, 3.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (applyStepSpec (c.value, c.direction, c.spec, c.fine, c.lo, c.hi), c.expected, 1e-9) << c.what;
}

juce::MouseWheelDetails wheelOf (float deltaY, bool smooth, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w {};
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

TEST (WheelAccumulator, NotchedWheelsStepAtLeastOnce)
{
    pavra3::ui::WheelAccumulator wheel;
    EXPECT_EQ (wheel.steps (wheelOf (0.05f, false), 1000), 1);
    EXPECT_EQ (wheel.steps (wheelOf (0.65f, false), 1100), 2);
    EXPECT_EQ (wheel.steps (wheelOf (-0.42f, false), 1200), -1);
    EXPECT_EQ (wheel.steps (wheelOf (0.0f, false), 1300), 0);
    EXPECT_EQ (wheel.lastMs, 1200) << "an empty event leaves the state alone";
    EXPECT_EQ (wheel.steps (wheelOf (0.0f, false, -0.5f), 1400), 1) << "the larger axis, x negated";
    EXPECT_EQ (wheel.steps (wheelOf (0.42f, false, 0.0f, true), 1500), -1) << "a reversed wheel";
}

TEST (WheelAccumulator, SmoothWheelsKeepTheirRest)
{
    pavra3::ui::WheelAccumulator wheel;
    EXPECT_EQ (wheel.steps (wheelOf (0.05f, true), 1000), 0);
    EXPECT_FLOAT_EQ (wheel.residual, 0.05f);
    // The two halves add up to 0.1. One step uses 0.06 and 0.04 stays as the rest, since the 400
    // ms pause is short enough to keep it.
    EXPECT_EQ (wheel.steps (wheelOf (0.05f, true), 1400), 1);
    EXPECT_NEAR (wheel.residual, 0.04f, 1e-6f);

    EXPECT_EQ (wheel.steps (wheelOf (0.05f, true), 1901), 0) << "after 500 ms the rest starts from 0";
    EXPECT_FLOAT_EQ (wheel.residual, 0.05f);

    EXPECT_EQ (wheel.steps (wheelOf (-0.05f, true), 2000), 0) << "reversing discards the rest";
    EXPECT_FLOAT_EQ (wheel.residual, -0.05f);

    // The rest of -0.05 joins in: -0.38 / 0.06 is -6.33, so six steps. The event alone, -0.33,
    // would give five.
    EXPECT_EQ (wheel.steps (wheelOf (-0.33f, true), 2100), -6);
}
} // namespace
