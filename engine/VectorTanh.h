/*
 * Computes tanh in four forms that give the same bits per lane: one register of four or eight
 * floats, and K registers of either width in step. Each strips the sign, works out a
 * small-argument polynomial and an exponential formula for every lane, picks one by mask and puts
 * the sign back. The single-register forms call expPositive, while the K-register forms carry the
 * same steps inline, split into loops. The constants and the order of operations therefore stand
 * in four places, and a change to one must be made in all four or the forms stop matching.
 */
#pragma once

#include <cstddef>

#include <immintrin.h>

#include "engine/WideLanes.h"

namespace tesk
{
// tanh of four floats at once, within two units in the last place of the true value: a odd
// polynomial near zero, 1 - 2 / (e^2|x| + 1) elsewhere, with e^x by range reduction to
// [-ln2/2, ln2/2] and a degree-5 polynomial. SSE2 only, no table, no branch.
namespace vectorTanh
{
// The result is e^r times 2^n, where r is what remains of x after n whole ln2. The scaling holds
// while n stays within -126 to 127; tanh passes 1.25 to 20, which gives n from 2 to 29.
inline __m128 expPositive (__m128 x) noexcept
{
    // n = round (x / ln2) by the float adder itself: adding 1.5 × 2^23 leaves n in the low bits.
    const auto magic = _mm_set1_ps (12582912.0f);
    // At this size neighbouring floats are 1 apart, so the addition itself rounds to a whole
    // number. For x = 2 the product 2.885 becomes n = 3.
    const auto shifted = _mm_add_ps (_mm_mul_ps (x, _mm_set1_ps (1.44269504088896341f)), magic);
    // Both floats share one exponent, so the difference of their bit patterns is n as an integer;
    // the line below gets the same n as a float.
    const auto n = _mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_castps_si128 (magic));
    const auto fn = _mm_sub_ps (shifted, magic);
    // ln2 is taken off in two parts. The first, 355/512, has so few bits that its product with fn
    // is exact; the second is the small negative correction. For x = 2 and n = 3 this leaves 2 -
    // 2.07944 = -0.07944.
    x = _mm_sub_ps (x, _mm_mul_ps (fn, _mm_set1_ps (0.693359375f)));
    x = _mm_sub_ps (x, _mm_mul_ps (fn, _mm_set1_ps (-2.12194440e-4f)));

    // 1 + x + x^2 P(x), P of degree 5 in Estrin's scheme: the loop that waits on this is short.
    const auto z = _mm_mul_ps (x, x);
    const auto low = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.6666665459e-1f), x), _mm_set1_ps (5.0000001201e-1f));
    const auto middle = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (8.3334519073e-3f), x), _mm_set1_ps (4.1665795894e-2f));
    const auto high = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.9875691500e-4f), x), _mm_set1_ps (1.3981999507e-3f));
    // The three pairs above do not depend on one another, so only the two steps in z are left to
    // run in sequence.
    const auto poly = _mm_add_ps (low, _mm_mul_ps (z, _mm_add_ps (middle, _mm_mul_ps (z, high))));
    const auto y = _mm_add_ps (_mm_mul_ps (poly, z), _mm_add_ps (x, _mm_set1_ps (1.0f)));

    // Builds 2^n by writing n + 127 into the exponent field: n = 3 gives 130 << 23, the bits of
    // 8.0. With r = -0.07944 the product is 0.92363 * 8 = 7.389, which is e^2.
    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (y, scale);
}

