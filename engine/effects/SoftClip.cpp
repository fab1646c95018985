#include "engine/effects/SoftClip.h"

#include <cmath>

#include "engine/filters/LogCosh.h"

namespace tesk
{
namespace
{
constexpr double kFlatStep = 1.0e-5;
constexpr float kLegacyScale = 1.1111112f;

// One step of the curve's first-order antiderivative form for both channels: (F (x) - F (p)) / (x - p)
// with F the antiderivative ln cosh (0.9 u) / 0.81 of tanh (0.9 u) / 0.9.
[[gnu::always_inline]] inline __m128d curve (__m128d in, __m128d& p, __m128d& fp) noexcept
{
    const auto fin = logCoshLanes::logCosh (_mm_mul_pd (in, _mm_set1_pd (0.9)));
    const auto step = _mm_sub_pd (in, p);
    auto y = _mm_div_pd (_mm_sub_pd (fin, fp), _mm_mul_pd (step, _mm_set1_pd (0.81)));

    // A step this short loses the difference to rounding: the midpoint's slope stands in.
    const auto steep = _mm_movemask_pd (_mm_cmpgt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), step), _mm_set1_pd (kFlatStep)));
    if (steep != 3)
    {
        double ys[2], ins[2], ps[2];
        _mm_storeu_pd (ys, y);
        _mm_storeu_pd (ins, in);
        _mm_storeu_pd (ps, p);
        for (int c = 0; c < 2; ++c)
            if ((steep & (1 << c)) == 0)
                ys[c] = std::tanh (0.45 * (ins[c] + ps[c])) / 0.9;
        y = _mm_loadu_pd (ys);
    }

    p = in;
    fp = fin;
    return y;
}
} // namespace

void SoftClip::prepare (int)
{
    halfBand = std::make_unique<StereoHalfBand>();
    last = {};
}

void SoftClip::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    if (! fx.softClipOn)
        return;

    if (! fx.modernSoftClip || halfBand == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            left[i] = std::tanh (0.9f * left[i]) * kLegacyScale;
            right[i] = std::tanh (0.9f * right[i]) * kLegacyScale;
        }
        return;
    }

    // Each frame goes up, through the curve and down again before the next: both channels in
    // double lanes, each sample's antiderivative serving the next step too.
    auto& band = *halfBand;
    auto p = _mm_loadu_pd (last.data());
    auto fp = logCoshLanes::logCosh (_mm_mul_pd (p, _mm_set1_pd (0.9)));
    for (int i = 0; i < count; ++i)
    {
        const auto frames = band.up (left[i], right[i]);
        const auto byPhase = _mm_shuffle_ps (frames, frames, _MM_SHUFFLE (3, 1, 2, 0));
        const auto even = curve (_mm_cvtps_pd (byPhase), p, fp);
        const auto odd = curve (_mm_cvtps_pd (_mm_movehl_ps (byPhase, byPhase)), p, fp);

        float l, r;
        band.down (_mm_unpacklo_ps (_mm_cvtpd_ps (even), _mm_cvtpd_ps (odd)), l, r);
        left[i] = holdOvershoot (l);
        right[i] = holdOvershoot (r);
    }
    _mm_storeu_pd (last.data(), p);
    band.endBlock();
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
