#pragma once

#include <array>

#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Rack effect: stereo width, balance-style pan, gain and an optional DC blocker.
class Utility
{
public:
    void prepare (double sampleRate);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // Last left and right output, last left and right input of the DC blocker.
    std::array<float, 4> dcState {};
    float dcPole = 0.995f;
};
} // namespace tesk
