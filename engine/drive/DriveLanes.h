#pragma once

#include <cstring>

#include <xmmintrin.h>

// The lane functions are all inlined into their callers, so GCC's note on passing eight-float
// values between functions built for different targets never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tesk::driveLanes
{
// Several voices' drives side by side, one voice a lane. The kernels are written once on GCC's
// vector types: a function built for plain x86-64 runs an eight-lane value as two four-float
// registers, one built for AVX2 (TESK_WIDE) as one eight-float register, and each lane does its
// voice's operations in the one-voice order either way. Kernels take them inlined into the
// caller, so each caller's target decides.
constexpr int kLanes = 8;

using Four = float __attribute__ ((vector_size (16)));
using Eight = float __attribute__ ((vector_size (32)));

// One sample of every voice in the group.
struct alignas (32) Frame
{
    float lane[kLanes];
};

template <typename V>
[[gnu::always_inline]] inline V load (const Frame& frame) noexcept
{
    V v;
    std::memcpy (&v, frame.lane, sizeof (V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (Frame& frame, V v) noexcept
{
    std::memcpy (frame.lane, &v, sizeof (V));
}

template <typename V>
constexpr int width() noexcept
{
    return static_cast<int> (sizeof (V) / sizeof (float));
}

template <typename V>
[[gnu::always_inline]] inline V splat (float x) noexcept
{
    V v;

    for (int lane = 0; lane < width<V>(); ++lane)
        v[lane] = x;

    return v;
}

// The lanes of one value of each voice, the spare lanes repeating the first voice, so that they
// compute on real numbers.
template <typename V, typename Read>
[[gnu::always_inline]] inline V gather (int voices, Read&& read) noexcept
{
    V v;

    for (int lane = 0; lane < width<V>(); ++lane)
        v[lane] = read (lane < voices ? lane : 0);

    return v;
}
// count samples of each voice's channel into the first lanes of frames, four voices at a time
// through a transpose; the spare lanes up to lanes repeat the first voice.
inline void toFrames (const float* const* channels, int voices, int lanes, int count, Frame* frames) noexcept
{
    for (int quad = 0; quad < lanes; quad += 4)
    {
        const float* from[4];

        for (int k = 0; k < 4; ++k)
            from[k] = channels[quad + k < voices ? quad + k : 0];

        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            auto r0 = _mm_loadu_ps (from[0] + i), r1 = _mm_loadu_ps (from[1] + i);
            auto r2 = _mm_loadu_ps (from[2] + i), r3 = _mm_loadu_ps (from[3] + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_store_ps (frames[i].lane + quad, r0);
            _mm_store_ps (frames[i + 1].lane + quad, r1);
            _mm_store_ps (frames[i + 2].lane + quad, r2);
            _mm_store_ps (frames[i + 3].lane + quad, r3);
        }

        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                frames[i].lane[quad + k] = from[k][i];
    }
}

// The first voices lanes of count frames back into each voice's channel.
inline void fromFrames (const Frame* frames, int voices, int count, float* const* channels) noexcept
{
    int quad = 0;

    for (; quad + 4 <= voices; quad += 4)
    {
        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            auto r0 = _mm_load_ps (frames[i].lane + quad), r1 = _mm_load_ps (frames[i + 1].lane + quad);
            auto r2 = _mm_load_ps (frames[i + 2].lane + quad), r3 = _mm_load_ps (frames[i + 3].lane + quad);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_storeu_ps (channels[quad] + i, r0);
            _mm_storeu_ps (channels[quad + 1] + i, r1);
            _mm_storeu_ps (channels[quad + 2] + i, r2);
            _mm_storeu_ps (channels[quad + 3] + i, r3);
        }

        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                channels[quad + k][i] = frames[i].lane[quad + k];
    }

    for (int v = quad; v < voices; ++v)
        for (int i = 0; i < count; ++i)
            channels[v][i] = frames[i].lane[v];
}
} // namespace tesk::driveLanes

#pragma GCC diagnostic pop
