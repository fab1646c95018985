#pragma once

#include <map>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk
{
// Gives every parameter value of a stored tree (a state, a patch slot, a preset) that is not a
// finite number its parameter's default, before anything reads the tree. A "nan" or "inf" would
// otherwise silence the instrument and be written back by the next save.
void repairStoredValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

// The normalised values, by parameter id, that a host left switches, choices and whole numbers at
// between their steps.
using HostValues = std::map<juce::String, float>;

// Writes, beside the step in "value", the exact normalised value of every stepped parameter a host
// left between its steps, as "hostValue", into the PARAMs of a tree about to be saved. Older
// builds ignore it and read the step.
void writeHostValues (const juce::AudioProcessorValueTreeState& parameters, juce::XmlElement& tree);

// Takes every "hostValue" out of a stored tree, so that none lingers in the live tree, and returns
// those of stepped parameters that are normalised values.
HostValues takeHostValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

// After a tree is restored, sets every parameter whose normalised value is not the one its
// restored value gives, or the host value kept for it when that value has the restored step (one
// that has another, as in a hand-edited file, is ignored). The tree skips a value whose rounded
// form is unchanged, so a switch that a host left at 0.71 would otherwise still read 0.71 although
// the state says on (1) and kept no host value.
void settleParameters (juce::AudioProcessorValueTreeState& parameters, const HostValues& hostValues);
} // namespace tesk
