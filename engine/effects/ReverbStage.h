#pragma once

#include <array>

#include "engine/effects/EarlyReflections.h"
#include "engine/effects/FxSnapshot.h"
#include "engine/effects/Reverb.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
// Rack effect: pre-delay, early reflections and the eight-line reverb, blended with the dry signal
// at the patch's width and mix.
class ReverbStage
{
public:
    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // The settings the rack hands the reverb for a block's parameters.
    static ReverbSettings settingsFor (const FxSnapshot& fx) noexcept;
    // Pre-delay in samples as read from the ring: at least 4, at most 0.24 s.
    int preDelaySamples (float ms) const noexcept;

    Reverb reverb;
    EarlyReflections earlyReflections;
    std::array<RingDelay, 2> reverbPreDelay;

private:
    double rate = 48000.0;
};
} // namespace tesk
