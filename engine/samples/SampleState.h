#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "engine/samples/SampleBank.h"

namespace tesk
{
inline constexpr int kMaxSampleNameLength = 512;
inline constexpr int kMaxSamplePathLength = 4096;
inline constexpr int kMaxSampleLoopFrame = 2097152;
// Base64 of the largest embedded sample, with room to spare.
inline constexpr int kMaxEmbeddedTextLength = 22369640;
inline constexpr double kMaxEmbeddedGain = 64.0;

// The saved state's "SAMPLES" element for every slot with a name, or null when no slot has one.
// Takes the bank lock; call with the state lock held.
std::unique_ptr<juce::XmlElement> writeSampleState (SampleBank& bank);

// Restores the slots from a "SAMPLES" element (null when the state has none). Bad entries are
// skipped or repaired, never refused as a whole: a sample that cannot be restored stays named but
// missing, and every named slot the element does not restore is emptied. Takes the bank lock per
// slot; call with the state lock held.
void readSampleState (SampleBank& bank, const juce::XmlElement* samples);
} // namespace tesk
