/*
 * Turns filter settings into coefficients for a second-order section. The pass and shelf designs
 * work in double, normalise by a0 and hand five values to one writer; ready-made raw coefficients
 * take the same way out. Sample rate and q must be above zero, as both are divisors.
 */
#include "engine/effects/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

void passOrBlock (Biquad& b, double b0, double b1, double b2, double a1, double a2) noexcept
{
    b.b0 = static_cast<float> (b0);
    b.b1 = static_cast<float> (b1);
    b.b2 = static_cast<float> (b2);
    b.a1 = static_cast<float> (a1);
    b.a2 = static_cast<float> (a2);
}

void setPass (Biquad& b, double sampleRate, double frequency, double q, bool high) noexcept
{
    // Held under Nyquist, at 23520 Hz for a 48 kHz rate, so that sin(w) and alpha stay positive
    // and the poles stay inside the unit circle.
    const auto w = kTwoPi * std::min (frequency, 0.49 * sampleRate) / sampleRate;
    const auto c = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto norm = 1.0 / (1.0 + alpha);

    if (high)
        passOrBlock (b, (1.0 + c) / 2.0 * norm, -(1.0 + c) * norm, (1.0 + c) / 2.0 * norm, -2.0 * c * norm, (1.0 - alpha) * norm);
    else
        passOrBlock (b, (1.0 - c) / 2.0 * norm, (1.0 - c) * norm, (1.0 - c) / 2.0 * norm, -2.0 * c * norm, (1.0 - alpha) * norm);
}
} // namespace

void Biquad::setHighPass (double sampleRate, double frequency, double q) noexcept
{
    setPass (*this, sampleRate, frequency, q, true);
}

void Biquad::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    setPass (*this, sampleRate, frequency, q, false);
}

void Biquad::setShelf (double sampleRate, double frequency, double gainDb, bool isLow) noexcept
{
    if (std::abs (gainDb) < 0.0001)
    {
        passOrBlock (*this, 1.0, 0.0, 0.0, 0.0, 0.0);
        return;
    }

    // Divided by 40, not 20, because the shelf's plateau gain is A squared: 12 dB gives A of about
    // 2 and a plateau of about 4.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto w = kTwoPi * std::min (frequency, 0.45 * sampleRate) / sampleRate;
    const auto c = std::cos (w);
    const auto s = std::sin (w);
    const auto beta = s * 0.70710677 * 2.0 * std::sqrt (A);
    // Flipping this sign mirrors the response, which turns the low shelf into the high one.
    const auto t = isLow ? 1.0 : -1.0;
    const auto P = A + 1.0;
    const auto M = A - 1.0;
    const auto norm = 1.0 / (P + t * M * c + beta);

    passOrBlock (*this,
                 A * (P - t * M * c + beta) * norm,
                 2.0 * t * A * (M - t * P * c) * norm,
                 A * (P - t * M * c - beta) * norm,
                 -2.0 * t * (M + t * P * c) * norm,
                 (P + t * M * c - beta) * norm);
}

void Biquad::setCoefficients (Stereo& stage, const std::array<double, 6>& raw) noexcept
{
    for (auto& b : stage)
    {
        // Dividing by a zero a0 would give infinities or NaN. With zero coefficients the two
        // stored states still drain out over the next two samples.
        if (raw[3] == 0.0)
            passOrBlock (b, 0.0, 0.0, 0.0, 0.0, 0.0);
        else
            passOrBlock (b, raw[0] / raw[3], raw[1] / raw[3], raw[2] / raw[3], raw[4] / raw[3], raw[5] / raw[3]);
    }
}
} // namespace tesk
