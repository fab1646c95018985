#pragma once

#include <array>

#include "engine/effects/FxSnapshot.h"
#include "engine/effects/RingDelay.h"

namespace tesk
{
// Rack effect: two to four delayed voices at 7, 12, 17 and 22 ms, each swung by up to 3.5 ms by
// one free-running sine whose phase is spread evenly over the voices; the right channel swings
// opposite to the left.
class Chorus
{
public:
    static constexpr double kBaseMs = 7.0, kVoiceStepMs = 5.0, kSwingMs = 3.5;
    static constexpr double kLineSeconds = 0.05;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // Phases are doubles: a float phase moves in steps of its own precision, which at slow rates
    // and high sample rates would run the LFO several percent off its rate over half its cycle.
    // A double, as the other LFO phases: a float phase moves in steps of its own precision, which
    // at slow rates and high sample rates runs the LFO several percent off its rate.
    double chorusPhase = 0.0;
    std::array<RingDelay, 2> chorusLine;

private:
    double rate = 48000.0;
};

// Shared by the modulation effects: the sample count of a line of `seconds` at the rate, with the
// room the modulated reads need, as RingDelay::prepare takes it.
int modulatedLineLength (double seconds, double sampleRate) noexcept;
} // namespace tesk
