/*
 * Renders one block without any notes from a fresh processor and expects it to be exactly silent.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"

TEST (Processor, ConstructsAndRendersSilence)
{
    TeskAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}
