#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/effects/FxSnapshot.h"

namespace tesk
{
// Master stage: sums the lows below the split to mono, so the bass sits in the centre on any system.
class BassMono
{
public:
    void prepare (double sampleRate, int maxBlock);
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    juce::dsp::LinkwitzRileyFilter<float> split;
    // The cutoff set in the split; -1 until a block needs it.
    float cutoff = -1.0f;
};
} // namespace tesk
