#pragma once

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/drive/DriveShapes.h"

namespace tesk
{
// ShapeTable's integral and mean four lanes at once, for the eight-float kernels. Lane for lane
// they do what its two-lane adaaStep does, so both forms give the same bits.

// Where four inputs inside a table fall in it: each lane's distance into its cell and the
// cell's byte offset, in the low half of each 64-bit lane of offsets. Every table has the same
// cells, so one call serves them all.
TESK_WIDE inline void cellsInside (__m256d x, __m256d& delta, __m256d& offsets) noexcept
{
    // Inside the table the position is at least 0 and a whole number below 2^47, so truncating
    // it in doubles picks the scalar cell, and adding 2^47 leaves the cell's byte offset (a cell
    // is 32 bytes, the ulp there 1/32) in the low bits.
    static_assert (sizeof (ShapeTable::Cell) == 32, "a cell's offset is its index times 32");
    const auto position = _mm256_mul_pd (_mm256_add_pd (x, _mm256_set1_pd (ShapeTable::range)), _mm256_set1_pd (1.0 / ShapeTable::step));
    const auto j = _mm256_min_pd (_mm256_round_pd (position, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _mm256_set1_pd (ShapeTable::kPoints - 2));
    delta = _mm256_mul_pd (_mm256_sub_pd (position, j), _mm256_set1_pd (ShapeTable::step));
    offsets = _mm256_add_pd (j, _mm256_set1_pd (0x1p47));
}

// cellsInside () where every lane is inside the table, else false and the outputs left alone.
TESK_WIDE inline bool cellsOf (__m256d x, __m256d& delta, __m256d& offsets) noexcept
{
    const auto magnitude = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);

    if (_mm256_movemask_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (ShapeTable::range), _CMP_LE_OQ)) != 0xf)
        return false;

    cellsInside (x, delta, offsets);
    return true;
}

// Two doubles from at in the cell at byte offset low, two from the cell at high above them.
TESK_WIDE inline __m256d cellPairs (const char* base, unsigned low, unsigned high, int at) noexcept
{
    const auto cell = [base, at] (unsigned bytes) { return reinterpret_cast<const double*> (base + bytes) + at; };
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (cell (low))), _mm_load_pd (cell (high)), 1);
}

// The integral in the cells cellsInside () found, their offsets stored to offset[0, 2, 4, 6]. Each
// cell's antiderivative and value, then its slope, go two cells to a register, and one unpack
// per quantity puts the four lanes in order.
TESK_WIDE inline __m256d cellIntegral (const ShapeTable& t, const unsigned* offset, __m256d delta) noexcept
{
    const auto* base = reinterpret_cast<const char*> (t.cells.data());
    const auto front02 = cellPairs (base, offset[0], offset[4], 0), front13 = cellPairs (base, offset[2], offset[6], 0);
    const auto back02 = cellPairs (base, offset[0], offset[4], 2), back13 = cellPairs (base, offset[2], offset[6], 2);
    const auto a = _mm256_unpacklo_pd (front02, front13);
    const auto v0 = _mm256_unpackhi_pd (front02, front13);
    const auto slope = _mm256_unpacklo_pd (back02, back13);
    return _mm256_add_pd (_mm256_add_pd (a, _mm256_mul_pd (v0, delta)), _mm256_mul_pd (_mm256_mul_pd (slope, delta), delta));
}

TESK_WIDE inline __m256d integralWide (const ShapeTable& t, __m256d x) noexcept
{
    __m256d delta, offsets;

    if (! cellsOf (x, delta, offsets))
    {
        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, x);

        for (auto& lane : lanes)
            lane = t.integral (lane);

        return _mm256_load_pd (lanes);
    }

    // Read back through memory: four loads cost less than four extractions.
    alignas (32) unsigned offset[8];
    _mm256_store_pd (reinterpret_cast<double*> (offset), offsets);
    asm ("" : "+m" (offset));
    return cellIntegral (t, offset, delta);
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
