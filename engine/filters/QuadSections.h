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

// The ladder's loop waits on a longer chain (its tanh) than K = 4 quads' work fills, and its
// states live in memory anyway, so up to eight quads share one loop.
constexpr std::size_t kMaxLadderQuads = 8;

inline __m128 lanesOf (float first, float second) noexcept { return stereoSections::SvfLanes::halves (first, second); }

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

// One state of the quad's four sections as lanes, and back.
template <typename Section>
__m128 statesOf (const Quad<Section>& quad, float Section::*state) noexcept
{
    const auto& a = *quad.first;
    const auto& b = *quad.second;
    return quadOf (a[0].*state, a[1].*state, b[0].*state, b[1].*state);
}

template <typename Section>
void storeStates (const Quad<Section>& quad, float Section::*state, __m128 lanes) noexcept
{
    Section* sections[4] { &(*quad.first)[0], &(*quad.first)[1], &(*quad.second)[0], &(*quad.second)[1] };

    for (int c = 0; c < 4; ++c)
        sections[c]->*state = lane (lanes, c);
}

// Runs K quads' lanes over count samples: lanes[k].step (input frame, dry frame) gives the output
// frame; in[k] holds the filter's input and io[k] the dry samples, overwritten with the output.
template <std::size_t K, typename Lanes>
[[gnu::always_inline]] inline void runFramesOn (Lanes (&lanes)[K], const Channels (&in)[K], const Channels (&io)[K], int count) noexcept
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

        // Unrolled, the SVF's states stay in registers; the ladder's do not fit, and spill worse.
        if constexpr (Lanes::interleaved)
        {
            for (int i = 0; i < 4; ++i)
                Lanes::steps (lanes, x, dry, i);
        }
        else if constexpr (Lanes::unrolled)
        {
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i)
#pragma GCC unroll 4
                for (std::size_t q = 0; q < K; ++q)
                    dry[q][i] = lanes[q].step (x[q][i], dry[q][i]);
        }
        else
        {
            for (int i = 0; i < 4; ++i)
                for (std::size_t q = 0; q < K; ++q)
                    dry[q][i] = lanes[q].step (x[q][i], dry[q][i]);
        }

        for (std::size_t q = 0; q < K; ++q)
            io[q].store4 (s, dry[q]);
    }

    for (; s < count; ++s)
        for (std::size_t q = 0; q < K; ++q)
            io[q].store (s, lanes[q].step (in[q].load (s), io[q].load (s)));
}

template <std::size_t K, typename Lanes>
void runFrames (Lanes (&lanes)[K], const Channels (&in)[K], const Channels (&io)[K], int count) noexcept
{
    // The interleaved ladder's lanes in a copy of their own: the caller's might be where the
    // samples are stored, as far as the compiler knows, and would be read again after every
    // store. The other loops run faster on the caller's lanes.
    if constexpr (Lanes::interleaved)
    {
        Lanes own[K];
        std::copy (lanes, lanes + K, own);
        runFramesOn<K> (own, in, io, count);
        std::copy (own, own + K, lanes);
    }
    else
        runFramesOn<K> (lanes, in, io, count);
}

template <bool twoStages, bool lowOnly>
struct SvfQuadLanes
{
    static constexpr bool unrolled = true;
    static constexpr bool interleaved = false;

    stereoSections::SvfLanes f;
    __m128 a1, a2, b1, b2, w;

    void load (const Quad<Svf>& quad) noexcept
    {
        f = stereoSections::SvfLanes ((*quad.first)[0], (*quad.second)[0]);
        a1 = statesOf (quad, &Svf::stage1State1);
        a2 = statesOf (quad, &Svf::stage1State2);
        b1 = statesOf (quad, &Svf::stage2State1);
        b2 = statesOf (quad, &Svf::stage2State2);
        w = lanesOf (quad.firstWet, quad.secondWet);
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
        quadSections::storeStates (quad, &Svf::stage1State1, a1);
        quadSections::storeStates (quad, &Svf::stage1State2, a2);
        quadSections::storeStates (quad, &Svf::stage2State1, b1);
        quadSections::storeStates (quad, &Svf::stage2State2, b2);
    }
};

struct LadderQuadLanes : stereoSections::LadderLanes
{
    static constexpr bool unrolled = false;
    static constexpr bool interleaved = true;

    // step for K quads, one operation at a time across them (see vectorTanh::tanh of K).
    template <std::size_t K>
    static void steps (LadderQuadLanes (&lanes)[K], const __m128 (&x)[K][4], __m128 (&dry)[K][4], int i) noexcept
    {
        __m128 v[K];

        for (std::size_t q = 0; q < K; ++q)
        {
            const auto& l = lanes[q];
            const auto estimate = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (l.c1, l.s1), _mm_mul_ps (l.c2, l.s2)), _mm_mul_ps (l.c3, l.s3)),
                                              _mm_mul_ps (l.c4, l.s4));
            v[q] = _mm_mul_ps (_mm_sub_ps (x[q][i], _mm_mul_ps (l.k, estimate)), l.loopScale);
        }

        vectorTanh::tanh (v);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s1);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s2);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s3);

        for (std::size_t q = 0; q < K; ++q)
        {
            const auto y = lanes[q].onePole (v[q], lanes[q].s4);
            dry[q][i] = _mm_add_ps (dry[q][i], _mm_mul_ps (_mm_sub_ps (y, dry[q][i]), lanes[q].w));
        }
    }

    void load (const Quad<Ladder>& quad) noexcept
    {
        setCoefficients ((*quad.first)[0], (*quad.second)[0], quad.firstWet, quad.secondWet);
        s1 = statesOf (quad, &Ladder::s1);
        s2 = statesOf (quad, &Ladder::s2);
        s3 = statesOf (quad, &Ladder::s3);
        s4 = statesOf (quad, &Ladder::s4);
    }

    void storeStates (const Quad<Ladder>& quad) const noexcept
    {
        quadSections::storeStates (quad, &Ladder::s1, s1);
        quadSections::storeStates (quad, &Ladder::s2, s2);
        quadSections::storeStates (quad, &Ladder::s3, s3);
        quadSections::storeStates (quad, &Ladder::s4, s4);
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

        if constexpr (stereoSections::drives (stage))
            runFrames<K> (lanes, in, io, n);
        else
            runFrames<K> (lanes, io, io, n);
    }

    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (quads[q]);
}

// Runs count quads of one kind, up to `most` (4 or 8) at a time.
template <typename Section, template <std::size_t> class Kernel, std::size_t most = kMaxQuads>
void runAll (const Quad<Section>* quads, std::size_t quadCount, int count) noexcept
{
    static_assert (most == 4 || most == 8);

    for (std::size_t done = 0; done < quadCount;)
    {
        const auto k = std::min (most, quadCount - done);

        if constexpr (most == 8)
        {
            if (k > 4)
            {
                switch (k)
                {
                    case 8: Kernel<8>::run (quads + done, count); break;
                    case 7: Kernel<7>::run (quads + done, count); break;
                    case 6: Kernel<6>::run (quads + done, count); break;
                    default: Kernel<5>::run (quads + done, count); break;
                }

                done += k;
                continue;
            }
        }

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
