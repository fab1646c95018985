#pragma once

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/FactoryBank.h"

class TeskAudioProcessor;

namespace tesk
{
inline const juce::String kStartupPatchName { "Slow Pour" };
inline const juce::String kInitPatchName { "Init" };
inline const juce::String kInitTableName { "Init Saw" };
// No recipe has this name, so an oscillator given it plays the engine's one-frame default saw, the
// table of an oscillator never given one (the recipe "Init Saw" is another); a patch stores it.
inline const juce::String kDefaultSawTableName { "Default Saw" };

// Makes a bank preset ("TESKPRESET") the current patch: the previous patch's extras go, the
// preset's routes and tables are set, then its name and macro captions, then every parameter
// returns to its default and takes the preset's values and route depths. A factory preset (empty
// pack id) keeps the previous caption of a macro it does not name; a pack preset removes it.
// Takes the state lock.
void applyPresetTree (TeskAudioProcessor& processor, const juce::XmlElement& preset, const juce::String& packId);

// "Slow Pour" from the additions, else the main bank, else the Init patch; then the tree is
// flushed and the undo history cleared. The overload takes the banks to search.
void loadStartupPatch (TeskAudioProcessor& processor);
void loadStartupPatch (TeskAudioProcessor& processor, const std::vector<FactoryPreset>& additions,
                       const std::vector<FactoryPreset>& main);

// The first patch in the live tree and in both slots, slot A live. Run once after construction.
void initialisePatchSlots (TeskAudioProcessor& processor);
void initialisePatchSlots (TeskAudioProcessor& processor, const std::vector<FactoryPreset>& additions,
                           const std::vector<FactoryPreset>& main);

// The rack order word for an "fxOrder" text: bit 63 set, effect index of rack position i in bits
// 4i..4i+3. Anything but nine distinct indices 0..8 gives the default order 0..8.
std::int64_t fxOrderWord (const juce::String& text);

// The tree's "fxOrder" to the engine, in one store.
void parseFxOrder (TeskAudioProcessor& processor);
} // namespace tesk
