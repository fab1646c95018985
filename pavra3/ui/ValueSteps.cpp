/*
 * Moves a value by one grid step: applyStepSpec expresses it as a position counted in steps, lets
 * stepOnGrid pick the next index, converts back and clamps to the range.
 */
#include "pavra3/ui/ValueSteps.h"

#include <algorithm>
#include <cmath>

namespace pavra3::ui
{
double stepOnGrid (double x, int direction)
{
    // A value a hair off a grid point (float round trips) still counts as on it.
    const auto nearest = std::round (x);
    if (std::abs (x - nearest) < 0.001)
        return nearest + direction;

    return direction > 0 ? std::ceil (x) : std::floor (x);
}

double applyStepSpec (double value, int direction, const StepSpec& spec, bool fine, double a, double b)
{
    const auto lo = std::min (a, b);
    const auto hi = std::max (a, b);
    const auto s = fine ? spec.fineStep : spec.coarseStep;

    switch (spec.mode)
    {
        case StepSpec::kNormalisedGrid:
            if (s > 0.0 && lo < hi)
            {
                // In 0..10 with a step of 0.05, 3.2 sits at 6.4; stepping up gives 7, hence 0.35
                // and 3.5.
                const auto g = std::clamp (stepOnGrid ((value - lo) / (hi - lo) / s, direction) * s, 0.0, 1.0);
                value = lo + (hi - lo) * g;
            }
            break;

        case StepSpec::kFixedGrid:
            if (s > 0.0)
                value = stepOnGrid ((value - spec.origin) / s, direction) * s + spec.origin;
            break;

        case StepSpec::kRatioGrid:
            // A ratio of 1 has a logarithm of 0, which would be the divisor below.
            if (s > 1.0)
            {
                const auto r = spec.origin > 0.0 ? spec.origin : 1.0;
                // The floor keeps the logarithm defined for zero and negative values.
                const auto k = stepOnGrid (std::log (std::max (1.0e-6, value) / r) / std::log (s), direction);
                value = std::pow (s, k) * r;
            }
            break;

        default:
            break;
    }

    return std::clamp (value, lo, hi);
}
} // namespace pavra3::ui
