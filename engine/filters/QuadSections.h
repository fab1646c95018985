#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include <emmintrin.h>

#include "engine/filters/StereoSections.h"

namespace tesk
{
// Voices' stereo filters two voices to an SSE register: { first left, first right, second left,
// second right }, and up to four such quads in one loop. A filter's loop waits on its own last
// result, so one voice leaves the processor idle most of the time; several voices' loops share
// the wait. Each lane does the stereo pair's (and so the scalar section's) operations in the same
// order with its own voice's coefficients, so a voice renders the same bits alone or grouped.
namespace quadSections
{
constexpr std::size_t kMaxQuads = 4;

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

    Channels offset (int start) const noexcept { return { { data[0] + start, data[1] + start, data[2] + start, data[3] + start } }; }
};

// Two voices' sections and their four channels (filtered in place).
template <typename Section>
struct Quad
{
    std::array<Section, 2>* first;
    std::array<Section, 2>* second;
    Channels io;
    float firstWet, secondWet;
};

// Runs K quads' lanes over count samples: lanes[k].step (input frame, dry frame) gives the output
// frame; in[k] holds the filter's input and io[k] the dry samples, overwritten with the output.
template <std::size_t K, typename Lanes>
void runFrames (Lanes (&lanes)[K], const Channels (&in)[K], const Channels (&io)[K], int count) noexcept
{
    int s = 0;

    for (; s + 4 <= count; s += 4)
    {
        __m128 x[K][4], dry[K][4];

        for (std::size_t q = 0; q < K; ++q)
        {
            in[q].load4 (s, x[q]);
            io[q].load4 (s, dry[q]);
        }

        for (int i = 0; i < 4; ++i)
            for (std::size_t q = 0; q < K; ++q)
                dry[q][i] = lanes[q].step (x[q][i], dry[q][i]);

        for (std::size_t q = 0; q < K; ++q)
            io[q].store4 (s, dry[q]);
    }

    for (; s < count; ++s)
        for (std::size_t q = 0; q < K; ++q)
            io[q].store (s, lanes[q].step (in[q].load (s), io[q].load (s)));
}

template <bool twoStages, bool lowOnly>
struct SvfQuadLanes
{
    stereoSections::SvfLanes f;
    __m128 a1, a2, b1, b2, w;

    void load (const Quad<Svf>& quad) noexcept
    {
        f = stereoSections::SvfLanes ((*quad.first)[0], (*quad.second)[0]);
        a1 = states (quad, &Svf::stage1State1);
        a2 = states (quad, &Svf::stage1State2);
        b1 = states (quad, &Svf::stage2State1);
        b2 = states (quad, &Svf::stage2State2);
        w = lanesOf (quad.firstWet, quad.secondWet);
    }

    static __m128 states (const Quad<Svf>& quad, float Svf::*state) noexcept
    {
        const auto& a = *quad.first;
        const auto& b = *quad.second;
        return quadOf (a[0].*state, a[1].*state, b[0].*state, b[1].*state);
    }

    __m128 step (__m128 x, __m128) noexcept
    {
        auto y = f.template step<lowOnly> (x, a1, a2);

        if constexpr (twoStages)
            y = f.template step<lowOnly> (y, b1, b2);

        return _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), w));
    }

    void storeStates (const Quad<Svf>& quad) const noexcept
    {
        Svf* sections[4] { &(*quad.first)[0], &(*quad.first)[1], &(*quad.second)[0], &(*quad.second)[1] };

        for (int c = 0; c < 4; ++c)
        {
            sections[c]->stage1State1 = lane (a1, c);
            sections[c]->stage1State2 = lane (a2, c);
            sections[c]->stage2State1 = lane (b1, c);
            sections[c]->stage2State2 = lane (b2, c);
        }
    }
};

struct LadderQuadLanes
{
    __m128 G, c1, c2, c3, c4, k, loopScale, w;
    __m128 s1, s2, s3, s4;

