#pragma once

#include "engine/OscillatorSettings.h"
#include "engine/Wavetable.h"

namespace tesk
{
// Scans a band-limited table. Renders nothing until the oscillator work lands; the voice already
// keeps its phases as a note start leaves them.
struct WavetableOscillator
{
    const Wavetable* table = nullptr;
    double phases[kMaxUnison] {};
    double syncPhases[kMaxUnison] {};

    void render (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                 const float* fmInput, float fmDepth, double syncIncrement, const float* siblingInput) noexcept
    {
        juce::ignoreUnused (left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement, siblingInput);
    }

    void renderSync (float* left, float* right, int count, double phaseIncrement, const OscillatorSettings& settings,
                     const float* fmInput, float fmDepth, double syncIncrement) noexcept
    {
        juce::ignoreUnused (left, right, count, phaseIncrement, settings, fmInput, fmDepth, syncIncrement);
    }
};
} // namespace tesk
