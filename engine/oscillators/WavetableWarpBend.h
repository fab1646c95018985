#pragma once

#include <cmath>
#include <emmintrin.h>

#include "engine/oscillators/WavetableLanes.h"

namespace tesk
{
// The warps made of plain arithmetic, PWM (3), Mirror (5) and Quantize (6), on four lanes two to
// a register. Each lane takes warpPhase's very operations in its order, both sides of its compare
// worked out and one kept, and the wrap of values well inside the int range: the bend is the same
// to the bit.
template <int warp>
struct WarpBend : WavetableLanes::BlockBend
{
    static_assert (warp == 3 || warp == 5 || warp == 6);

    double amount;

    void bendRun (double (*phi)[WavetableLanes::kWidth], int samples, int first, int active) const noexcept
    {
        static_cast<void> (first);
        static_cast<void> (active);

        for (int s = 0; s < samples; ++s)
        {
            _mm_store_pd (phi[s], bend (_mm_load_pd (phi[s])));
            _mm_store_pd (phi[s] + 2, bend (_mm_load_pd (phi[s] + 2)));
        }
    }

    __m128d bend (__m128d p) const noexcept
    {
        const auto half = _mm_set1_pd (0.5);

        if constexpr (warp == 3)
        {
            const double c = 0.5 + 0.45 * amount;
            const auto below = _mm_div_pd (_mm_mul_pd (half, p), _mm_set1_pd (c));
            const auto above = _mm_add_pd (half, _mm_div_pd (_mm_mul_pd (half, _mm_sub_pd (p, _mm_set1_pd (c))),
                                                             _mm_set1_pd (1.0 - c)));
            const auto lower = _mm_cmplt_pd (p, _mm_set1_pd (c));
            p = _mm_or_pd (_mm_and_pd (lower, below), _mm_andnot_pd (lower, above));
        }
        else if constexpr (warp == 6)
        {
            const double steps = std::round (60.0 * amount) + 4.0;
            const auto x = _mm_mul_pd (_mm_set1_pd (steps), p);
            const auto sign = _mm_set1_pd (-0.0);

            // A NaN or a step count past the int range takes the one-lane floor and wrap.
            const auto inRange = _mm_cmplt_pd (_mm_andnot_pd (sign, x), _mm_set1_pd (2147483648.0));
            if (_mm_movemask_pd (inRange) != 3)
            {
                alignas (16) double lanes[2];
                _mm_store_pd (lanes, p);
                for (auto& phi : lanes)
                    phi = wrapPhase (std::floor (steps * phi) / steps);
                return _mm_load_pd (lanes);
            }

            // Floor by truncation, one down below zero; -0.0 keeps its sign as floor does.
            auto whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
            whole = _mm_sub_pd (whole, _mm_and_pd (_mm_cmpgt_pd (whole, x), _mm_set1_pd (1.0)));
            whole = _mm_or_pd (whole, _mm_and_pd (x, sign));
            p = _mm_div_pd (whole, _mm_set1_pd (steps));
        }
        else
        {
            const auto two = _mm_set1_pd (2.0);
            const auto rising = _mm_mul_pd (two, p);
            const auto falling = _mm_sub_pd (two, _mm_mul_pd (two, p));
            const auto lower = _mm_cmplt_pd (p, half);
            const auto m = _mm_or_pd (_mm_and_pd (lower, rising), _mm_andnot_pd (lower, falling));
            p = _mm_add_pd (p, _mm_mul_pd (_mm_set1_pd (amount), _mm_sub_pd (m, p)));
        }

        return WavetableLanes::wrap (p);
    }
};
} // namespace tesk
