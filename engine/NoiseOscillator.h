/*
 * Keeps the memory of one noise source between render calls: a 64-bit state word and four float
 * values that clearRunningState resets together.
 */
#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

#include "engine/OscillatorSettings.h"

namespace tesk
{
// Coloured white noise. Renders nothing until the oscillator work lands.
struct NoiseOscillator
{
    std::uint64_t state = 0;
    float previousWhite = 0.0f;
    float lowPassed = 0.0f;
    float filterState1 = 0.0f, filterState2 = 0.0f;

    // Zeroes only the four float memories; state keeps its value, so a clear does not rewind it.
    void clearRunningState() noexcept
    {
        previousWhite = lowPassed = filterState1 = filterState2 = 0.0f;
    }

    void render (float* left, float* right, int count, double sampleRate, double noteFrequency,
                 const NoiseSettings& settings) noexcept
    {
        juce::ignoreUnused (left, right, count, sampleRate, noteFrequency, settings);
    }
};
} // namespace tesk
