#pragma once

#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Master stage: a drive into an adjustable-knee clip at twice the rate, then a base-rate safety
// limiter, so the output never reaches kClipCeiling whatever arrives.
class Clipper
{
public:
    static constexpr float kClipCeiling = 0.966f;

    void prepare (int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    // The knee curve at the oversampled rate, for y = drive x / ceiling.
    static float shape (float y, float knee) noexcept;
    // The base-rate limiter above 0.92.
    static float limit (float x) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};

// Builds the effects' oversampler, 2^factorLog2 times (2x unless asked): half-band polyphase
// IIR, maximum quality, no integer latency.
std::unique_ptr<juce::dsp::Oversampling<float>> makeMasterOversampler (int maxBlock, int factorLog2 = 1);
} // namespace tesk
