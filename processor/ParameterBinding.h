#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"

// Points the engine at the live value of every parameter it reads, so the audio thread never looks
// an id up. Called once, while the processor is being built.
void bindParameters (tesk::Engine& engine, juce::AudioProcessorValueTreeState& parameters);

// The suffixes and ids in the engine's field order, shared with the tests that check the binding.
namespace parameterBinding
{
extern const char* const oscSuffixes[tesk::kOscFieldCount];
extern const char* const filterSuffixes[tesk::kFilterFieldCount];
extern const char* const envelopeSuffixes[tesk::kEnvelopeFieldCount];
extern const char* const lfoSuffixes[tesk::kLfoFieldCount];
extern const char* const singleIds[tesk::kSingleFieldCount];

// The id behind a global index 0 to 141.
juce::String globalId (int index);
} // namespace parameterBinding
