/*
 * Converts wheel travel into signed whole steps: notched events round at once, while smooth ones
 * carry their unused travel to the next event in residual.
 */
#include "pavra3/ui/WheelAccumulator.h"

#include <algorithm>
#include <cmath>

namespace pavra3::ui
{
namespace
{
constexpr float kSmoothStep = 0.06f;  // trackpad travel per step
constexpr float kNotchSize = 0.42f;   // the delta one notch of a common mouse reports
constexpr juce::int64 kForgetMs = 500;
} // namespace

int WheelAccumulator::steps (const juce::MouseWheelDetails& wheel, juce::int64 nowMs)
{
    auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;

    if (delta == 0.0f)
        return 0;

    // Travel left over from an earlier gesture must not add to a new one.
    if (nowMs - lastMs > kForgetMs)
        residual = 0.0f;
    lastMs = nowMs;

    if (! wheel.isSmooth)
    {
        residual = 0.0f;
        // Even the smallest notch moves one step; 0.84 moves two.
        const auto n = std::max (1, (int) std::round (std::abs (delta) / kNotchSize));
        return delta > 0.0f ? n : -n;
    }

    if (residual != 0.0f && (residual > 0.0f) != (delta > 0.0f))
        residual = 0.0f;

    const auto sum = delta + residual;
    // A sum of 0.15 gives two steps and leaves 0.03.
    const auto result = (int) (sum / kSmoothStep); // truncates toward zero
    residual = sum - (float) result * kSmoothStep;
    return result;
}
} // namespace pavra3::ui
