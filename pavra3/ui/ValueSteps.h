#pragma once

namespace pavra3::ui
{
// How one wheel notch or arrow key moves a value.
struct StepSpec
{
    static constexpr int kNormalisedGrid = 0; // a grid on the 0..1 travel of the control
    static constexpr int kFixedGrid = 1;      // origin + k * step, in the value's own units
    static constexpr int kRatioGrid = 2;      // origin * step^k (origin 1 when not positive)

    int mode = kNormalisedGrid;
    double coarseStep = 0.05;
    double fineStep = 0.01;
    double origin = 0.0;
};

// The next grid index from position x (in grid units) in the direction: one whole step from a
// grid point, else the neighbouring grid point on that side.
double stepOnGrid (double x, int direction);

// One step of value in the direction, clamped to the range [a, b] (either order).
double applyStepSpec (double value, int direction, const StepSpec& spec, bool fine, double a, double b);
} // namespace pavra3::ui
