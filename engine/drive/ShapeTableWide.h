#pragma once

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/drive/DriveShapes.h"

namespace tesk
{
// ShapeTable's integral and mean four lanes at once, for the eight-float kernels. Lane for lane
// they do what its two-lane adaaStep does, so both forms give the same bits.

TESK_WIDE inline __m256d integralWide (const ShapeTable& t, __m256d x) noexcept
{
    const auto range = _mm256_set1_pd (ShapeTable::range);
    const auto magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);

    if (_mm256_movemask_pd (_mm256_cmp_pd (magnitude, range, _CMP_LE_OQ)) != 0xf)
    {
        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, x);

        for (auto& lane : lanes)
            lane = t.integral (lane);

        return _mm256_load_pd (lanes);
    }

    const auto position = _mm256_mul_pd (_mm256_add_pd (x, range), _mm256_set1_pd (1.0 / ShapeTable::step));
    const auto highest = _mm_set1_epi32 (static_cast<int> (t.cells.size()) - 1);
    const auto j = _mm_min_epi32 (_mm_max_epi32 (_mm256_cvttpd_epi32 (position), _mm_setzero_si128()), highest);
    const auto delta = _mm256_mul_pd (_mm256_sub_pd (position, _mm256_cvtepi32_pd (j)), _mm256_set1_pd (ShapeTable::step));

    // Four cells, transposed into their antiderivatives, values and slopes. The cells' byte
    // offsets come from the vector, unsigned, so each address costs one extraction.
    static_assert (sizeof (ShapeTable::Cell) == 32, "a cell is one shift of five bits");
    alignas (16) unsigned offset[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (offset), _mm_slli_epi32 (j, 5));
    const auto* cells = reinterpret_cast<const char*> (t.cells.data());
    const auto cellAt = [cells] (unsigned bytes) { return reinterpret_cast<const double*> (cells + bytes); };
    const auto c0 = _mm256_load_pd (cellAt (offset[0]));
    const auto c1 = _mm256_load_pd (cellAt (offset[1]));
    const auto c2 = _mm256_load_pd (cellAt (offset[2]));
    const auto c3 = _mm256_load_pd (cellAt (offset[3]));
    const auto low01 = _mm256_unpacklo_pd (c0, c1), high01 = _mm256_unpackhi_pd (c0, c1);
    const auto low23 = _mm256_unpacklo_pd (c2, c3), high23 = _mm256_unpackhi_pd (c2, c3);
    const auto a = _mm256_permute2f128_pd (low01, low23, 0x20);
    const auto slope = _mm256_permute2f128_pd (low01, low23, 0x31);
    const auto v0 = _mm256_permute2f128_pd (high01, high23, 0x20);
    return _mm256_add_pd (_mm256_add_pd (a, _mm256_mul_pd (v0, delta)), _mm256_mul_pd (_mm256_mul_pd (slope, delta), delta));
}

// (integral (x) - integral (x1)) / (x - x1), or the shape at the midpoint where the two are too
// close to divide by their difference.
TESK_WIDE inline __m256d meanWide (const ShapeTable& t, __m256d x, __m256d x1, __m256d current, __m256d previous) noexcept
{
    const auto difference = _mm256_sub_pd (x, x1);
    const auto apart = _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), difference), _mm256_set1_pd (ShapeTable::kSameInput), _CMP_GT_OQ);
    const auto y = _mm256_div_pd (_mm256_sub_pd (current, previous), difference);
    const auto mask = _mm256_movemask_pd (apart);

    if (mask == 0xf)
        return y;

    alignas (32) double lanes[4], inputs[4], previousInputs[4];
    _mm256_store_pd (lanes, y);
    _mm256_store_pd (inputs, x);
    _mm256_store_pd (previousInputs, x1);

    for (int lane = 0; lane < 4; ++lane)
        if ((mask & (1 << lane)) == 0)
            lanes[lane] = t.adaa (inputs[lane], previousInputs[lane]);

    return _mm256_load_pd (lanes);
}

// smoothHardClip () of four inputs, lane for lane the same single-precision operations.
TESK_WIDE inline __m128 smoothHardClipWide (__m128 x) noexcept
{
    const auto low = _mm_set1_ps (-kHardClipFlat), high = _mm_set1_ps (kHardClipFlat);
    x = _mm_blendv_ps (_mm_blendv_ps (x, high, _mm_cmplt_ps (high, x)), low, _mm_cmplt_ps (x, low));
    const auto x2 = _mm_mul_ps (x, x);
    const auto x4 = _mm_mul_ps (x2, x2);
    return _mm_div_ps (x, _mm_sqrt_ps (_mm_sqrt_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (x4, x4), _mm_set1_ps (1.0f))))));
}
} // namespace tesk
