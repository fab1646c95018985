#pragma once

#include <juce_core/juce_core.h>

#include "engine/OscillatorSettings.h"
#include "engine/Wavetable.h"

namespace tesk
{
// One or two octaves below the note. Renders nothing until the oscillator work lands.
struct SubOscillator
{
    const Wavetable* tables = nullptr;
    double phase = 0.0;

    void render (float* left, float* right, int count, double phaseIncrement, const SubSettings& settings) noexcept
    {
        juce::ignoreUnused (left, right, count, phaseIncrement, settings);
    }
};
} // namespace tesk
