#pragma once

#include <cstring>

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
} // namespace tesk::driveLanes

#pragma GCC diagnostic pop
