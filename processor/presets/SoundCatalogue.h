#pragma once

#include <map>
#include <vector>

#include <juce_core/juce_core.h>

namespace tesk
{
// An entry without a rank sorts after every ranked sound of its type.
inline constexpr int kUnrankedCatalogueRank = 1048576;

struct CatalogueEntry
{
    juce::String type;
    juce::String group;
    juce::String desc;
    juce::StringArray tags;
    int rank = kUnrankedCatalogueRank;
};

struct CataloguePack
{
    juce::String name;
    juce::String latest;
};

// How the Library presents the factory sounds and the maker's packs, keyed by soundKey.
struct SoundCatalogue
{
    std::map<juce::String, CatalogueEntry> presets;
    std::vector<juce::String> featured;
    juce::StringArray tags;
    std::map<juce::String, CataloguePack> packs;
};

// pack id + "|" + name; a factory sound's key is "|" + its name.
juce::String soundKey (const juce::String& packId, const juce::String& name);

// Fills the catalogue from JSON text. Text that is not a JSON object, not valid UTF-8 or nested
// more than 64 levels deep leaves it empty; values of the wrong kind read as empty text, 0 or the
// rank default. A repeated key replaces the earlier entry.
void readCatalogue (SoundCatalogue& catalogue, const juce::String& jsonText);

// The compiled-in catalogue, read on first use and kept for the life of the process.
const SoundCatalogue& catalogue();
} // namespace tesk
