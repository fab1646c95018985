#pragma once

#include "engine/oscillators/Wavetable.h"

#include <algorithm>

namespace tesk
{
// The reads every oscillator shares. They sit in the per-sample loops, so they are inline and
// free of branches: frame indexes wrap with a mask, and the choice between cubic and linear is a
// template argument that a caller fixes once per sub-block.

// The cubic's terms at one frame index, in the order a table of them stores (see
// Wavetable::cubicTerms): y[0], then the coefficients of t, t^2 and t^3.
struct CubicTerms
{
    float y0, c1, c2, c3;
};

[[gnu::always_inline]] inline CubicTerms cubicTerms (float ym1, float y0, float y1, float y2) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return { y0, c1, c2, c3 };
}

// 4-point cubic through y[-1], y[0], y[1], y[2] at fraction t of the way from y[0] to y[1].
[[gnu::always_inline]] inline float cubicPoint (float ym1, float y0, float y1, float y2, float t) noexcept
{
    const auto c = cubicTerms (ym1, y0, y1, y2);
    return ((c.c3 * t + c.c2) * t + c.c1) * t + c.y0;
}

// position is in samples, from 0 up to one frame length (the end wraps to the start).
[[gnu::always_inline]] inline float hermiteFrame (const float* frame, double position) noexcept
{
    const auto k = static_cast<int> (position);
    const auto t = static_cast<float> (position - static_cast<double> (k));
    constexpr int mask = Wavetable::kFrameMask;

    return cubicPoint (frame[(k - 1) & mask], frame[k & mask], frame[(k + 1) & mask], frame[(k + 2) & mask], t);
}

[[gnu::always_inline]] inline float linearFrame (const float* frame, double position) noexcept
{
    const auto k = static_cast<int> (position);
    const auto t = static_cast<float> (position - static_cast<double> (k));
    constexpr int mask = Wavetable::kFrameMask;

    const float y0 = frame[k & mask];
    const float y1 = frame[(k + 1) & mask];
    return y0 + (y1 - y0) * t;
}

// phase in cycles, 0..1.
inline float hermiteCycle (const float* cycle, double phase) noexcept
{
    return hermiteFrame (cycle, phase * static_cast<double> (Wavetable::kFrameSize));
}

inline float linearCycle (const float* cycle, double phase) noexcept
{
    return linearFrame (cycle, phase * static_cast<double> (Wavetable::kFrameSize));
}

// For data that does not wrap (sample audio): each of the four indexes is held inside 0..length-1.
inline float hermiteClamped (const float* data, int index, float fraction, int length) noexcept
{
    const int last = length - 1;
    const auto at = [data, last] (int i) { return data[std::clamp (i, 0, last)]; };

    return cubicPoint (at (index - 1), at (index), at (index + 1), at (index + 2), fraction);
}

enum class FrameRead
{
    cubic,
    linear
};

template <FrameRead mode>
[[gnu::always_inline]] inline float readFrame (const float* frame, double position) noexcept
{
    if constexpr (mode == FrameRead::linear)
        return linearFrame (frame, position);
    else
        return hermiteFrame (frame, position);
}

// The read between two neighbouring frames of a table. With frameB == frameA the blend adds an
// exact zero, so callers need not branch on a one-frame table.
template <FrameRead mode>
[[gnu::always_inline]] inline float readBetweenFrames (const float* frameA, const float* frameB, float weight, double position) noexcept
{
    const float a = readFrame<mode> (frameA, position);
    const float b = readFrame<mode> (frameB, position);
    return a + (b - a) * weight;
}
} // namespace tesk
