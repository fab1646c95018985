#pragma once

#include <array>

#include "engine/effects/FxSnapshot.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
// Rack effect: a short delay swept from 0.7 ms up by as much as 6 ms, with feedback, added to the
// dry signal; the right line runs 2 % longer than the left, which widens the sweep.
class Flanger
{
public:
    static constexpr double kMinMs = 0.7, kSweepMs = 6.0, kRightStretch = 1.02;
    static constexpr double kLineSeconds = 0.02;
    static constexpr float kWetLevel = 0.7f;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    double flangerPhase = 0.0;
    std::array<RingDelay, 2> flangerLine;

private:
    double rate = 48000.0;
};
} // namespace tesk
