/*
 * An on/off parameter that snaps what the host writes before storing it, so the stored value is
 * exactly 0 or 1, and that turns text into a switch position and back.
 */
#include "processor/SwitchParameter.h"

namespace tesk
{
namespace
{
float snapped (float normalised) noexcept { return normalised >= 0.5f ? 1.0f : 0.0f; }
} // namespace

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn)
    : juce::RangedAudioParameter (parameterId, parameterName),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue)
{
}

void SwitchParameter::setValue (float newValue)
{
    value.store (snapped (newValue), std::memory_order_relaxed);
}

juce::String SwitchParameter::getText (float normalised, int) const
{
    return normalised >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto lower = text.toLowerCase();

    for (const auto* word : { "on", "yes", "true" })
        if (lower == TRANS (word))
            return 1.0f;

    for (const auto* word : { "off", "no", "false" })
        if (lower == TRANS (word))
            return 0.0f;

    // Text that matches no word counts as a whole number: "2" is on, while "0", "0.7" and unknown
    // words read as 0 and give off.
    return lower.getIntValue() != 0 ? 1.0f : 0.0f;
}

} // namespace tesk
