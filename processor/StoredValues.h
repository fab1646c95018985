#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk
{
// Gives every parameter value of a stored tree (a state, a patch slot, a preset) that is not a
// finite number its parameter's default, before anything reads the tree. A "nan" or "inf" would
// otherwise silence the instrument and be written back by the next save.
void repairStoredValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

// After a tree is restored, sets every parameter whose normalised value is not the one its
// restored value gives. The tree skips a value whose rounded form is unchanged, so a switch that
// a host left at 0.71 would otherwise still read 0.71 although the state says on (1).
void settleParameters (juce::AudioProcessorValueTreeState& parameters);
} // namespace tesk