// Both branches are computed for every lane and a mask chooses between them, so the cost does not
// depend on the input.
inline __m128 tanh (__m128 x) noexcept
{
    // -0.0f has only the sign bit set, so it serves as the mask that splits x into sign and
    // magnitude. An input of -0.0 comes back as -0.0.
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto sign = _mm_and_ps (x, signBit);
    const auto a = _mm_andnot_ps (signBit, x);

    // Near zero: x + x^3 P(x^2).
    const auto z = _mm_mul_ps (a, a);
    // Horner's scheme from the highest power down. For a = 0.5, z is 0.25 and p ends at -0.30306.
    auto p = _mm_set1_ps (-5.70498872745e-3f);
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (2.06390887954e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-5.37397155531e-2f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.33314422036e-1f));
    p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (-3.33332819422e-1f));
    // Adding a last keeps the leading term free of the polynomial's rounding. For a = 0.5 this is
    // 0.5 - 0.03788 = 0.46212.
    const auto small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), a), a);

    // Past 10 the float result is 1. The clamp keeps the exponent in range; a NaN input takes
    // the small branch's NaN below.
    const auto clamped = _mm_max_ps (_mm_min_ps (a, _mm_set1_ps (10.0f)), _mm_set1_ps (0.625f));
    // Doubling gives the 2|x| of the formula, between 1.25 and 20 after the clamp, whatever the
    // lane held.
    const auto e = expPositive (_mm_add_ps (clamped, clamped));
    // For a = 1 this is 1 - 2 / 8.389 = 0.7616. At the clamp of 10 the quotient is about 4e-9, too
    // small to move a float off 1.
    const auto large = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, _mm_set1_ps (1.0f))));

    // "Not greater or equal" is also true for NaN, which a plain less-than is not; with less-than
    // a NaN lane would take the large branch and come out as 1. Exactly 0.625 takes the large
    // branch.
    const auto useSmall = _mm_cmpnge_ps (a, _mm_set1_ps (0.625f));
    const auto magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large));
    // The magnitude of a number has its sign bit clear here, so an OR is enough to restore the
    // sign.
    return _mm_or_ps (magnitude, sign);
}

// The scalar travels in the lowest lane with zeros in the other three, so it gets the same bits as
// a lane of the vector form.
inline float tanh (float x) noexcept { return _mm_cvtss_f32 (tanh (_mm_set_ss (x))); }

// tanh of K registers in place, each operation done for all K before the next: loops that wait
// on their tanh (the ladder's) then have all K chains in the processor's window at once, where
// one tanh after another would leave it holding one or two. Each lane's bits are tanh's above.
template <std::size_t K>
inline void tanh (__m128 (&x)[K]) noexcept
{
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto threshold = _mm_set1_ps (0.625f);
    const auto one = _mm_set1_ps (1.0f);
    // The arrays change meaning from loop to loop. e holds the doubled argument, then the
    // exponential, then the large branch's result; r holds n as a float, then the reduced
    // remainder.
    __m128 a[K], sign[K], e[K], r[K], n[K], z[K], p[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        sign[q] = _mm_and_ps (x[q], signBit);
        a[q] = _mm_andnot_ps (signBit, x[q]);
    }

    // The large branch first: it is the longer chain.
    for (std::size_t q = 0; q < K; ++q)
    {
        const auto clamped = _mm_max_ps (_mm_min_ps (a[q], _mm_set1_ps (10.0f)), threshold);
        e[q] = _mm_add_ps (clamped, clamped);
    }

    const auto magic = _mm_set1_ps (12582912.0f);

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto shifted = _mm_add_ps (_mm_mul_ps (e[q], _mm_set1_ps (1.44269504088896341f)), magic);
        // n is an integer stored in a float register; the casts only relabel the bits and convert
        // nothing.
        n[q] = _mm_castsi128_ps (_mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_castps_si128 (magic)));
        r[q] = _mm_sub_ps (shifted, magic);
    }

    // First part of the ln2 reduction. It updates e and leaves r alone, because the next loop
    // still needs n from it.
    for (std::size_t q = 0; q < K; ++q)
        e[q] = _mm_sub_ps (e[q], _mm_mul_ps (r[q], _mm_set1_ps (0.693359375f)));

    // r is read as n and replaced by the remainder in one statement, so nothing after this loop
    // can use r as n; the scaling takes it from the array n instead.
    for (std::size_t q = 0; q < K; ++q)
        r[q] = _mm_sub_ps (e[q], _mm_mul_ps (r[q], _mm_set1_ps (-2.12194440e-4f)));

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto v = r[q];
        const auto vv = _mm_mul_ps (v, v);
        const auto low = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.6666665459e-1f), v), _mm_set1_ps (5.0000001201e-1f));
        const auto middle = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (8.3334519073e-3f), v), _mm_set1_ps (4.1665795894e-2f));
        const auto high = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.9875691500e-4f), v), _mm_set1_ps (1.3981999507e-3f));
        const auto poly = _mm_add_ps (low, _mm_mul_ps (vv, _mm_add_ps (middle, _mm_mul_ps (vv, high))));
        // From here e is e^r, still without its power of two.
        e[q] = _mm_add_ps (_mm_mul_ps (poly, vv), _mm_add_ps (v, one));
    }

    for (std::size_t q = 0; q < K; ++q)
    {
        // Reads n back as integer bits before the shift into the exponent field.
        const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_castps_si128 (n[q]), _mm_set1_epi32 (127)), 23));
        e[q] = _mm_mul_ps (e[q], scale);
    }

    // e now becomes the finished large branch, the value the final selection reads.
    for (std::size_t q = 0; q < K; ++q)
        e[q] = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e[q], one)));

    // The small branch fills the large one's waits.
    for (std::size_t q = 0; q < K; ++q)
    {
        z[q] = _mm_mul_ps (a[q], a[q]);
        // The first Horner step shares the loop with the square, which leaves three steps for the
        // loops below.
        p[q] = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (-5.70498872745e-3f), z[q]), _mm_set1_ps (2.06390887954e-2f));
    }

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm_add_ps (_mm_mul_ps (p[q], z[q]), _mm_set1_ps (-5.37397155531e-2f));

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm_add_ps (_mm_mul_ps (p[q], z[q]), _mm_set1_ps (1.33314422036e-1f));

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm_add_ps (_mm_mul_ps (p[q], z[q]), _mm_set1_ps (-3.33332819422e-1f));

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto small = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p[q], z[q]), a[q]), a[q]);
        const auto useSmall = _mm_cmpnge_ps (a[q], threshold);
        const auto magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, e[q]));
        // The only write to x, made after sign and a have taken all that is needed from it.
        x[q] = _mm_or_ps (magnitude, sign[q]);
    }
}

