#pragma once

#include <array>

#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Rack effect: two to eight first-order all-passes swept together from 300 Hz up by as much as
// three and a half octaves, with feedback around the chain; half of the chain is mixed in, so at
// mix 1 its notches cancel fully.
class Phaser
{
public:
    static constexpr int kMaxStages = 8;
    static constexpr double kLowestHz = 300.0, kSweepOctaves = 3.5;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    double phaserPhase = 0.0;
    std::array<std::array<float, kMaxStages>, 2> phaserState {};
    std::array<float, 2> phaserLast {};

private:
    double rate = 48000.0;
};
} // namespace tesk
