#include "engine/Engine.h"

namespace tesk
{
void Engine::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = blockSize;
}

void Engine::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, double, bool) noexcept
{
    buffer.clear();
}
} // namespace tesk
