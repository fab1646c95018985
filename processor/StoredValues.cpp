#include "processor/StoredValues.h"

#include <cmath>

namespace tesk
{
namespace
{
const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");
} // namespace

void repairStoredValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (kValueProperty))
            continue;

        // The tree binds a child to a parameter by its id alone, whatever the child's type.
        auto* parameter = parameters.getParameter (child.getProperty (kIdProperty).toString());
        if (parameter == nullptr)
            continue;

        if (! std::isfinite (static_cast<double> (child.getProperty (kValueProperty))))
            child.setProperty (kValueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

void settleParameters (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* each : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        if (parameter == nullptr)
            continue;

        const auto* value = parameters.getRawParameterValue (parameter->paramID);
        if (value == nullptr)
            continue;

        const auto normalised = parameter->convertTo0to1 (value->load());
        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace tesk
