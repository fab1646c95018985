#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/RingDelay.h"

namespace tesk
{
// Time-domain pitch shifter of the legacy shimmer: per voice four Hann-windowed grains read a short
// line at a delay that runs down (ratio above 1) or up, a quarter grain apart.
struct GrainShifter
{
    static constexpr int kMaxVoices = 2, kGrains = 4;

    RingDelay ring;
    double sampleRate = 48000.0;
    float grainLength = 3840.0f;
    std::array<float, kMaxVoices> ratios { 2.0f, 2.0f };
    std::array<std::array<float, kGrains>, kMaxVoices> phases {};
    std::int32_t voices = 1;

    void prepare (double newSampleRate);
    void setVoices (float ratio0, float ratio1, int count) noexcept;
    float process (float x) noexcept;
    void reset() noexcept;
};
} // namespace tesk
