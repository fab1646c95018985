/*
 * Adds faint distortion to a signal that itself passes unfiltered. process splits off the lows and
 * upper mids through cascaded sections, bends each with its own curve and mixes the results back
 * in at low level. prepare has to run first, as it sets the corners and clears the states; each
 * channel has its own set, so the two never mix.
 */
#include "engine/effects/TapeModel.h"

#include <cmath>

#include "engine/effects/FastTanh.h"

namespace tesk
{
namespace
{
constexpr double kPi = 3.141592653589793;
// Butterworth section qualities: sixth order in three sections, fourth order in two.
constexpr double kSixthOrderQ[] { 0.5176, 0.7071, 1.9319 };
constexpr double kFourthOrderQ[] { 0.5412, 1.3066 };
constexpr double kLowPassHz = 300.0, kHighPassHz = 1350.0, kBandLimitHz = 5500.0, kDcTrapHz = 10.0;

// The curves square and cube their inputs: below these floors they would underflow into
// denormals, where their part of the sound is long gone anyway.
constexpr float kFilteredFloor = 1.0e-12f, kEvenFloor = 1.0e-15f;

float floored (float v, float floor) noexcept
{
    return std::abs (v) < floor ? 0.0f : v;
}
} // namespace

void TapeModel::prepare (double sampleRate) noexcept
{
    designRate = sampleRate;
    // The tangent warps the corner for the one-pole in process; t / (1 + t) is its per-step gain,
    // about 0.00065 at 48 kHz.
    const auto t = std::tan (kPi * kDcTrapHz / sampleRate);

    for (auto& ch : channels)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            ch.lowPass[i].setLowPass (sampleRate, kLowPassHz, kSixthOrderQ[i]);
            ch.highPass[i].setHighPass (sampleRate, kHighPassHz, kSixthOrderQ[i]);
            ch.lowPass[i].reset();
            ch.highPass[i].reset();
        }
        for (size_t i = 0; i < 2; ++i)
        {
            ch.bandLimit[i].setLowPass (sampleRate, kBandLimitHz, kFourthOrderQ[i]);
            ch.bandLimit[i].reset();
        }
        ch.dcTrap = { static_cast<float> (t / (1.0 + t)), 0.0f };
    }
}

void TapeModel::snapToZero() noexcept
{
    for (auto& ch : channels)
    {
        for (auto& b : ch.lowPass) b.snapToZero();
        for (auto& b : ch.highPass) b.snapToZero();
        for (auto& b : ch.bandLimit) b.snapToZero();
        // The trap's state is snapped only here, not in process, so silence needs this call now
        // and then.
        if (std::abs (ch.dcTrap.state) < Biquad::kSnap)
            ch.dcTrap.state = 0.0f;
    }
}

float TapeModel::process (int channel, float x) noexcept
{
    auto& ch = channels[static_cast<size_t> (channel)];

    auto a = x;
    for (auto& b : ch.lowPass)
        a = b.process (a);

    auto h = x;
    for (auto& b : ch.highPass)
        h = b.process (h);
    for (auto& b : ch.bandLimit)
        h = b.process (h);

    a = floored (a, kFilteredFloor);
    h = floored (h, kFilteredFloor);

    constexpr auto k = 0.35f * tapeEvenShape;
    // A product of two factors that change sign together, so a and -a give the same result: even
    // harmonics plus a constant offset. The floor of 1e-15 squares to 1e-30, still a normal float.
    const auto e = floored (2.2f * a * fastTanh (2.2f * a), kEvenFloor);
    const auto g = k * e * e + (1.0f - k) * e;
    // v is half the state's move: lp takes it once, the state twice. Subtracting lp leaves the
    // part above the corner and removes the offset.
    const auto v = (g - ch.dcTrap.state) * ch.dcTrap.G;
    const auto lp = ch.dcTrap.state + v;
    ch.dcTrap.state = lp + v;
    const auto even = g - lp;

    constexpr auto m = 0.5f * tapeOddShape;
    const auto u = 2.6f * h;
    // Taking the straight line off each curve leaves only its bend, so quiet signals add next to
    // nothing. With m at 0.25 the weights are 0.75 and 0.0875.
    const auto odd = (fastTanh (u) - u) * (1.0f - m) + 0.35f * m * (fastTanh (1.7f * u) - 1.7f * u);

    return x + 0.8f * (0.03f * tapeOdd * odd + 0.02f * tapeEven * even);
}
} // namespace tesk
