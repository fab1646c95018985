#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk
{
// An on/off parameter that is only ever off (0) or on (1). JUCE's AudioParameterBool keeps the
// raw value a host writes (0.11, 0.65) while its state records only off or on, so a host that
// read its value before a save read something else after the restore. Here a value below 0.5 is
// off and one from 0.5 up is on; SnappedValueReports tells the host. Texts and steps are
// AudioParameterBool's.
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn);

    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};

} // namespace tesk
