#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

#include "engine/OscillatorSettings.h"
#include "engine/SampleData.h"

namespace tesk
{
// Plays a loaded sample. Renders nothing until the oscillator work lands.
struct SampleOscillator
{
    double positions[kMaxUnison] {}; // -1 not started, -2 finished
    double start = 0.0;
    std::uint8_t active = 0;

    void render (float* left, float* right, int count, double frequency, double sampleRate,
                 const OscillatorSettings& settings, const SampleData* sample) noexcept
    {
        juce::ignoreUnused (left, right, count, frequency, sampleRate, settings, sample);
    }
};
} // namespace tesk
