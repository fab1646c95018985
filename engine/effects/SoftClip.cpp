#include "engine/effects/SoftClip.h"

#include <cmath>

#include "engine/effects/Clipper.h"

namespace tesk
{
namespace
{
constexpr double kLn2 = 0.6931471805599453;
constexpr double kFlatStep = 1.0e-5;
constexpr float kLegacyScale = 1.1111112f;

// ln cosh(0.9 u) without overflow: the antiderivative of 0.9 tanh(0.9 u).
double lnCosh (double u) noexcept
{
    const auto a = std::abs (0.9 * u);
    return a + std::log1p (std::exp (-2.0 * a)) - kLn2;
}
} // namespace

void SoftClip::prepare (int maxBlock)
{
    oversampler = makeMasterOversampler (maxBlock);
    last = {};
}

void SoftClip::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    if (! fx.softClipOn)
        return;

    if (! fx.modernSoftClip || oversampler == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            left[i] = std::tanh (0.9f * left[i]) * kLegacyScale;
            right[i] = std::tanh (0.9f * right[i]) * kLegacyScale;
        }
        return;
    }

    float* channels[] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (count));
    auto up = oversampler->processSamplesUp (block);

    for (std::size_t c = 0; c < up.getNumChannels(); ++c)
    {
        auto* x = up.getChannelPointer (c);
        auto p = last[c];
        // Each sample's antiderivative serves the next step too, so it is taken once.
        auto fp = lnCosh (p);
        for (std::size_t i = 0; i < up.getNumSamples(); ++i)
        {
            const auto in = static_cast<double> (x[i]);
            const auto fin = lnCosh (in);
            const auto step = in - p;
            x[i] = static_cast<float> (std::abs (step) > kFlatStep ? (fin - fp) / (step * 0.81)
                                                                   : std::tanh (0.45 * (in + p)) / 0.9);
            p = in;
            fp = fin;
        }
        last[c] = p;
    }

    oversampler->processSamplesDown (block);

    for (int i = 0; i < count; ++i)
    {
        left[i] = holdOvershoot (left[i]);
        right[i] = holdOvershoot (right[i]);
    }
}

float SoftClip::holdOvershoot (float x) noexcept
{
    constexpr auto range = kOvershoot * kCeiling;
    const auto a = std::abs (x);
    if (! (a > kCeiling))
        return x;
    return std::copysign (kCeiling + range * std::tanh ((a - kCeiling) / range), x);
}
} // namespace tesk
