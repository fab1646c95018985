#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesk
{
// A feedback comb with a linearly interpolated fractional delay; its ring is allocated once, at
// prepare time, and never resized.
struct CombLine
{
    static constexpr int kRingSize = 8192;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr float kMinDelay = 2.0f;
    static constexpr float kMaxDelay = 8188.0f;

    std::vector<float> ring;
    int writeIndex = 0;
    int written = 0; // samples written since the last clear, up to the ring's size
    float delay = kMinDelay;
    float feedback = 0.0f;

    void allocate()
    {
        ring.assign (static_cast<size_t> (kRingSize), 0.0f);
        writeIndex = 0;
        written = 0;
    }

    bool isAllocated() const noexcept { return ! ring.empty(); }

    // Writing starts at index 0 after a clear, so only the first `written` places can hold audio.
    void clear() noexcept
    {
        std::fill (ring.begin(), ring.begin() + std::min (written, static_cast<int> (ring.size())), 0.0f);
        writeIndex = 0;
        written = 0;
    }

    float process (float x) noexcept { return isAllocated() ? tick (x) : x; }

    // The per-sample step for callers that checked the ring once for the whole block.
    float tick (float x) noexcept
    {
        const auto position = static_cast<float> (writeIndex) - delay;
        const auto whole = static_cast<int> (std::floor (position));
        const auto fraction = position - static_cast<float> (whole);
        const auto a = ring[static_cast<size_t> (whole & kRingMask)];
        const auto b = ring[static_cast<size_t> ((whole + 1) & kRingMask)];
        const auto y = (a + (b - a) * fraction) * feedback + x;
        ring[static_cast<size_t> (writeIndex)] = y;
        writeIndex = (writeIndex + 1) & kRingMask;
        written = std::min (written + 1, kRingSize);
        return 0.5f * y;
    }
};
} // namespace tesk
