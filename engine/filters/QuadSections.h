#pragma once

#include <algorithm>
#include <array>

#include <emmintrin.h>

#include "engine/filters/StereoSections.h"

namespace tesk
{
// Two voices' stereo filters in the four lanes of one SSE register: { first left, first right,
// second left, second right }. A filter's loop waits on its own last result, so one voice leaves
// the processor idle most of the time; two voices' loops share the wait. Each lane does the stereo
// pair's (and so the scalar section's) operations in the same order with its own voice's
// coefficients, so a voice renders the same bits alone or paired.
namespace quadSections
{
inline __m128 lanesOf (float first, float second) noexcept { return _mm_setr_ps (first, first, second, second); }

inline __m128 quadOf (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }

inline float lane (__m128 v, int index) noexcept { return stereoSections::lane (v, index); }

// Four channels of samples, read and written four samples at a time through a transpose.
struct Channels
{
    float* data[4];

    void load4 (int s, __m128 (&frames)[4]) const noexcept
    {
        for (int c = 0; c < 4; ++c)
            frames[c] = _mm_loadu_ps (data[c] + s);

        _MM_TRANSPOSE4_PS (frames[0], frames[1], frames[2], frames[3]);
    }

    void store4 (int s, __m128 (&frames)[4]) const noexcept
    {
        _MM_TRANSPOSE4_PS (frames[0], frames[1], frames[2], frames[3]);

        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps (data[c] + s, frames[c]);
    }

    __m128 load (int s) const noexcept { return _mm_setr_ps (data[0][s], data[1][s], data[2][s], data[3][s]); }

    void store (int s, __m128 v) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);

        for (int c = 0; c < 4; ++c)
            data[c][s] = lanes[c];
    }
};

// Runs step (input frame, dry frame) -> output frame over count samples of in (the filter's input)
// and io (dry in, output out; may be the same buffers as in).
template <typename Step>
void runFrames (const Channels& in, const Channels& io, int count, Step&& step) noexcept
{
    int s = 0;

    for (; s + 4 <= count; s += 4)
    {
        __m128 x[4], dry[4];
        in.load4 (s, x);
        io.load4 (s, dry);

        for (int i = 0; i < 4; ++i)
            dry[i] = step (x[i], dry[i]);

        io.store4 (s, dry);
    }

    for (; s < count; ++s)
        io.store (s, step (in.load (s), io.load (s)));
}

template <bool twoStages, bool lowOnly>
void runSvf (std::array<Svf, 2>& a, std::array<Svf, 2>& b, float* aLeft, float* aRight, float* bLeft, float* bRight,
             int count, float wetA, float wetB) noexcept
{
    stereoSections::SvfLanes f (a[0], b[0]);
    auto a1 = quadOf (a[0].stage1State1, a[1].stage1State1, b[0].stage1State1, b[1].stage1State1);
    auto a2 = quadOf (a[0].stage1State2, a[1].stage1State2, b[0].stage1State2, b[1].stage1State2);
    auto b1 = quadOf (a[0].stage2State1, a[1].stage2State1, b[0].stage2State1, b[1].stage2State1);
    auto b2 = quadOf (a[0].stage2State2, a[1].stage2State2, b[0].stage2State2, b[1].stage2State2);
    const auto w = lanesOf (wetA, wetB);
    const Channels io { { aLeft, aRight, bLeft, bRight } };

    runFrames (io, io, count, [&] (__m128 x, __m128) {
        auto y = f.template step<lowOnly> (x, a1, a2);

        if constexpr (twoStages)
            y = f.template step<lowOnly> (y, b1, b2);

        return _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), w));
    });

    Svf* sections[4] { &a[0], &a[1], &b[0], &b[1] };

    for (int c = 0; c < 4; ++c)
    {
        sections[c]->stage1State1 = lane (a1, c);
        sections[c]->stage1State2 = lane (a2, c);
        sections[c]->stage2State1 = lane (b1, c);
        sections[c]->stage2State2 = lane (b2, c);
    }
}

template <Ladder::DriveStage stage>
void runLadder (std::array<Ladder, 2>& a, std::array<Ladder, 2>& b, float* aLeft, float* aRight, float* bLeft,
                float* bRight, int count, float wetA, float wetB) noexcept
{
    constexpr auto run = stereoSections::kLadderRun;
    float driven[4][run];
    const Channels in { { driven[0], driven[1], driven[2], driven[3] } };

    const auto& p = a[0];
    const auto& q = b[0];
    const auto pOneMinusG = 1.0f - p.G;
    const auto qOneMinusG = 1.0f - q.G;
    const auto G = lanesOf (p.G, q.G);
    const auto c1 = lanesOf (p.G * p.G * p.G * pOneMinusG, q.G * q.G * q.G * qOneMinusG);
    const auto c2 = lanesOf (p.G * p.G * pOneMinusG, q.G * q.G * qOneMinusG);
    const auto c3 = lanesOf (p.G * pOneMinusG, q.G * qOneMinusG);
    const auto c4 = lanesOf (pOneMinusG, qOneMinusG);
    const auto k = lanesOf (p.k, q.k);
    const auto loopScale = lanesOf (p.loopScale, q.loopScale);
    const auto w = lanesOf (wetA, wetB);

    auto s1 = quadOf (a[0].s1, a[1].s1, b[0].s1, b[1].s1);
    auto s2 = quadOf (a[0].s2, a[1].s2, b[0].s2, b[1].s2);
    auto s3 = quadOf (a[0].s3, a[1].s3, b[0].s3, b[1].s3);
    auto s4 = quadOf (a[0].s4, a[1].s4, b[0].s4, b[1].s4);

    const auto onePole = [&G] (__m128 v, __m128& state) {
        const auto t = _mm_mul_ps (_mm_sub_ps (v, state), G);
        const auto y = _mm_add_ps (t, state);
        state = _mm_add_ps (y, t);
        return y;
    };

    const auto step = [&] (__m128 x, __m128 dry) {
        const auto estimate = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c1, s1), _mm_mul_ps (c2, s2)), _mm_mul_ps (c3, s3)),
                                          _mm_mul_ps (c4, s4));
        const auto u = vectorTanh::tanh (_mm_mul_ps (_mm_sub_ps (x, _mm_mul_ps (k, estimate)), loopScale));
        const auto y = onePole (onePole (onePole (onePole (u, s1), s2), s3), s4);
        return _mm_add_ps (dry, _mm_mul_ps (_mm_sub_ps (y, dry), w));
    };

    for (int start = 0; start < count; start += run)
    {
        const auto n = std::min (run, count - start);
        stereoSections::driveLadder<stage> (a, aLeft + start, aRight + start, n, driven[0], driven[1]);
        stereoSections::driveLadder<stage> (b, bLeft + start, bRight + start, n, driven[2], driven[3]);
        runFrames (in, Channels { { aLeft + start, aRight + start, bLeft + start, bRight + start } }, n, step);
    }

    Ladder* sections[4] { &a[0], &a[1], &b[0], &b[1] };

    for (int c = 0; c < 4; ++c)
    {
        sections[c]->s1 = lane (s1, c);
        sections[c]->s2 = lane (s2, c);
        sections[c]->s3 = lane (s3, c);
        sections[c]->s4 = lane (s4, c);
    }
}
} // namespace quadSections
} // namespace tesk
