#pragma once

#include <juce_core/juce_core.h>

#include "engine/OscillatorSettings.h"
#include "engine/Wavetable.h"

namespace tesk
{
// The sine-to-pulse lane with self-sync. Renders nothing until the oscillator work lands.
struct AnalogOscillator
{
    const Wavetable* tables = nullptr; // the engine's three analog tables, side by side
    double phases[kMaxUnison] {};
    double syncPhases[kMaxUnison] {};

    void render (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                 const float* fmInput, float fmDepth, double syncIncrement) noexcept
    {
        juce::ignoreUnused (left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
    }
};
} // namespace tesk
