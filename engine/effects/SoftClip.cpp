#include "engine/effects/SoftClip.h"

#include <cmath>

#include "engine/effects/Clipper.h"
#include "engine/filters/LogCosh.h"

namespace tesk
{
namespace
{
constexpr double kFlatStep = 1.0e-5;
constexpr float kLegacyScale = 1.1111112f;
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

    // Both channels go through the curve together, one in each double lane; each sample's
    // antiderivative serves the next step too, so it is taken once.
    auto* x0 = up.getChannelPointer (0);
    auto* x1 = up.getChannelPointer (1);
    const auto flatStep = _mm_set1_pd (kFlatStep);
    const auto absMask = _mm_set1_pd (-0.0);
    const auto scale = _mm_set1_pd (0.9);
    const auto slope = _mm_set1_pd (0.81);
    auto p = _mm_loadu_pd (last.data());
    auto fp = logCoshLanes::logCosh (_mm_mul_pd (p, scale));
    for (std::size_t i = 0, n = up.getNumSamples(); i < n; ++i)
    {
        const auto in = _mm_set_pd (static_cast<double> (x1[i]), static_cast<double> (x0[i]));
        const auto fin = logCoshLanes::logCosh (_mm_mul_pd (in, scale));
        const auto step = _mm_sub_pd (in, p);
        auto y = _mm_div_pd (_mm_sub_pd (fin, fp), _mm_mul_pd (step, slope));
        double lanes[2];
        _mm_storeu_pd (lanes, y);

        // A step this short loses the difference to rounding: the midpoint's slope stands in.
        const auto steep = _mm_movemask_pd (_mm_cmpgt_pd (_mm_andnot_pd (absMask, step), flatStep));
        if (steep != 3)
        {
            double ins[2], ps[2];
            _mm_storeu_pd (ins, in);
            _mm_storeu_pd (ps, p);
            for (int c = 0; c < 2; ++c)
                if ((steep & (1 << c)) == 0)
                    lanes[c] = std::tanh (0.45 * (ins[c] + ps[c])) / 0.9;
        }

        x0[i] = static_cast<float> (lanes[0]);
        x1[i] = static_cast<float> (lanes[1]);
        p = in;
        fp = fin;
    }
    _mm_storeu_pd (last.data(), p);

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
