#pragma once

#include <array>
#include <cstdint>

#include "engine/effects/Reverb.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
// Twelve taps per channel on the pre-delayed input, from a seeded pattern, then a short all-pass.
// After a prepare the taps glide from a start pattern to the room's own.
struct EarlyReflections
{
    static constexpr int kTaps = 12;
    static constexpr float kGlide = 0.03f; // samples per sample

    double sampleRate = 48000.0;
    std::array<RingDelay, 2> rings;
    std::array<std::array<float, kTaps>, 2> targets {}, positions {}, gains {};
    std::array<RingDelay, 2> allPass;
    std::int32_t allPassDelay = 3;
    static constexpr std::array<float, 2> kAllPassGain { 0.5f, -0.5f };

    void prepare (double newSampleRate);
    // The room's pattern as the new targets; the positions glide there.
    void build (const ReverbRoom& room, double scale) noexcept;
    void process (float inL, float inR, float& outL, float& outR) noexcept;
    // The same over a run, each sample's arithmetic as in the one-sample form.
    void process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

private:
    static constexpr int kRun = 64;
    void processRun (size_t channel, const float* in, float* out, int count) noexcept;
};
} // namespace tesk
