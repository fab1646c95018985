#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <emmintrin.h>

namespace tesk
{
// A delay line on a power-of-two buffer, so every index wraps with a mask.
struct RingDelay
{
    std::vector<float> buffer;
    std::int32_t size = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;

    // Room for n samples of delay plus the interpolators' neighbours.
    void prepare (int n);
    // The same with the extra margin of the modulated reads.
    void preparePadded (int n);

    void write (float x) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float at (std::int32_t index) const noexcept { return buffer[static_cast<std::size_t> (index & mask)]; }

    // Catmull-Rom read; with the newest sample written just before, delay d is the input d samples ago.
    // Inline: the reverb makes forty of these reads per sample.
    float readCubic (float delay) const noexcept
    {
        const auto d = delay > 1.0f ? delay : 1.0f;
        const auto whole = static_cast<std::int32_t> (d); // d is positive: truncation is the floor
        const auto f = d - static_cast<float> (whole);
        const auto i = writeIndex - whole - 1;

        const auto y0 = at (i);
        const auto y1 = at (i - 1);
        const auto ym = at (i + 1);
        const auto y2 = at (i - 2);

        const auto c1 = 0.5f * (y1 - ym);
        const auto c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const auto c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
        return ((c3 * f + c2) * f + c1) * f + y0;
    }
    // Third-order Lagrange read. Read before writing the current sample, delay d is the input d
    // samples ago; after, d - 1. Inline: the chorus and the delay's taps make up to a dozen per sample.
    float readLagrange (double delay) const noexcept
    {
        const auto d = std::clamp (delay, 3.0, static_cast<double> (size - 6));
        const auto whole = std::floor (d);
        const auto f = d - whole;
        const auto j = writeIndex - static_cast<std::int32_t> (whole);

        const auto wm = -f * (f - 1.0) * (f - 2.0) / 6.0;
        const auto w0 = (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0;
        const auto w1 = -(f + 1.0) * f * (f - 2.0) / 2.0;
        const auto w2 = (f + 1.0) * f * (f - 1.0) / 6.0;

        return static_cast<float> (wm * at (j + 1) + w0 * at (j) + w1 * at (j - 1) + w2 * at (j - 2));
    }

    void clear() noexcept;
};

// Four readCubic at once, lane k from rings[k] at delay lane k, each lane the same operations in
// the same order as the one-lane read.
inline __m128 readCubicFour (const RingDelay* const* rings, __m128 delay) noexcept
{
    const auto d = _mm_max_ps (delay, _mm_set1_ps (1.0f));
    const auto whole = _mm_cvttps_epi32 (d);
    const auto f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
    alignas (16) std::int32_t wholes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), whole);

    // Each lane's four neighbours, oldest first, usually one run of the buffer.
    __m128 taps[4];
    for (int k = 0; k < 4; ++k)
    {
        const auto& ring = *rings[k];
        const auto i = ring.writeIndex - wholes[k] - 1;
        const auto first = (i - 2) & ring.mask;
        taps[k] = first <= ring.size - 4 ? _mm_loadu_ps (ring.buffer.data() + first)
                                         : _mm_setr_ps (ring.at (i - 2), ring.at (i - 1), ring.at (i), ring.at (i + 1));
    }
    _MM_TRANSPOSE4_PS (taps[0], taps[1], taps[2], taps[3]);
    const auto y2 = taps[0], y1 = taps[1], y0 = taps[2], ym = taps[3];

    const auto half = _mm_set1_ps (0.5f);
    const auto c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym));
    const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym, _mm_mul_ps (_mm_set1_ps (2.5f), y0)), _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                _mm_mul_ps (half, y2));
    const auto c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
    return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, f), c2), f), c1), f), y0);
}

// Two readLagrange at once, lane k from ring k at delay lane k, each rounded to float as the
// one-lane read returns it, then widened back.
inline __m128d readLagrangeTwo (const RingDelay& first, const RingDelay& second, __m128d delay) noexcept
{
    const auto top = _mm_setr_pd (static_cast<double> (first.size - 6), static_cast<double> (second.size - 6));
    const auto d = _mm_min_pd (_mm_max_pd (delay, _mm_set1_pd (3.0)), top);
    // d is at least 3: truncation is the floor.
    const auto wholes = _mm_cvttpd_epi32 (d);
    const auto f = _mm_sub_pd (d, _mm_cvtepi32_pd (wholes));

    const auto one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), six = _mm_set1_pd (6.0);
    const auto negate = _mm_set1_pd (-0.0);
    const auto fPlus = _mm_add_pd (f, one), fMinus = _mm_sub_pd (f, one), fMinusTwo = _mm_sub_pd (f, two);
    const auto wm = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (_mm_xor_pd (f, negate), fMinus), fMinusTwo), six);
    const auto w0 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (fPlus, fMinus), fMinusTwo), two);
    const auto w1 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (_mm_xor_pd (fPlus, negate), f), fMinusTwo), two);
    const auto w2 = _mm_div_pd (_mm_mul_pd (_mm_mul_pd (fPlus, f), fMinus), six);

    // Each lane's four neighbours, oldest first, usually one run of the buffer.
    const RingDelay* const rings[] { &first, &second };
    const std::int32_t whole[] { _mm_cvtsi128_si32 (wholes), _mm_cvtsi128_si32 (_mm_shuffle_epi32 (wholes, 1)) };
    __m128 taps[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto& ring = *rings[k];
        const auto j = ring.writeIndex - whole[k];
        const auto start = (j - 2) & ring.mask;
        taps[k] = start <= ring.size - 4 ? _mm_loadu_ps (ring.buffer.data() + start)
                                         : _mm_setr_ps (ring.at (j - 2), ring.at (j - 1), ring.at (j), ring.at (j + 1));
    }
    // Lanes (first, second) of each neighbour: y2 = at (j - 2) ... ym = at (j + 1).
    const auto low = _mm_unpacklo_ps (taps[0], taps[1]), high = _mm_unpackhi_ps (taps[0], taps[1]);
    const auto y2 = _mm_cvtps_pd (low), y1 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
    const auto y0 = _mm_cvtps_pd (high), ym = _mm_cvtps_pd (_mm_movehl_ps (high, high));

    const auto sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (wm, ym), _mm_mul_pd (w0, y0)), _mm_mul_pd (w1, y1)), _mm_mul_pd (w2, y2));
    return _mm_cvtps_pd (_mm_cvtpd_ps (sum));
}

void zeroFloats (std::vector<float>& values) noexcept;
} // namespace tesk