    void load (const Quad<Ladder>& quad) noexcept
    {
        const auto& a = *quad.first;
        const auto& b = *quad.second;
        const auto& p = a[0];
        const auto& q = b[0];
        const auto pOneMinusG = 1.0f - p.G;
        const auto qOneMinusG = 1.0f - q.G;
        G = lanesOf (p.G, q.G);
        c1 = lanesOf (p.G * p.G * p.G * pOneMinusG, q.G * q.G * q.G * qOneMinusG);
        c2 = lanesOf (p.G * p.G * pOneMinusG, q.G * q.G * qOneMinusG);
        c3 = lanesOf (p.G * pOneMinusG, q.G * qOneMinusG);
        c4 = lanesOf (pOneMinusG, qOneMinusG);
        k = lanesOf (p.k, q.k);
        loopScale = lanesOf (p.loopScale, q.loopScale);
        w = lanesOf (quad.firstWet, quad.secondWet);
        s1 = quadOf (a[0].s1, a[1].s1, b[0].s1, b[1].s1);
        s2 = quadOf (a[0].s2, a[1].s2, b[0].s2, b[1].s2);
        s3 = quadOf (a[0].s3, a[1].s3, b[0].s3, b[1].s3);
        s4 = quadOf (a[0].s4, a[1].s4, b[0].s4, b[1].s4);
    }

    __m128 onePole (__m128 v, __m128& state) const noexcept
    {
        const auto t = _mm_mul_ps (_mm_sub_ps (v, state), G);
        const auto y = _mm_add_ps (t, state);
        state = _mm_add_ps (y, t);
        return y;
    }

    __m128 step (__m128 x, __m128 dry) noexcept
    {
        const auto estimate = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c1, s1), _mm_mul_ps (c2, s2)), _mm_mul_ps (c3, s3)),
                                          _mm_mul_ps (c4, s4));
        const auto u = vectorTanh::tanh (_mm_mul_ps (_mm_sub_ps (x, _mm_mul_ps (k, estimate)), loopScale));
        const auto y = onePole (onePole (onePole (onePole (u, s1), s2), s3), s4);
        return _mm_add_ps (dry, _mm_mul_ps (_mm_sub_ps (y, dry), w));
    }

    void storeStates (const Quad<Ladder>& quad) const noexcept
    {
        Ladder* sections[4] { &(*quad.first)[0], &(*quad.first)[1], &(*quad.second)[0], &(*quad.second)[1] };

        for (int c = 0; c < 4; ++c)
        {
            sections[c]->s1 = lane (s1, c);
            sections[c]->s2 = lane (s2, c);
            sections[c]->s3 = lane (s3, c);
            sections[c]->s4 = lane (s4, c);
        }
    }
};

template <std::size_t K, bool twoStages, bool lowOnly>
void runSvfs (const Quad<Svf>* quads, int count) noexcept
{
    SvfQuadLanes<twoStages, lowOnly> lanes[K];
    Channels io[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        lanes[q].load (quads[q]);
        io[q] = quads[q].io;
    }

    runFrames<K> (lanes, io, io, count);

    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (quads[q]);
}

// The drive stage runs per voice over a run of samples first (see stereoSections::driveLadder),
// then the loops of all K quads together.
template <std::size_t K, Ladder::DriveStage stage>
void runLadders (const Quad<Ladder>* quads, int count) noexcept
{
    constexpr auto run = stereoSections::kLadderRun;
    float driven[K][4][static_cast<std::size_t> (run)];
    LadderQuadLanes lanes[K];
    Channels in[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        lanes[q].load (quads[q]);
        in[q] = Channels { { driven[q][0], driven[q][1], driven[q][2], driven[q][3] } };
    }

    for (int start = 0; start < count; start += run)
    {
        const auto n = std::min (run, count - start);
        Channels io[K];

        for (std::size_t q = 0; q < K; ++q)
        {
            io[q] = quads[q].io.offset (start);
            stereoSections::driveLadder<stage> (*quads[q].first, io[q].data[0], io[q].data[1], n, driven[q][0], driven[q][1]);
            stereoSections::driveLadder<stage> (*quads[q].second, io[q].data[2], io[q].data[3], n, driven[q][2], driven[q][3]);
        }

        runFrames<K> (lanes, in, io, n);
    }

    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (quads[q]);
}

// Runs count quads of one kind, up to kMaxQuads at a time.
template <typename Section, template <std::size_t> class Kernel>
void runAll (const Quad<Section>* quads, std::size_t quadCount, int count) noexcept
{
    for (std::size_t done = 0; done < quadCount;)
    {
        const auto k = std::min (kMaxQuads, quadCount - done);

        switch (k)
        {
            case 4: Kernel<4>::run (quads + done, count); break;
            case 3: Kernel<3>::run (quads + done, count); break;
            case 2: Kernel<2>::run (quads + done, count); break;
            default: Kernel<1>::run (quads + done, count); break;
        }

        done += k;
    }
}
} // namespace quadSections
} // namespace tesk
