#pragma once

#include <vector>

#include <juce_core/juce_core.h>

class TeskAudioProcessor;

namespace tesk::anneal
{
// "Anneal 1" for the first candidate shown, and so on.
juce::String candidatePatchName (int candidateNumber);

// Makes a candidate the live patch as the search heard it, so that what plays is what was scored:
// no routes, the default effect order, the engine's own default saw on all three oscillators,
// every parameter at its default and then the candidate's values. A sample stays unless the
// candidate plays its oscillator as a sample, which the search heard empty; the tuning, the
// controller mappings and the patch slots stay. The host sees every changed parameter inside one
// gesture, and the undo history one transaction. Message thread; takes the state lock.
void applyCandidatePatch (TeskAudioProcessor& processor, const std::vector<float>& values, const juce::String& patchName);
} // namespace tesk::anneal
