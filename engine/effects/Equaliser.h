#pragma once

#include <array>

#include "engine/effects/Biquad.h"
#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Rack effect: low shelf at 120 Hz, a movable mid peak and a high shelf at 6 kHz, with a tilt that
// leans the two shelves against each other. Settings glide with a 60 ms time constant, stepped
// once per sub-block, so a turned knob never clicks.
class Equaliser
{
public:
    static constexpr double kLowShelfHz = 120.0;
    static constexpr double kHighShelfHz = 6000.0;
    static constexpr double kShelfQ = 0.71;
    static constexpr double kMidQ = 0.9;
    static constexpr double kTiltDb = 3.0;
    static constexpr double kGlideSeconds = 0.06;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // Low shelf, mid peak, high shelf; each a stereo stage.
    std::array<Biquad::Stereo, 3> eqStages {};
    // Low gain, mid gain, mid frequency, high gain, tilt, as they glide.
    std::array<float, 5> eqSmoothed {};
    bool eqInitialised = false;

private:
    double rate = 48000.0;
};
} // namespace tesk
