/*
 * Drives stereo audio into a clip curve while oversampled, then limits the result at the base
 * rate, because the downsampling filter can overshoot the level the curve had bounded. The
 * oversampler keeps filter state between blocks, and the size given to prepare is the largest
 * count process may receive.
 */
#include "engine/effects/Clipper.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr float kLimitStart = 0.92f;
constexpr float kLimitRange = 0.046f;
constexpr float kMaxDriveDb = 24.0f;
} // namespace

std::unique_ptr<juce::dsp::Oversampling<float>> makeMasterOversampler (int maxBlock, int factorLog2)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, static_cast<size_t> (factorLog2), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing (static_cast<size_t> (std::max (1, maxBlock)));
    oversampler->reset();
    return oversampler;
}

void Clipper::prepare (int maxBlock)
{
    oversampler = makeMasterOversampler (maxBlock);
}

float Clipper::shape (float y, float knee) noexcept
{
    // y / (1 + |y|^k)^(1/k), written so that a large |y| cannot overflow the power.
    const auto a = std::abs (y);
    // Each branch raises a number no larger than 1 to the knee; at knee 32, 20^32 would overflow a
    // float and bring r to 0. For y = 2 and knee 2, r is 1 / sqrt(1.25), about 0.894.
    const auto r = a > 1.0f ? 1.0f / std::pow (1.0f + std::pow (a, -knee), 1.0f / knee)
                            : a / std::pow (1.0f + std::pow (a, knee), 1.0f / knee);
    return kClipCeiling * std::copysign (r, y);
}

float Clipper::limit (float x) noexcept
{
    const auto a = std::abs (x);
    if (! (a > kLimitStart))
        return x;
    // The curve leaves 0.92 with slope 1 and levels off towards 0.92 + 0.046 = 0.966, the clip's
    // own ceiling.
    return std::copysign (kLimitStart + kLimitRange * std::tanh ((a - kLimitStart) / kLimitRange), x);
}

void Clipper::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    if (! fx.clipOn || oversampler == nullptr)
        return;

    // The ceiling divided out here is multiplied back in shape, so at 0 dB drive quiet samples
    // keep their level.
    const auto drive = std::pow (10.0f, std::clamp (fx.clipDrive, 0.0f, kMaxDriveDb) / 20.0f) / kClipCeiling;
    const auto knee = (1.0f - std::clamp (fx.clipSoft, 0.0f, 1.0f)) * 30.0f + 2.0f;

    float* channels[] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, static_cast<size_t> (count));
    auto up = oversampler->processSamplesUp (block);

    for (std::size_t c = 0; c < up.getNumChannels(); ++c)
    {
        auto* x = up.getChannelPointer (c);
        for (std::size_t i = 0; i < up.getNumSamples(); ++i)
            x[i] = shape (drive * x[i], knee);
    }

    oversampler->processSamplesDown (block);

    for (int i = 0; i < count; ++i)
    {
        left[i] = limit (left[i]);
        right[i] = limit (right[i]);
    }
}
} // namespace tesk
