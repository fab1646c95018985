/*
 * Computes an in-place radix-2 Fourier transform: the points are put in bit-reversed order, then
 * merged into spans of 2, 4, 8 and so on up to the full size. The twiddles and index tables are
 * built on the first call and only read afterwards, so calls on separate data can share them. That
 * first call also allocates, which later ones do not.
 */
#include "anneal/Transform.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace tesk::anneal
{
namespace
{
struct Tables
{
    Tables()
    {
        // Stage of span 2h reads its h twiddles from [h, 2h): every size shares them.
        constexpr auto size = static_cast<size_t> (1) << kMaxTransformOrder;
        twiddles.resize (size);
        for (size_t half = 1; half < size; half <<= 1)
        {
            for (size_t k = 0; k < half; ++k)
            {
                // A span of 2h turns by 2 pi k / 2h, hence pi k / h. With half = 2, slots 2 and 3
                // hold 1 and -i.
                const auto phase = -M_PI * static_cast<double> (k) / static_cast<double> (half);
                twiddles[half + k] = { std::cos (phase), std::sin (phase) };
            }
        }

        for (int order = 1; order <= kMaxTransformOrder; ++order)
        {
            const auto n = static_cast<std::uint32_t> (1) << order;
            auto& table = reversed[static_cast<size_t> (order)];
            table.resize (n);
            for (std::uint32_t i = 0; i < n; ++i)
            {
                // Mirrors the lowest order bits: for order 3, 1 (001) becomes 4 (100) and 6 (110)
                // becomes 3 (011).
                std::uint32_t r = 0;
                for (int b = 0; b < order; ++b)
                    r |= ((i >> b) & 1u) << (order - 1 - b);
                table[i] = r;
            }
        }
    }

    std::vector<ComplexD> twiddles;
    // Indexed by order itself, so entry 0 stays empty.
    std::vector<std::uint32_t> reversed[kMaxTransformOrder + 1];
};

const Tables& tables()
{
    static const Tables t;
    return t;
}
} // namespace

void forwardTransform (ComplexD* data, int order) noexcept
{
    // An order out of range leaves the data untouched and reports nothing, so callers must bound
    // it themselves.
    if (order < 1 || order > kMaxTransformOrder)
        return;

    const auto& t = tables();
    const auto size = static_cast<size_t> (1) << order;
    const auto& reversed = t.reversed[static_cast<size_t> (order)];

    // Reversal is its own inverse: without this test each pair would be swapped twice and end up
    // where it began.
    for (size_t i = 0; i < size; ++i)
        if (i < reversed[i])
            std::swap (data[i], data[reversed[i]]);

    // The first span needs no products.
    for (size_t i = 0; i < size; i += 2)
    {
        const auto u = data[i], v = data[i + 1];
        data[i] = { u.re + v.re, u.im + v.im };
        data[i + 1] = { u.re - v.re, u.im - v.im };
    }

    for (size_t half = 2; half < size; half <<= 1)
    {
        const auto* w = t.twiddles.data() + half;

        for (size_t start = 0; start < size; start += 2 * half)
        {
            auto* u = data + start;
            // With size 8 and half 2, points 0 and 1 pair with 2 and 3, then 4 and 5 with 6 and 7.
            auto* v = u + half;

           #if defined (__SSE2__)
            auto* pu = reinterpret_cast<double*> (u);
            auto* pv = reinterpret_cast<double*> (v);
            const auto* pw = reinterpret_cast<const double*> (w);

            for (size_t k = 0; k < half; ++k)
            {
                const auto x = _mm_loadu_pd (pv + 2 * k);                     // (vr, vi)
                const auto re = _mm_set1_pd (pw[2 * k]);                       // (wr, wr)
                // _mm_set_pd takes the high lane first, so -wi lands in the low one.
                const auto im = _mm_set_pd (pw[2 * k + 1], -pw[2 * k + 1]);    // (-wi, wi)
                const auto swapped = _mm_shuffle_pd (x, x, 1);                 // (vi, vr)
                // (vr wr - vi wi, vi wr + vr wi): a sum with a negated product rounds as the
                // difference does.
                const auto product = _mm_add_pd (_mm_mul_pd (x, re), _mm_mul_pd (swapped, im));
                const auto y = _mm_loadu_pd (pu + 2 * k);
                _mm_storeu_pd (pu + 2 * k, _mm_add_pd (y, product));
                _mm_storeu_pd (pv + 2 * k, _mm_sub_pd (y, product));
            }
           #else
            for (size_t k = 0; k < half; ++k)
            {
                const auto p = ComplexD { v[k].re * w[k].re - v[k].im * w[k].im, v[k].im * w[k].re + v[k].re * w[k].im };
                // v goes first because it needs the old u; p already holds what was needed of the
                // old v.
                v[k] = { u[k].re - p.re, u[k].im - p.im };
                u[k] = { u[k].re + p.re, u[k].im + p.im };
            }
           #endif
        }
    }
}
} // namespace tesk::anneal