// The same in eight lanes, operation for operation, so that each lane's bits are those of the
// four-lane form.
TESK_WIDE inline __m256 expPositive (__m256 x) noexcept
{
    const auto magic = _mm256_set1_ps (12582912.0f);
    const auto shifted = _mm256_add_ps (_mm256_mul_ps (x, _mm256_set1_ps (1.44269504088896341f)), magic);
    // Integer arithmetic on eight lanes is an AVX2 instruction, not plain AVX, so this function
    // needs the target that TESK_WIDE sets.
    const auto n = _mm256_sub_epi32 (_mm256_castps_si256 (shifted), _mm256_castps_si256 (magic));
    const auto fn = _mm256_sub_ps (shifted, magic);
    // Multiply and subtract stay separate: a fused form would round once instead of twice and
    // could change the last bit against the four-lane result.
    x = _mm256_sub_ps (x, _mm256_mul_ps (fn, _mm256_set1_ps (0.693359375f)));
    x = _mm256_sub_ps (x, _mm256_mul_ps (fn, _mm256_set1_ps (-2.12194440e-4f)));

    const auto z = _mm256_mul_ps (x, x);
    const auto low = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.6666665459e-1f), x), _mm256_set1_ps (5.0000001201e-1f));
    const auto middle = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (8.3334519073e-3f), x), _mm256_set1_ps (4.1665795894e-2f));
    const auto high = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.9875691500e-4f), x), _mm256_set1_ps (1.3981999507e-3f));
    const auto poly = _mm256_add_ps (low, _mm256_mul_ps (z, _mm256_add_ps (middle, _mm256_mul_ps (z, high))));
    const auto y = _mm256_add_ps (_mm256_mul_ps (poly, z), _mm256_add_ps (x, _mm256_set1_ps (1.0f)));

    const auto scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23));
    return _mm256_mul_ps (y, scale);
}

