#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

class TeskAudioProcessor;

namespace tesk
{
inline constexpr int kHostStateVersion = 4;

// Whole states carry up to three embedded samples of about 22 million Base64 characters each;
// anything much larger is not ours.
inline constexpr int kMaxHostStateBytes = 3 * 22369640 + 16 * 1024 * 1024;

// Unwraps a copyXmlToBinary block. Refuses, before parsing, what the outside-XML guard refuses
// (declarations, deep nesting, too many elements), a block over kMaxHostStateBytes and text that
// is not XML; returns null then.
std::unique_ptr<juce::XmlElement> parseHostStateBinary (const void* data, int sizeInBytes);

// Writes "reverbDspRev" when the engine's revision is not 0, else removes it.
void writeReverbRevision (TeskAudioProcessor& processor, juce::XmlElement& root);

// Sets the compatibility flags a document of this version predates, without an undo entry.
void migrateLegacyFlags (int version, juce::ValueTree& tree);

// The processor's state document and its reader; both take the state lock.
void writeHostState (TeskAudioProcessor& processor, juce::MemoryBlock& destData);
void readHostState (TeskAudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace tesk
