#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk
{
struct ArpSettings
{
    bool on = false;
    int mode = 0;
    int octaves = 1;
    int rateIndex = 11;
    float gate = 0.6f;
    float swing = 0.0f;
    bool latch = false;
    float probability = 1.0f;
};

// Sits between the block's MIDI and the voices. Until the arpeggio itself lands every event passes
// through unchanged.
struct Arpeggiator
{
    double sampleRate = 48000.0;
    int stepCounter = 0;

    void reset (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        stepCounter = 0;
    }

    void process (const juce::MidiBuffer& input, juce::MidiBuffer& output, int numSamples, double bpm,
                  const ArpSettings& settings) noexcept
    {
        juce::ignoreUnused (numSamples, bpm, settings);
        output.clear();
        output.addEvents (input, 0, -1, 0);
    }

    int currentStep() const noexcept { return stepCounter; }
};
} // namespace tesk
