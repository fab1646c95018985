#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk
{
// A choice or whole-number parameter that reads back the normalised value a host wrote, as JUCE's
// switch does, while its index, text and the engine keep the step. A host that leaves one between
// its steps, saves and restores must read what it wrote; JUCE's own classes read the step.
//
// JUCE keeps these classes' setValue private, so the written value is learnt from the change
// message every write through setValueNotifyingHost sends; a value from any other write whose step
// is not the current one gives way to the step.
template <typename SteppedParameter>
class KeepsHostValue : public SteppedParameter,
                       private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Arguments>
    explicit KeepsHostValue (Arguments&&... arguments)
        : SteppedParameter (std::forward<Arguments> (arguments)...)
    {
        this->addListener (this);
    }

    ~KeepsHostValue() override { this->removeListener (this); }

    float getValue() const override
    {
        const auto step = static_cast<float> (stepOf (*this));
        const auto written = hostValue.load (std::memory_order_relaxed);
        return this->convertFrom0to1 (written) == step ? written : this->convertTo0to1 (step);
    }

private:
    static int stepOf (const juce::AudioParameterChoice& parameter) { return parameter.getIndex(); }
    static int stepOf (const juce::AudioParameterInt& parameter) { return parameter.get(); }

    void parameterValueChanged (int, float newValue) override
    {
        hostValue.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
    }

    void parameterGestureChanged (int, bool) override {}

    // JUCE's classes keep getDefaultValue private; the base's public one reaches theirs.
    std::atomic<float> hostValue { static_cast<const juce::AudioProcessorParameter&> (*this).getDefaultValue() };
};
} // namespace tesk
