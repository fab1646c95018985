#pragma once

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/Wavetable.h"

namespace tesk::wideRead
{
// The eight-float forms of the four-float frame reads in WavetableLanes: each does, lane for
// lane, the very operations of its narrow twin, so the two render the same bits.

// _MM_TRANSPOSE4_PS in each 128-bit half on its own.
TESK_WIDE inline void transposeHalves (__m256& r0, __m256& r1, __m256& r2, __m256& r3) noexcept
{
    const auto t0 = _mm256_unpacklo_ps (r0, r1);
    const auto t1 = _mm256_unpackhi_ps (r0, r1);
    const auto t2 = _mm256_unpacklo_ps (r2, r3);
    const auto t3 = _mm256_unpackhi_ps (r2, r3);
    r0 = _mm256_shuffle_ps (t0, t2, 0x44);
    r1 = _mm256_shuffle_ps (t0, t2, 0xee);
    r2 = _mm256_shuffle_ps (t1, t3, 0x44);
    r3 = _mm256_shuffle_ps (t1, t3, 0xee);
}

// Four frame points y[k-1] to y[k+2] per row, the rows' low halves from `low` and their high
// halves from `high`, turned into one register per point.
// Kept inline: called, the four points would go through memory.
TESK_WIDE [[gnu::always_inline]] inline void gather (const float* const* low, const int* kLow, const float* const* high,
                                                    const int* kHigh, __m256& ym1, __m256& y0, __m256& y1,
                                                    __m256& y2) noexcept
{
    ym1 = _mm256_loadu2_m128 (high[0] + kHigh[0] - 1, low[0] + kLow[0] - 1);
    y0 = _mm256_loadu2_m128 (high[1] + kHigh[1] - 1, low[1] + kLow[1] - 1);
    y1 = _mm256_loadu2_m128 (high[2] + kHigh[2] - 1, low[2] + kLow[2] - 1);
    y2 = _mm256_loadu2_m128 (high[3] + kHigh[3] - 1, low[3] + kLow[3] - 1);
    transposeHalves (ym1, y0, y1, y2);
}

// A frame's cubic terms (Wavetable::cubicTerms) at the indexes k, rows as in gather(). With
// n = 1 the indexes come already times kCubicTermCount (framePositions<kTermsShift>).
template <int n = Wavetable::kCubicTermCount>
TESK_WIDE [[gnu::always_inline]] inline void gatherTerms (const float* const* low, const int* kLow,
                                                         const float* const* high, const int* kHigh, __m256& y0,
                                                         __m256& c1, __m256& c2, __m256& c3) noexcept
{
    y0 = _mm256_loadu2_m128 (high[0] + n * kHigh[0], low[0] + n * kLow[0]);
    c1 = _mm256_loadu2_m128 (high[1] + n * kHigh[1], low[1] + n * kLow[1]);
    c2 = _mm256_loadu2_m128 (high[2] + n * kHigh[2], low[2] + n * kLow[2]);
    c3 = _mm256_loadu2_m128 (high[3] + n * kHigh[3], low[3] + n * kLow[3]);
    transposeHalves (y0, c1, c2, c3);
}

// The cubic's last steps, as cubicPoint takes them.
TESK_WIDE inline __m256 cubicFromTerms (__m256 y0, __m256 c1, __m256 c2, __m256 c3, __m256 t) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (c3, t), c2), t), c1), t), y0);
}

// WavetableLanes::read's arithmetic on eight points at once.
template <FrameRead mode>
TESK_WIDE inline __m256 point (__m256 ym1, __m256 y0, __m256 y1, __m256 y2, __m256 t) noexcept
{
    if constexpr (mode == FrameRead::linear)
    {
        static_cast<void> (ym1);
        static_cast<void> (y2);
        return _mm256_add_ps (y0, _mm256_mul_ps (_mm256_sub_ps (y1, y0), t));
    }
    else
    {
        const auto half = _mm256_set1_ps (0.5f);
        const auto c1 = _mm256_mul_ps (half, _mm256_sub_ps (y1, ym1));
        const auto c2 = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (ym1, _mm256_mul_ps (_mm256_set1_ps (2.5f), y0)),
                                                      _mm256_mul_ps (_mm256_set1_ps (2.0f), y1)),
                                       _mm256_mul_ps (half, y2));
        const auto c3 = _mm256_add_ps (_mm256_mul_ps (half, _mm256_sub_ps (y2, ym1)),
                                       _mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y0, y1)));
        return cubicFromTerms (y0, c1, c2, c3, t);
    }
}

// WavetableLanes::wrap on four phases.
TESK_WIDE inline __m256d wrap (__m256d x) noexcept
{
    auto whole = _mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (x));
    whole = _mm256_sub_pd (whole, _mm256_and_pd (_mm256_cmp_pd (whole, x, _CMP_GT_OS), _mm256_set1_pd (1.0)));
    return _mm256_sub_pd (x, whole);
}

// advancePhase on four phases. The wrap's subtraction of 1 or 0 is a select between x - 1 and x
// (x - 0 is x to the bit), which keeps the compare off the sample-to-sample chain.
TESK_WIDE inline __m256d advance (__m256d phase, __m256d increment) noexcept
{
    const auto one = _mm256_set1_pd (1.0);
    const auto x = _mm256_add_pd (phase, increment);
    return _mm256_blendv_pd (x, _mm256_sub_pd (x, one), _mm256_cmp_pd (x, one, _CMP_GE_OS));
}

// Frame indexes left in memory for the reads to load one by one: the compiler would otherwise
// pull each out of a register, an extract and a sign extension apiece.
template <typename Indexes>
inline void keepInMemory (Indexes& k) noexcept
{
    asm ("" : "+m"(k));
}

// advance() on phases kept in samples rather than cycles: every step is the one in cycles times
// the frame size, a power of two, and so the same to the bit once scaled back.
TESK_WIDE inline __m256d advanceInSamples (__m256d phase, __m256d increment) noexcept
{
    const auto frameSize = _mm256_set1_pd (static_cast<double> (Wavetable::kFrameSize));
    const auto x = _mm256_add_pd (phase, increment);
    return _mm256_blendv_pd (x, _mm256_sub_pd (x, frameSize), _mm256_cmp_pd (x, frameSize, _CMP_GE_OS));
}

// The shift that turns a frame index into its terms' offset in Wavetable::terms.
constexpr int kTermsShift = 2;
static_assert ((1 << kTermsShift) == Wavetable::kCubicTermCount);

// Four read positions in samples as masked frame indexes, shifted left by shift (stored to k),
// and fractions.
template <int shift = 0>
TESK_WIDE inline __m128 samplePositions (__m256d position, int* k) noexcept
{
    const auto whole = _mm256_cvttpd_epi32 (position);
    auto index = _mm_and_si128 (whole, _mm_set1_epi32 (Wavetable::kFrameMask));

    if constexpr (shift != 0)
        index = _mm_slli_epi32 (index, shift);

    _mm_store_si128 (reinterpret_cast<__m128i*> (k), index);
    return _mm256_cvtpd_ps (_mm256_sub_pd (position, _mm256_cvtepi32_pd (whole)));
}

// Four read phases in cycles as masked frame indexes (stored to k) and fractions.
template <int shift = 0>
TESK_WIDE inline __m128 framePositions (__m256d phi, int* k) noexcept
{
    return samplePositions<shift> (_mm256_mul_pd (phi, _mm256_set1_pd (static_cast<double> (Wavetable::kFrameSize))), k);
}
} // namespace tesk::wideRead
