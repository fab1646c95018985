#include "engine/effects/SoftClip.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/filters/LogCosh.h"

namespace tesk
{
namespace
{
constexpr double kFlatStep = 1.0e-5;
constexpr float kLegacyScale = 1.1111112f;

// Base frames per pass: their oversampled inputs, both channels, sit in one run of doubles on the stack.
constexpr int kChunk = 32;

// One chunk's oversampled inputs as { left, right } pairs in time order, behind the pair that came
// before them: x[0..1] the previous inputs, f[0..1] their log cosh. The curve is the first-order
// antiderivative form (F (x) - F (p)) / (x - p), F (u) = ln cosh (0.9 u) / 0.81 the antiderivative of
// tanh (0.9 u) / 0.9; with the inputs known ahead, every F and every quotient of the chunk is
// independent of the others, so they run four doubles at a time where the machine has the lanes.
struct Chunk
{
    alignas (32) double x[2 + 4 * kChunk];
    alignas (32) double f[2 + 4 * kChunk];
    alignas (32) float y[4 * kChunk];
    __m128 pairs[kChunk];
};

// A step this short loses the difference to rounding: the midpoint's slope stands in.
void flatSteps (Chunk& c, int first, int values, int mask) noexcept
{
    for (int k = 0; k < values; ++k)
        if ((mask & (1 << k)) == 0)
            c.y[first + k] = static_cast<float> (std::tanh (0.45 * (c.x[first + k + 2] + c.x[first + k])) / 0.9);
}

void curve (Chunk& c, int values) noexcept
{
    for (int k = 0; k < values; k += 2)
        _mm_store_pd (c.f + 2 + k, logCoshLanes::logCosh (_mm_mul_pd (_mm_load_pd (c.x + 2 + k), _mm_set1_pd (0.9))));

    for (int k = 0; k < values; k += 2)
    {
        const auto in = _mm_load_pd (c.x + 2 + k);
        const auto step = _mm_sub_pd (in, _mm_load_pd (c.x + k));
        const auto y = _mm_div_pd (_mm_sub_pd (_mm_load_pd (c.f + 2 + k), _mm_load_pd (c.f + k)), _mm_mul_pd (step, _mm_set1_pd (0.81)));
        _mm_storel_pi (reinterpret_cast<__m64*> (c.y + k), _mm_cvtpd_ps (y));

        const auto steep = _mm_movemask_pd (_mm_cmpgt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), step), _mm_set1_pd (kFlatStep)));
        if (steep != 3)
            flatSteps (c, k, 2, steep);
    }
}

TESK_WIDE void curveWide (Chunk& c, int values) noexcept
{
    // Behind the previous pair the groups of four sit 16 bytes off the 32-byte lines: unaligned access.
    for (int k = 0; k < values; k += 4)
        _mm256_storeu_pd (c.f + 2 + k, logCoshLanes::logCosh (_mm256_mul_pd (_mm256_loadu_pd (c.x + 2 + k), _mm256_set1_pd (0.9))));

    for (int k = 0; k < values; k += 4)
    {
        const auto in = _mm256_loadu_pd (c.x + 2 + k);
        const auto step = _mm256_sub_pd (in, _mm256_loadu_pd (c.x + k));
        const auto y = _mm256_div_pd (_mm256_sub_pd (_mm256_loadu_pd (c.f + 2 + k), _mm256_loadu_pd (c.f + k)),
                                      _mm256_mul_pd (step, _mm256_set1_pd (0.81)));
        _mm_store_ps (c.y + k, _mm256_cvtpd_ps (y));

        const auto steep = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), step), _mm256_set1_pd (kFlatStep), _CMP_GT_OQ));
        if (steep != 15)
            flatSteps (c, k, 4, steep);
    }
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

    // Up for a chunk of frames, the curve over all of them, then down: the curve's long chains of
    // arithmetic no longer wait on the filters' recursions, nor these on them.
    auto& band = *halfBand;
    const auto wide = wideLanes::available();
    Chunk c;
    _mm_store_pd (c.x, _mm_loadu_pd (last.data()));
    _mm_store_pd (c.f, logCoshLanes::logCosh (_mm_mul_pd (_mm_load_pd (c.x), _mm_set1_pd (0.9))));

    for (int start = 0; start < count; start += kChunk)
    {
        const auto frames = std::min (kChunk, count - start);
        band.upFrames (left + start, right + start, frames, c.pairs);
        for (int i = 0; i < frames; ++i)
        {
            // { left even, right even, left odd, right odd }: each oversampled pair in time order.
            const auto byPhase = _mm_shuffle_ps (c.pairs[i], c.pairs[i], _MM_SHUFFLE (3, 1, 2, 0));
            _mm_store_pd (c.x + 2 + 4 * i, _mm_cvtps_pd (byPhase));
            _mm_store_pd (c.x + 4 + 4 * i, _mm_cvtps_pd (_mm_movehl_ps (byPhase, byPhase)));
        }

        if (wide)
            curveWide (c, 4 * frames);
        else
            curve (c, 4 * frames);

        for (int i = 0; i < frames; ++i)
        {
            const auto y = _mm_load_ps (c.y + 4 * i);
            c.pairs[i] = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0));
        }
        band.downFrames (c.pairs, frames, left + start, right + start);
        for (int i = start; i < start + frames; ++i)
        {
            left[i] = holdOvershoot (left[i]);
            right[i] = holdOvershoot (right[i]);
        }

        _mm_store_pd (c.x, _mm_load_pd (c.x + 4 * frames));
        _mm_store_pd (c.f, _mm_load_pd (c.f + 4 * frames));
    }
    _mm_storeu_pd (last.data(), _mm_load_pd (c.x));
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
