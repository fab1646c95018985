/*
 * Keeps parameter values sound across saving and restoring a state tree. On a save,
 * writeHostValues adds to the XML the exact position of stepped parameters that sit between steps.
 * On a restore, repairStoredValues replaces non-finite values, takeHostValues moves the saved
 * positions out of the tree into a map, and settleParameters uses that map once the tree's values
 * are in place.
 */
#include "processor/StoredValues.h"

#include <cmath>

namespace tesk
{
namespace
{
const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");
const juce::Identifier kHostValueProperty ("hostValue");

// A switch, a choice or a whole number: the parameters a host can leave between their steps.
const juce::RangedAudioParameter* steppedParameter (const juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    const auto* parameter = parameters.getParameter (id);
    return parameter != nullptr && parameter->isDiscrete() ? parameter : nullptr;
}
} // namespace

void repairStoredValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    // Each child is a handle to shared data, so setting a property on this copy changes the tree
    // itself.
    for (auto child : tree)
    {
        if (! child.hasProperty (kValueProperty))
            continue;

        // The tree binds a child to a parameter by its id alone, whatever the child's type.
        auto* parameter = parameters.getParameter (child.getProperty (kIdProperty).toString());
        if (parameter == nullptr)
            continue;

        // Stored values are in the parameter's own units while its default is normalised, hence
        // the conversion.
        if (! std::isfinite (static_cast<double> (child.getProperty (kValueProperty))))
            child.setProperty (kValueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

void writeHostValues (const juce::AudioProcessorValueTreeState& parameters, juce::XmlElement& tree)
{
    for (auto* param : tree.getChildWithTagNameIterator ("PARAM"))
    {
        const auto* parameter = steppedParameter (parameters, param->getStringAttribute (kIdProperty));
        if (parameter == nullptr)
            continue;

        // Read once: a host may write meanwhile, and only a value of the written step is kept.
        const auto normalised = parameter->getValue();
        const auto step = static_cast<float> (param->getDoubleAttribute (kValueProperty));
        // With three choices, 0.6 gives step 1, whose own position is 0.5, so 0.6 is written. If
        // the host has since moved to 0.9, that is step 2, not the written 1, and nothing is
        // added.
        if (parameter->convertFrom0to1 (normalised) == step && normalised != parameter->convertTo0to1 (step))
            param->setAttribute (kHostValueProperty, static_cast<double> (normalised));
    }
}

HostValues takeHostValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    HostValues kept;

    for (auto child : tree)
    {
        if (! child.hasProperty (kHostValueProperty))
            continue;

        const auto normalised = static_cast<double> (child.getProperty (kHostValueProperty));
        // Removed before the checks, so a rejected value leaves the tree too.
        child.removeProperty (kHostValueProperty, nullptr);

        const auto id = child.getProperty (kIdProperty).toString();
        // A NaN fails both comparisons and is dropped along with anything outside 0 to 1.
        if (steppedParameter (parameters, id) != nullptr && normalised >= 0.0 && normalised <= 1.0)
            kept[id] = static_cast<float> (normalised);
    }

    return kept;
}

void settleParameters (juce::AudioProcessorValueTreeState& parameters, const HostValues& hostValues)
{
    for (auto* each : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        if (parameter == nullptr)
            continue;

        // Holds the restored value in the parameter's own units; it is null for a parameter the
        // tree does not manage.
        const auto* value = parameters.getRawParameterValue (parameter->paramID);
        if (value == nullptr)
            continue;

        auto normalised = parameter->convertTo0to1 (value->load());
        const auto kept = hostValues.find (parameter->paramID);
        // For a restored choice 1 of 0 to 2, a kept 0.6 gives the same step and replaces 0.5; a
        // kept 0.9 gives 2 and is passed over.
        if (kept != hostValues.end() && parameter->convertFrom0to1 (kept->second) == value->load())
            normalised = kept->second;

        // Parameters already in place are skipped, so the host hears only of real changes.
        if (parameter->getValue() != normalised)
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace tesk
