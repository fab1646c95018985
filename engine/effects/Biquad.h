#pragma once

#include <array>
#include <cmath>

namespace tesk
{
// One second-order section in transposed direct form II, with its normalised coefficients.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }

    // A decaying state would otherwise end in denormals on a thread without flush-to-zero.
    void snapToZero() noexcept
    {
        if (std::abs (z1) < kSnap) z1 = 0.0f;
        if (std::abs (z2) < kSnap) z2 = 0.0f;
    }

    static constexpr float kSnap = 1.0e-15f;

    // The designs write the coefficients and leave the state alone, so a moving setting glides.
    void setHighPass (double sampleRate, double frequency, double q) noexcept;
    void setLowPass (double sampleRate, double frequency, double q) noexcept;
    void setShelf (double sampleRate, double frequency, double gainDb, bool isLow) noexcept;

    using Stereo = std::array<Biquad, 2>;

    // Raw b0, b1, b2, a0, a1, a2 into both channels of a stereo stage; a0 of 0 mutes the stage.
    static void setCoefficients (Stereo& stage, const std::array<double, 6>& raw) noexcept;
};
} // namespace tesk
