#include "processor/TeskAudioProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout TeskAudioProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "outGain", 1 }, "Output",
                                                             juce::NormalisableRange<float> (-60.0f, 12.0f), 0.0f));
    return layout;
}