// May run only on a processor with AVX2; the caller has to make that choice before it gets here.
TESK_WIDE inline __m256 tanh (__m256 x) noexcept
{
    const auto signBit = _mm256_set1_ps (-0.0f);
    const auto sign = _mm256_and_ps (x, signBit);
    const auto a = _mm256_andnot_ps (signBit, x);

    const auto z = _mm256_mul_ps (a, a);
    auto p = _mm256_set1_ps (-5.70498872745e-3f);
    p = _mm256_add_ps (_mm256_mul_ps (p, z), _mm256_set1_ps (2.06390887954e-2f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), _mm256_set1_ps (-5.37397155531e-2f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), _mm256_set1_ps (1.33314422036e-1f));
    p = _mm256_add_ps (_mm256_mul_ps (p, z), _mm256_set1_ps (-3.33332819422e-1f));
    const auto small = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (p, z), a), a);

    const auto clamped = _mm256_max_ps (_mm256_min_ps (a, _mm256_set1_ps (10.0f)), _mm256_set1_ps (0.625f));
    const auto e = expPositive (_mm256_add_ps (clamped, clamped));
    const auto large = _mm256_sub_ps (_mm256_set1_ps (1.0f), _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (e, _mm256_set1_ps (1.0f))));

    // The unordered predicate is true for NaN, matching the four-lane comparison, so NaN lanes
    // take the small branch here too.
    const auto useSmall = _mm256_cmp_ps (a, _mm256_set1_ps (0.625f), _CMP_NGE_UQ);
    const auto magnitude = _mm256_or_ps (_mm256_and_ps (useSmall, small), _mm256_andnot_ps (useSmall, large));
    return _mm256_or_ps (magnitude, sign);
}
// The same in eight lanes.
template <std::size_t K>
TESK_WIDE inline void tanh (__m256 (&x)[K]) noexcept
{
    const auto signBit = _mm256_set1_ps (-0.0f);
    const auto threshold = _mm256_set1_ps (0.625f);
    const auto one = _mm256_set1_ps (1.0f);
    // The arrays are reused in the same sequence as in the four-lane form, so the order of the
    // loops matters in the same way.
    __m256 a[K], sign[K], e[K], r[K], n[K], z[K], p[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        sign[q] = _mm256_and_ps (x[q], signBit);
        a[q] = _mm256_andnot_ps (signBit, x[q]);
    }

    // The large branch first: it is the longer chain.
    for (std::size_t q = 0; q < K; ++q)
    {
        const auto clamped = _mm256_max_ps (_mm256_min_ps (a[q], _mm256_set1_ps (10.0f)), threshold);
        e[q] = _mm256_add_ps (clamped, clamped);
    }

    const auto magic = _mm256_set1_ps (12582912.0f);

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto shifted = _mm256_add_ps (_mm256_mul_ps (e[q], _mm256_set1_ps (1.44269504088896341f)), magic);
        n[q] = _mm256_castsi256_ps (_mm256_sub_epi32 (_mm256_castps_si256 (shifted), _mm256_castps_si256 (magic)));
        r[q] = _mm256_sub_ps (shifted, magic);
    }

    for (std::size_t q = 0; q < K; ++q)
        e[q] = _mm256_sub_ps (e[q], _mm256_mul_ps (r[q], _mm256_set1_ps (0.693359375f)));

    // Overwrites n in r with the remainder, which is why the loop before it has to run first.
    for (std::size_t q = 0; q < K; ++q)
        r[q] = _mm256_sub_ps (e[q], _mm256_mul_ps (r[q], _mm256_set1_ps (-2.12194440e-4f)));

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto v = r[q];
        const auto vv = _mm256_mul_ps (v, v);
        const auto low = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.6666665459e-1f), v), _mm256_set1_ps (5.0000001201e-1f));
        const auto middle = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (8.3334519073e-3f), v), _mm256_set1_ps (4.1665795894e-2f));
        const auto high = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.9875691500e-4f), v), _mm256_set1_ps (1.3981999507e-3f));
        const auto poly = _mm256_add_ps (low, _mm256_mul_ps (vv, _mm256_add_ps (middle, _mm256_mul_ps (vv, high))));
        e[q] = _mm256_add_ps (_mm256_mul_ps (poly, vv), _mm256_add_ps (v, one));
    }

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto scale = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_castps_si256 (n[q]), _mm256_set1_epi32 (127)), 23));
        e[q] = _mm256_mul_ps (e[q], scale);
    }

    // Turns the exponential in e into the large branch's result.
    for (std::size_t q = 0; q < K; ++q)
        e[q] = _mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (e[q], one)));

    // The small branch fills the large one's waits.
    for (std::size_t q = 0; q < K; ++q)
    {
        z[q] = _mm256_mul_ps (a[q], a[q]);
        p[q] = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (-5.70498872745e-3f), z[q]), _mm256_set1_ps (2.06390887954e-2f));
    }

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm256_add_ps (_mm256_mul_ps (p[q], z[q]), _mm256_set1_ps (-5.37397155531e-2f));

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm256_add_ps (_mm256_mul_ps (p[q], z[q]), _mm256_set1_ps (1.33314422036e-1f));

    for (std::size_t q = 0; q < K; ++q)
        p[q] = _mm256_add_ps (_mm256_mul_ps (p[q], z[q]), _mm256_set1_ps (-3.33332819422e-1f));

    for (std::size_t q = 0; q < K; ++q)
    {
        const auto small = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (p[q], z[q]), a[q]), a[q]);
        // Lanes of one register may choose differently, since the mask is per lane.
        const auto useSmall = _mm256_cmp_ps (a[q], threshold, _CMP_NGE_UQ);
        const auto magnitude = _mm256_or_ps (_mm256_and_ps (useSmall, small), _mm256_andnot_ps (useSmall, e[q]));
        x[q] = _mm256_or_ps (magnitude, sign[q]);
    }
}
} // namespace vectorTanh
} // namespace tesk
