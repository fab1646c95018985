/*
 * Applies width, pan and gain in place, then optionally removes DC with a one-pole high-pass.
 * prepare sets the pole for the sample rate and clears the blocker's memory, which process carries
 * from block to block.
 */
#include "engine/effects/Utility.h"

#include <cmath>

namespace tesk
{
namespace
{
// Older patches were voiced with the blocker's corner fixed for 48 kHz.
constexpr float kLegacyDcPole = 0.995f;
constexpr double kDcCornerScale = 240.0;
} // namespace

void Utility::prepare (double sampleRate)
{
    // 48 kHz gives 0.995 and 96 kHz 0.9975, so the corner stays at roughly 38 Hz.
    dcPole = static_cast<float> (1.0 - kDcCornerScale / sampleRate);
    dcState.fill (0.0f);
}

void Utility::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // At -100 dB or below the gain is exactly zero.
    const auto gain = fx.utlGain > -100.0f ? std::pow (10.0f, fx.utlGain / 20.0f) : 0.0f;
    const auto p = fx.utlPan;
    // Pan only turns the opposite side down: 0.5 halves the left and leaves the right.
    const auto leftScale = gain * (p > 0.0f ? 1.0f - p : 1.0f);
    const auto rightScale = gain * (p < 0.0f ? 1.0f + p : 1.0f);
    const auto width = fx.utlWidth;

    for (int i = 0; i < count; ++i)
    {
        const auto mid = 0.5f * (left[i] + right[i]);
        const auto side = 0.5f * (left[i] - right[i]) * width;
        left[i] = (mid + side) * leftScale;
        right[i] = (mid - side) * rightScale;
    }

    if (! fx.utlDc)
        return;

    const auto pole = fx.engine10Legacy ? kLegacyDcPole : dcPole;
    // This copies the array, so the result must be stored back after the loop, in the same order.
    auto [yL, yR, xL, xR] = dcState;

    for (int i = 0; i < count; ++i)
    {
        const auto inL = left[i];
        const auto inR = right[i];
        yL = inL - xL + pole * yL;
        yR = inR - xR + pole * yR;
        xL = inL;
        xR = inR;
        left[i] = yL;
        right[i] = yR;
    }

    // A blocker ringing out towards zero must not settle in the denormal range.
    const auto snap = [] (float v) { return std::abs (v) < 1.0e-30f ? 0.0f : v; };
    dcState = { snap (yL), snap (yR), xL, xR };
}
} // namespace tesk
