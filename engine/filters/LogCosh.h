#pragma once

#include <cstddef>

#include <immintrin.h>

#include "engine/WideLanes.h"

namespace tesk
{
// log cosh (v) of two doubles at once, as |v| + log1p (e^-2|v|) - ln 2, within a few units in
// the last place of a double: e^x by range reduction to |r| <= ln2 / 2 and its Taylor series to
// r^13, log1p (e) for e in [0, 1] as 2 atanh (e / (2 + e)) by its series. The drive's
// antiderivative divides differences of these by input steps down to 1e-5, which a double this
// close keeps far below float rounding. SSE2, no table, no branch; the wide kernels have the same in
// four lanes, operation for operation.
namespace logCoshLanes
{
// The sum of c[i] x^i (c[0] the constant term) as four Horner chains in x^4, so that the chain
// a caller waits on is a quarter as long.
template <std::size_t size>
[[gnu::always_inline]] inline __m128d polynomial (const double (&c)[size], __m128d x) noexcept
{
    constexpr int count = static_cast<int> (size);
    const auto x2 = _mm_mul_pd (x, x);
    const auto x4 = _mm_mul_pd (x2, x2);
    __m128d part[4];

#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
    {
        int i = j + 4 * ((count - 1 - j) / 4);
        auto q = _mm_set1_pd (j < count ? c[static_cast<std::size_t> (i)] : 0.0);

#pragma GCC unroll 8
        for (i -= 4; i >= 0; i -= 4)
            q = _mm_add_pd (_mm_mul_pd (q, x4), _mm_set1_pd (c[static_cast<std::size_t> (i)]));

        part[j] = q;
    }

    return _mm_add_pd (_mm_add_pd (part[0], _mm_mul_pd (x, part[1])), _mm_mul_pd (x2, _mm_add_pd (part[2], _mm_mul_pd (x, part[3]))));
}

// e^x for x in [-708, 0].
inline __m128d expNonPositive (__m128d x) noexcept
{
    // n = round (x / ln2) by the double adder: adding 1.5 × 2^52 leaves n in the low bits.
    const auto magic = _mm_set1_pd (6755399441055744.0);
    const auto shifted = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (1.4426950408889634074)), magic);
    const auto n = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (magic));
    const auto fn = _mm_sub_pd (shifted, magic);

    // ln2 in two parts, the first short enough that fn times it is exact.
    auto r = _mm_sub_pd (x, _mm_mul_pd (fn, _mm_set1_pd (6.93147180369123816490e-01)));
    r = _mm_sub_pd (r, _mm_mul_pd (fn, _mm_set1_pd (1.90821492927058770002e-10)));

    static constexpr double inverseFactorials[] { 1.0,           1.0,            0.5,             1.0 / 6.0,
                                                  1.0 / 24.0,    1.0 / 120.0,    1.0 / 720.0,     1.0 / 5040.0,
                                                  1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                                  1.0 / 479001600.0, 1.0 / 6227020800.0 };
    const auto y = polynomial (inverseFactorials, r);

    const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (n, _mm_set1_epi64x (1023)), 52));
    return _mm_mul_pd (y, scale);
}

// log (1 + e) for e in [0, 1].
inline __m128d log1pUnit (__m128d e) noexcept
{
    const auto s = _mm_div_pd (e, _mm_add_pd (_mm_set1_pd (2.0), e)); // at most 1/3
    const auto z = _mm_mul_pd (s, s);

    // 1 + z/3 + z²/5 + ... + z^18/37: the first term left out is below 1e-17 of the result.
    static constexpr double inverseOdds[] { 1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,
                                            1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0,
                                            1.0 / 21.0, 1.0 / 23.0, 1.0 / 25.0, 1.0 / 27.0, 1.0 / 29.0,
                                            1.0 / 31.0, 1.0 / 33.0, 1.0 / 35.0, 1.0 / 37.0 };
    const auto p = polynomial (inverseOdds, z);

    return _mm_mul_pd (_mm_add_pd (s, s), p);
}

