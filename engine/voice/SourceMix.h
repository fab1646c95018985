#pragma once

#include <xmmintrin.h>

#include "engine/SubBlock.h"

namespace tesk::sourceMix
{
// targetL and targetR plus left and right times their gains, four samples at a time: the very sums
// of the one-sample loop.
inline void addPanned (float* targetL, float* targetR, const float* left, const float* right, float gainL, float gainR,
                       int n) noexcept
{
    const auto gl = _mm_set1_ps (gainL);
    const auto gr = _mm_set1_ps (gainR);
    int s = 0;

    for (; s + 4 <= n; s += 4)
    {
        _mm_storeu_ps (targetL + s, _mm_add_ps (_mm_loadu_ps (targetL + s), _mm_mul_ps (_mm_loadu_ps (left + s), gl)));
        _mm_storeu_ps (targetR + s, _mm_add_ps (_mm_loadu_ps (targetR + s), _mm_mul_ps (_mm_loadu_ps (right + s), gr)));
    }

    for (; s < n; ++s)
    {
        targetL[s] += left[s] * gainL;
        targetR[s] += right[s] * gainR;
    }
}
// What addPanned adds into cleared buffers, without clearing them first: the samples from n on
// are cleared as before.
inline void setPanned (float* targetL, float* targetR, const float* left, const float* right, float gainL, float gainR,
                       int n) noexcept
{
    const auto zero = _mm_setzero_ps();
    const auto gl = _mm_set1_ps (gainL);
    const auto gr = _mm_set1_ps (gainR);
    int s = 0;

    for (; s + 4 <= n; s += 4)
    {
        _mm_storeu_ps (targetL + s, _mm_add_ps (zero, _mm_mul_ps (_mm_loadu_ps (left + s), gl)));
        _mm_storeu_ps (targetR + s, _mm_add_ps (zero, _mm_mul_ps (_mm_loadu_ps (right + s), gr)));
    }

    for (; s < n; ++s)
    {
        targetL[s] = 0.0f + left[s] * gainL;
        targetR[s] = 0.0f + right[s] * gainR;
    }

    for (; s < kSubBlockSize; ++s)
        targetL[s] = targetR[s] = 0.0f;
}
} // namespace tesk::sourceMix
