#pragma once

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace tesk::voiceAmp
{
// The amp stage's per-sample loops four samples at a time. Every product is the one the one-sample
// loop forms; the peak is a largest absolute value, which comes out the same in any order
// (_mm_max_ps (x, peak), like `peak < x ? x : peak`, passes over a NaN as the scalar loop does).

inline float largest (__m128 peaks, float tailPeak) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    return std::max ({ tailPeak, lanes[0], lanes[1], lanes[2], lanes[3] });
}

inline __m128 absolute (__m128 x) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
}

// outL and outR times amp[s] * gain, in place; returns the largest absolute sample. With held,
// amp points at one level that every sample takes.
template <bool held = false>
inline float scale (float* outL, float* outR, const float* amp, float gain, int n) noexcept
{
    const auto g = _mm_set1_ps (gain);
    const auto heldGain = held ? amp[0] * gain : 0.0f;
    const auto heldE = _mm_set1_ps (heldGain);
    auto peaks = _mm_setzero_ps();
    int s = 0;

    for (; s + 4 <= n; s += 4)
    {
        const auto e = held ? heldE : _mm_mul_ps (_mm_loadu_ps (amp + s), g);
        const auto l = _mm_mul_ps (_mm_loadu_ps (outL + s), e);
        const auto r = _mm_mul_ps (_mm_loadu_ps (outR + s), e);
        _mm_storeu_ps (outL + s, l);
        _mm_storeu_ps (outR + s, r);
        peaks = _mm_max_ps (absolute (l), peaks);
        peaks = _mm_max_ps (absolute (r), peaks);
    }

    float tailPeak = 0.0f;
    for (; s < n; ++s)
    {
        const auto e = held ? heldGain : amp[s] * gain;
        outL[s] *= e;
        outR[s] *= e;
        tailPeak = std::max ({ tailPeak, std::abs (outL[s]), std::abs (outR[s]) });
    }

    return largest (peaks, tailPeak);
}

// left and right plus outL and outR times amp[s] * gain; returns the largest absolute sample added.
// With held, amp points at one level that every sample takes.
template <bool held = false>
inline float addScaled (float* left, float* right, const float* outL, const float* outR, const float* amp, float gain,
                        int n) noexcept
{
    const auto g = _mm_set1_ps (gain);
    const auto heldGain = held ? amp[0] * gain : 0.0f;
    const auto heldE = _mm_set1_ps (heldGain);
    auto peaks = _mm_setzero_ps();
    int s = 0;

    for (; s + 4 <= n; s += 4)
    {
        const auto e = held ? heldE : _mm_mul_ps (_mm_loadu_ps (amp + s), g);
        const auto l = _mm_mul_ps (_mm_loadu_ps (outL + s), e);
        const auto r = _mm_mul_ps (_mm_loadu_ps (outR + s), e);
        peaks = _mm_max_ps (absolute (l), peaks);
        peaks = _mm_max_ps (absolute (r), peaks);
        _mm_storeu_ps (left + s, _mm_add_ps (_mm_loadu_ps (left + s), l));
        _mm_storeu_ps (right + s, _mm_add_ps (_mm_loadu_ps (right + s), r));
    }

    float tailPeak = 0.0f;
    for (; s < n; ++s)
    {
        const auto e = held ? heldGain : amp[s] * gain;
        const auto l = outL[s] * e;
        const auto r = outR[s] * e;
        tailPeak = std::max ({ tailPeak, std::abs (l), std::abs (r) });
        left[s] += l;
        right[s] += r;
    }

    return largest (peaks, tailPeak);
}
} // namespace tesk::voiceAmp
