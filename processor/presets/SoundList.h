#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionPack.h"
#include "processor/presets/SoundCatalogue.h"
#include "processor/presets/UserPresets.h"

namespace tesk::ui::library
{
// The seven types in display order; membership is exact.
const juce::StringArray& soundTypes();

// Sound::kind, as stored.
enum SoundKind : int
{
    kindFactory = 0,
    kindPack = 1,
    kindUser = 2,
    kindInit = 3
};

struct Sound
{
    int kind = kindFactory;
    juce::String name;
    juce::String packId;
    juce::String packName;
    juce::String type { "Lead" };
    juce::StringArray tags;
    juce::String packLabel { "Factory" };
    int groupOrder = 0;
    int rank = kUnrankedCatalogueRank;
    int index = 0;
    int featuredOrder = -1;
    juce::String desc;
    juce::StringArray macroNames;
    const juce::XmlElement* preset = nullptr;
    std::shared_ptr<const ExpansionPack> pack; // keeps preset alive
    juce::File file;

    // What the sound is favourited under: "factory|", the pack id and "|", "user|" or "init|",
    // then the name. Not the catalogue's key, which gives a factory sound an empty pack.
    juce::String key() const;

    // Type, tags and description from a preset's own attributes; true when it named a valid type.
    bool readPresetMeta (const juce::XmlElement& element);

    // What a bank tag says when the preset named no type: legacy basses, glass keys, plain types.
    void classifyByTag (const juce::String& tag, bool hasType);
};

struct SoundList
{
    std::vector<Sound> sounds;
    juce::StringArray favourites;
    juce::StringArray allTags;
};

// What a list is built from; buildSoundList (list) takes the process's own.
struct SoundSources
{
    std::vector<PresetRef> index;
    const SoundCatalogue* catalogue = nullptr;
    const std::vector<FactoryPreset>* factorySounds = nullptr;
    const std::vector<FactoryPreset>* additions = nullptr;
    juce::File favourites;
};

// Init, the factory sounds, the pack presets, the user presets, in that order, with the
// favourites read from their file. The packs are those of the registry's last scan; a new scan
// is asked for in the background through the preset index.
void buildSoundList (SoundList& list);
void buildSoundList (SoundList& list, const SoundSources& sources);

int countSounds (const SoundList& list, const std::function<bool (const Sound&)>& predicate);

juce::String soundTypeOf (const juce::String& packId, const juce::String& name, const juce::XmlElement* preset,
                          const juce::String& tag);
juce::String soundTypeOf (const juce::String& packId, const juce::String& name, const juce::XmlElement* preset,
                          const juce::String& tag, const SoundCatalogue& catalogue);

// "Favourites.txt" in the user presets folder, which is created when missing.
juce::File favouritesFile();

inline constexpr juce::int64 kMaxFavouritesFileBytes = 64 * 1024 * 1024;

// One key a line, any line ends, lines trimmed, empty ones dropped, repeats kept; a missing file,
// one that is not a regular file or one over 64 MB gives none.
juce::StringArray readFavourites (const juce::File& file);
} // namespace tesk::ui::library
