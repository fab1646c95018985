#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/effects/FxSnapshot.h"
#include "engine/effects/MultibandSplit.h"

namespace tesk
{
// Rack effect: a peak compressor with a 6 dB soft knee and no make-up gain ("Compressor"), or
// three-band upward and downward compression ("OTT", any other mode).
class Compressor
{
public:
    static constexpr float kFloorDb = -100.0f;
    static constexpr float kLowCrossoverHz = 120.0f;
    static constexpr float kHighCrossoverHz = 2500.0f;
    // The OTT bands' thresholds climb by this much per band, low to high.
    static constexpr float kBandThresholdStepDb = 3.0f;
    static constexpr float kDownwardSlope = 0.75f;
    static constexpr float kUpwardSlope = 0.6f;
    static constexpr float kMaxUpwardDb = 24.0f;

    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // The single mode's gain in dB for an envelope `over` dB above the threshold.
    static float kneeGainDb (float over, float slope) noexcept;
    // The peak level in dB, silence reading as the floor.
    static float levelDb (float peak) noexcept;

    float compEnvelope = kFloorDb;
    std::array<float, 3> ottEnvelope { kFloorDb, kFloorDb, kFloorDb };
    MultibandSplit split;
    std::array<juce::AudioBuffer<float>, 3> ottBands;

private:
    void processSingle (float* left, float* right, int count, const FxSnapshot& fx, float attack, float release) noexcept;
    void processOtt (float* left, float* right, int count, const FxSnapshot& fx, float attack, float release) noexcept;

    double rate = 48000.0;
};
} // namespace tesk
