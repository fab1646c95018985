#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::test
{
// A processor that does nothing, for tests of what a processor's owner or editor does with it:
// derived tests add only the parameters and members they need.
class BareProcessor : public juce::AudioProcessor
{
public:
    explicit BareProcessor (juce::String processorName = "Bare", bool takesMidi = false)
        : name (std::move (processorName)), midiIn (takesMidi)
    {
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return midiIn; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
    const bool midiIn;
};
} // namespace tesk::test
