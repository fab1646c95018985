#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/EngineMonitor.h"

namespace tesk
{
// The synthesizer behind the processor. It renders silence until its voices exist.
class Engine
{
public:
    Engine() = default;

    void prepare (double sampleRate, int blockSize);
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double bpm, bool offline) noexcept;

    EngineMonitor monitor;

private:
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
};
} // namespace tesk