inline __m128d logCosh (__m128d v) noexcept
{
    const auto a = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
    // Past 354 e^-2|v| is below the last place of |v|: the clamp changes nothing there.
    const auto e = expNonPositive (_mm_max_pd (_mm_mul_pd (a, _mm_set1_pd (-2.0)), _mm_set1_pd (-708.0)));
    return _mm_sub_pd (_mm_add_pd (a, log1pUnit (e)), _mm_set1_pd (0.69314718055994530942));
}

inline double logCosh (double v) noexcept { return _mm_cvtsd_f64 (logCosh (_mm_set_sd (v))); }

// The same in four double lanes, operation for operation, so that each lane's bits are those of
// the two-lane form.
template <std::size_t size>
TESK_WIDE [[gnu::always_inline]] inline __m256d polynomial (const double (&c)[size], __m256d x) noexcept
{
    constexpr int count = static_cast<int> (size);
    const auto x2 = _mm256_mul_pd (x, x);
    const auto x4 = _mm256_mul_pd (x2, x2);
    __m256d part[4];

#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
    {
        int i = j + 4 * ((count - 1 - j) / 4);
        auto q = _mm256_set1_pd (j < count ? c[static_cast<std::size_t> (i)] : 0.0);

#pragma GCC unroll 8
        for (i -= 4; i >= 0; i -= 4)
            q = _mm256_add_pd (_mm256_mul_pd (q, x4), _mm256_set1_pd (c[static_cast<std::size_t> (i)]));

        part[j] = q;
    }

    return _mm256_add_pd (_mm256_add_pd (part[0], _mm256_mul_pd (x, part[1])),
                          _mm256_mul_pd (x2, _mm256_add_pd (part[2], _mm256_mul_pd (x, part[3]))));
}

TESK_WIDE inline __m256d expNonPositive (__m256d x) noexcept
{
    const auto magic = _mm256_set1_pd (6755399441055744.0);
    const auto shifted = _mm256_add_pd (_mm256_mul_pd (x, _mm256_set1_pd (1.4426950408889634074)), magic);
    const auto n = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (magic));
    const auto fn = _mm256_sub_pd (shifted, magic);

    auto r = _mm256_sub_pd (x, _mm256_mul_pd (fn, _mm256_set1_pd (6.93147180369123816490e-01)));
    r = _mm256_sub_pd (r, _mm256_mul_pd (fn, _mm256_set1_pd (1.90821492927058770002e-10)));

    static constexpr double inverseFactorials[] { 1.0,           1.0,            0.5,             1.0 / 6.0,
                                                  1.0 / 24.0,    1.0 / 120.0,    1.0 / 720.0,     1.0 / 5040.0,
                                                  1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                                  1.0 / 479001600.0, 1.0 / 6227020800.0 };
    const auto y = polynomial (inverseFactorials, r);

    const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (n, _mm256_set1_epi64x (1023)), 52));
    return _mm256_mul_pd (y, scale);
}

TESK_WIDE inline __m256d log1pUnit (__m256d e) noexcept
{
    const auto s = _mm256_div_pd (e, _mm256_add_pd (_mm256_set1_pd (2.0), e));
    const auto z = _mm256_mul_pd (s, s);

    static constexpr double inverseOdds[] { 1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,  1.0 / 9.0,
                                            1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0, 1.0 / 17.0, 1.0 / 19.0,
                                            1.0 / 21.0, 1.0 / 23.0, 1.0 / 25.0, 1.0 / 27.0, 1.0 / 29.0,
                                            1.0 / 31.0, 1.0 / 33.0, 1.0 / 35.0, 1.0 / 37.0 };
    const auto p = polynomial (inverseOdds, z);

    return _mm256_mul_pd (_mm256_add_pd (s, s), p);
}

TESK_WIDE inline __m256d logCosh (__m256d v) noexcept
{
    const auto a = _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
    const auto e = expNonPositive (_mm256_max_pd (_mm256_mul_pd (a, _mm256_set1_pd (-2.0)), _mm256_set1_pd (-708.0)));
    return _mm256_sub_pd (_mm256_add_pd (a, log1pUnit (e)), _mm256_set1_pd (0.69314718055994530942));
}
} // namespace logCoshLanes
} // namespace tesk
