#pragma once

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

#include "engine/VectorTanh.h"
#include "engine/filters/LogCosh.h"

namespace tesk
{
// tanh(d x) / d through its antiderivative, log cosh(d x) / d², so the drive's harmonics do not
// alias. x1 is the previous input and becomes x. log cosh is the vector form, so that a run of
// inputs takes it two at a time and renders what one at a time renders.
inline double logCosh (double v) noexcept
{
    return logCoshLanes::logCosh (v);
}

constexpr double kAdaaSameInput = 1.0e-5;

inline double adaaTanh (double& x1, double x, double d) noexcept
{
    const auto delta = x - x1;
    const auto out = std::abs (delta) > kAdaaSameInput
                         ? (logCosh (d * x) - logCosh (d * x1)) / (d * d * delta)
                         : std::tanh (d * (x + x1) * 0.5) / d;
    x1 = x;
    return out;
}

// A four-pole transistor-ladder low-pass with its feedback resolved through an estimate of the
// stage outputs and one tanh, and an optional drive stage in front. Its float tanh is the vector
// one (within a unit in the last place), so one section and the stereo pair render alike.
struct Ladder
{
    static constexpr float kMinCutoff = 20.0f;
    static constexpr float kMaxCutoffRatio = 0.45f;
    static constexpr float kMaxFeedback = 4.3f; // past 4 the loop self-oscillates
    static constexpr float kDriveThreshold = 1.001f;

    // How the drive stage runs for a sub-block; chosen once from the gain and the anti-alias flag.
    enum class DriveStage { none, trackOnly, antiAliased, plain };

    float g = 0.0f;
    float G = 0.0f;
    float G4 = 0.0f;
    float k = 0.0f;
    float loopScale = 1.0f; // 1 / (1 + k G⁴), so the loop multiplies instead of dividing
    float driveGain = 1.0f;
    bool antiAlias = true;
    double previousInput = 0.0;
    double previousLogCosh = 0.0; // log cosh (drive × previous input), carried between samples
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

    void setCoefficients (float cutoff, float resonance, float driveDb, double sampleRate) noexcept
    {
        setLoop (cutoff, resonance, sampleRate);
        setDrive (driveDb);
    }

    // The loop's coefficients and the drive's gain apart, so that a moving cutoff leaves the
    // drive's pow alone.
    void setLoop (float cutoff, float resonance, double sampleRate) noexcept
    {
        const auto sr = static_cast<float> (sampleRate);
        const auto fc = std::clamp (cutoff, kMinCutoff, kMaxCutoffRatio * sr);
        g = std::tan (juce::MathConstants<float>::pi * fc / sr);
        G = g / (1.0f + g);
        G4 = G * G * G * G;
        k = std::clamp (resonance, 0.0f, 1.0f) * kMaxFeedback;
        loopScale = 1.0f / (1.0f + k * G4);
    }

    void setDrive (float driveDb) noexcept { driveGain = driveDb > -100.0f ? std::pow (10.0f, driveDb * 0.05f) : 0.0f; }

    // The coefficients of a section set up with the same values, states left alone.
    void copyCoefficients (const Ladder& other) noexcept
    {
        g = other.g;
        G = other.G;
        G4 = other.G4;
        k = other.k;
        loopScale = other.loopScale;
        driveGain = other.driveGain;
    }

    DriveStage driveStage() const noexcept
    {
        if (driveGain > kDriveThreshold)
            return antiAlias ? DriveStage::antiAliased : DriveStage::plain;

        return antiAlias ? DriveStage::trackOnly : DriveStage::none;
    }

    // The drive stage alone: what the loop is fed.
    template <DriveStage stage>
    float drive (float x) noexcept
    {
        if constexpr (stage == DriveStage::antiAliased)
        {
            // adaaTanh, with the previous sample's log cosh reused (see primeDrive).
            const double d = driveGain, input = x;
            const auto delta = input - previousInput;
            const auto current = logCosh (d * input);
            x = static_cast<float> (std::abs (delta) > kAdaaSameInput ? (current - previousLogCosh) / (d * d * delta)
                                                                      : std::tanh (d * (input + previousInput) * 0.5) / d);
            previousInput = input;
            previousLogCosh = current;
        }
        else if constexpr (stage == DriveStage::trackOnly)
            previousInput = x; // so raising the drive later starts from the true previous input
        else if constexpr (stage == DriveStage::plain)
            x = vectorTanh::tanh (driveGain * x) / driveGain;

        return x;
    }

    template <DriveStage stage>
    float processWith (float x) noexcept
    {
        x = drive<stage> (x);

        const auto oneMinusG = 1.0f - G;
        const auto estimate = G * G * G * oneMinusG * s1 + G * G * oneMinusG * s2 + G * oneMinusG * s3 + oneMinusG * s4;
        const auto u = vectorTanh::tanh ((x - k * estimate) * loopScale);

        const auto y1 = onePole (u, s1);
        const auto y2 = onePole (y1, s2);
        const auto y3 = onePole (y2, s3);
        return onePole (y3, s4);
    }

    // Before a run of anti-aliased samples: the drive gain may have changed since the last one.
    void primeDrive() noexcept { previousLogCosh = logCosh (static_cast<double> (driveGain) * previousInput); }

    float process (float x) noexcept
    {
        if (driveStage() == DriveStage::antiAliased)
            primeDrive();

        switch (driveStage())
        {
            case DriveStage::antiAliased: return processWith<DriveStage::antiAliased> (x);
            case DriveStage::trackOnly: return processWith<DriveStage::trackOnly> (x);
            case DriveStage::plain: return processWith<DriveStage::plain> (x);
            case DriveStage::none: break;
        }

        return processWith<DriveStage::none> (x);
    }

    void clear() noexcept
    {
        previousInput = 0.0;
        s1 = s2 = s3 = s4 = 0.0f;
    }

private:
    float onePole (float v, float& s) const noexcept
    {
        const auto t = (v - s) * G;
        const auto y = t + s;
        s = y + t;
        return y;
    }
};
} // namespace tesk
