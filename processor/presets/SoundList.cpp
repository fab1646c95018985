/*
 * Builds the list of sounds the Library shows, from the preset index, the catalogue and the
 * favourites file. Each index entry becomes a Sound whose details come in layers: the preset's own
 * attributes, then its bank tag, then, for factory and pack sounds, the catalogue. Once the list
 * is complete, featured positions are given out and the set of tags is gathered. The sounds point
 * at preset elements they do not own, so the factory banks, and the packs each sound shares, must
 * live as long as the list uses them.
 */
#include "processor/presets/SoundList.h"

#include <map>

#include "pavra3/OutsideXml.h"
#include "processor/HostState.h"
#include "processor/presets/NewFile.h"

namespace tesk::ui::library
{
namespace
{
// Not one of the sound types, so a preset without a tag passes through classifyByTag unchanged and
// keeps the type "Lead" unless something else names one.
const juce::String kDefaultTag { "Init" };
constexpr int kFallbackFeaturedCount = 16;

juce::String tagOf (const juce::XmlElement& element)
{
    return element.getStringAttribute ("presetTag", kDefaultTag);
}

// The reason for a refusal is dropped: the caller takes a null root as a preset that says nothing
// about itself and still lists the sound.
std::unique_ptr<juce::XmlElement> readUserPresetRoot (const juce::File& file)
{
    juce::String refusal;
    return morvane::parseOutsideXml (readRegularFileText (file, tesk::kMaxHostStateBytes),
                                     { tesk::kMaxHostStateBytes, morvane::kMaxOutsideXmlDepth, morvane::kMaxOutsideXmlElements },
                                     refusal);
}

// The catalogue has the last word, but only where it says something: an unknown type, no tags or
// an empty description leave the earlier value. Its tags replace the preset's and are not merged
// with them. The rank is taken over in any case.
void applyCatalogue (Sound& sound, const CatalogueEntry& entry)
{
    if (soundTypes().contains (entry.type))
        sound.type = entry.type;
    if (! entry.tags.isEmpty())
        sound.tags = entry.tags;
    if (entry.desc.isNotEmpty())
        sound.desc = entry.desc;
    sound.rank = entry.rank;

    // This can undo what classifyByTag did: a factory sound tagged "Legacy Bass" whose entry has
    // another group goes back to "Factory" and order 0. A pack sound outside the legacy group
    // keeps its label.
    if (entry.group == "legacy")
    {
        sound.packLabel = "Legacy";
        sound.groupOrder = 9;
    }
    else if (sound.kind == kindFactory)
    {
        sound.packLabel = "Factory";
        sound.groupOrder = 0;
    }
}

Sound makeSound (const PresetRef& ref, int position, const SoundCatalogue& catalogue,
                 const std::map<const juce::XmlElement*, juce::String>& factoryTags)
{
    Sound sound;
    sound.index = position;
    sound.name = ref.name;

    juce::String tag;
    bool hasType = false;

    // A user file that vanished since the index was built is still a user sound, never a factory
    // sound without a preset.
    if (ref.file.isNotEmpty())
    {
        sound.kind = kindUser;
        sound.file = juce::File (ref.file);
        sound.packLabel = "Your sounds";
        sound.groupOrder = 7;

        if (sound.file.existsAsFile())
            if (const auto root = readUserPresetRoot (sound.file))
            {
                tag = tagOf (*root);
                hasType = sound.readPresetMeta (*root);
            }

        // User sounds return here and so skip the catalogue, even when they share a name with a
        // factory sound. A file that is missing or unreadable leaves the tag empty and the type at
        // its default.
        sound.classifyByTag (tag, hasType);
        return sound;
    }

    sound.preset = ref.preset;
    if (ref.packId.isEmpty())
    {
        sound.kind = kindFactory;
    }
    else
    {
        sound.kind = kindPack;
        sound.packId = ref.packId;
        sound.pack = ref.pack;
        sound.packName = ref.pack != nullptr ? ref.pack->packName : juce::String();
        sound.packLabel = sound.packName;
        sound.groupOrder = 1;
    }

    if (ref.preset != nullptr)
    {
        tag = tagOf (*ref.preset);
        hasType = sound.readPresetMeta (*ref.preset);
        // Empty captions are skipped, so a place in macroNames is not a macro number: with only
        // macroName1 and macroName3 set, the list holds two entries, at 0 and 1.
        for (int i = 1; i <= 4; ++i)
            if (const auto caption = ref.preset->getStringAttribute ("macroName" + juce::String (i)); caption.isNotEmpty())
                sound.macroNames.add (caption);
    }

    // The factory list is where a main-bank bass becomes "Legacy Bass".
    if (sound.kind == kindFactory)
        if (const auto found = factoryTags.find (ref.preset); found != factoryTags.end())
            tag = found->second;

    // Runs after the label and group are set, because a "Legacy Bass" tag overrides both, and
    // before the catalogue, which may override the tag.
    sound.classifyByTag (tag, hasType);

    if (const auto entry = catalogue.presets.find (soundKey (sound.packId, sound.name)); entry != catalogue.presets.end())
        applyCatalogue (sound, entry->second);

    return sound;
}

void placeFeatured (SoundList& list, const SoundCatalogue& catalogue, const std::vector<FactoryPreset>& additions)
{
    int position = 0;

    if (! catalogue.featured.empty())
    {
        // The pointers lead into list.sounds, which must not grow while they are in use. emplace
        // keeps the first sound of a key, so later sounds with the same key are not featured.
        std::map<juce::String, Sound*> firstByKey;
        for (auto& sound : list.sounds)
            if (sound.kind == kindFactory || sound.kind == kindPack)
                firstByKey.emplace (soundKey (sound.packId, sound.name), &sound);

        // Unknown and repeated keys use up no position: for A, a missing X, B and A again, A gets
        // 0 and B gets 1.
        for (const auto& key : catalogue.featured)
            if (const auto found = firstByKey.find (key); found != firstByKey.end() && found->second->featuredOrder < 0)
                found->second->featuredOrder = position++;
        return;
    }

    // Without featured keys the first additions stand in, matched by element and not by name. Here
    // a position is used up even when no sound matches: if the second of three additions is not in
    // the list, the others get 0 and 2.
    for (size_t i = 0; i < additions.size() && position < kFallbackFeaturedCount; ++i)
    {
        for (auto& sound : list.sounds)
            if (sound.kind == kindFactory && sound.preset != nullptr && sound.preset == additions[i].preset)
            {
                sound.featuredOrder = position;
                break;
            }
        ++position;
    }
}
} // namespace

const juce::StringArray& soundTypes()
{
    static const juce::StringArray types { "Bass", "808", "Lead", "Pad", "Keys", "Pluck", "FX" };
    return types;
}

juce::String Sound::key() const
{
    switch (kind)
    {
        case kindPack: return packId + "|" + name;
        case kindUser: return "user|" + name;
        case kindInit: return "init|" + name;
        case kindFactory:
        default: return "factory|" + name;
    }
}

bool Sound::readPresetMeta (const juce::XmlElement& element)
{
    bool hasType = false;
    if (const auto presetType = element.getStringAttribute ("presetType"); soundTypes().contains (presetType))
    {
        type = presetType;
        hasType = true;
    }

    // Pieces are trimmed and blank ones dropped, so "Warm, ,Dark" adds "Warm" and "Dark".
    for (const auto& piece : juce::StringArray::fromTokens (element.getStringAttribute ("presetTags"), ",", ""))
        if (piece.trim().isNotEmpty())
            tags.add (piece.trim());

    if (element.hasAttribute ("presetDesc"))
        desc = element.getStringAttribute ("presetDesc");

    return hasType;
}

// hasType is the result of readPresetMeta, which therefore has to run first: a type the preset
// named itself is not replaced here. The legacy label and group, and the "Glass" tag, apply
// whether or not it named one.
void Sound::classifyByTag (const juce::String& tag, bool hasType)
{
    if (tag == "Legacy Bass")
    {
        if (! hasType)
            type = "Bass";
        packLabel = "Legacy";
        groupOrder = 9;
    }
    else if (tag == "Glass")
    {
        if (! hasType)
            type = "Keys";
        if (! tags.contains ("Glass"))
            tags.add ("Glass");
    }
    else if (soundTypes().contains (tag) && ! hasType)
    {
        type = tag;
    }
}

void buildSoundList (SoundList& list, const SoundSources& sources)
{
    // The catalogue, factorySounds and additions pointers are null by default and are followed
    // without a test, so the caller must set all three.
    const auto& catalogue = *sources.catalogue;

    list.favourites = readFavourites (sources.favourites);
    list.sounds.clear();
    list.sounds.reserve (sources.index.size() + 1);

    // Keyed by the element's address, since the element still says "Bass" where the factory list
    // says "Legacy Bass". The lookup works only if the index points at the very elements the
    // factory list holds.
    std::map<const juce::XmlElement*, juce::String> factoryTags;
    for (const auto& preset : *sources.factorySounds)
        factoryTags.emplace (preset.preset, preset.presetTag);

    Sound initSound;
    initSound.kind = kindInit;
    initSound.name = "Init";
    initSound.rank = 0;
    // The other sounds carry their position in sources.index; Init is not in it, hence -1.
    initSound.index = -1;
    initSound.desc = "Start from scratch: one saw, everything else off.";
    list.sounds.push_back (initSound);

    for (size_t i = 0; i < sources.index.size(); ++i)
        list.sounds.push_back (makeSound (sources.index[i], static_cast<int> (i), catalogue, factoryTags));

    placeFeatured (list, catalogue, *sources.additions);

    // When the catalogue lists no tags, those of the sounds are used, in the order they first
    // appear.
    list.allTags = catalogue.tags;
    if (list.allTags.isEmpty())
        for (const auto& sound : list.sounds)
            for (const auto& tag : sound.tags)
                list.allTags.addIfNotAlreadyThere (tag);
}

void buildSoundList (SoundList& list)
{
    SoundSources sources;
    sources.favourites = favouritesFile();
    sources.index = collectAllPresets();
    sources.catalogue = &catalogue();
    sources.factorySounds = &factorySounds();
    sources.additions = &additionsFactoryBank();
    buildSoundList (list, sources);
}

int countSounds (const SoundList& list, const std::function<bool (const Sound&)>& predicate)
{
    int count = 0;
    for (const auto& sound : list.sounds)
        if (predicate (sound))
            ++count;
    return count;
}

juce::String soundTypeOf (const juce::String& packId, const juce::String& name, const juce::XmlElement* preset,
                          const juce::String& tag, const SoundCatalogue& catalogue)
{
    // Follows the same order as makeSound on a throwaway Sound: with presetType "Pad", the tag
    // "Bass" and a catalogue type "Keys" the answer is "Keys", without the catalogue entry "Pad",
    // without either "Bass", and with none of them "Lead". A factory sound has to be asked for
    // with an empty packId, or its catalogue key will not match.
    Sound sound;
    const auto hasType = preset != nullptr && sound.readPresetMeta (*preset);
    sound.classifyByTag (tag, hasType);

    if (const auto entry = catalogue.presets.find (soundKey (packId, name));
        entry != catalogue.presets.end() && soundTypes().contains (entry->second.type))
        sound.type = entry->second.type;
    return sound.type;
}

juce::String soundTypeOf (const juce::String& packId, const juce::String& name, const juce::XmlElement* preset,
                          const juce::String& tag)
{
    return soundTypeOf (packId, name, preset, tag, catalogue());
}

juce::File favouritesFile()
{
    return ensureUserPresetFolder().getChildFile ("Favourites.txt");
}

juce::StringArray readFavourites (const juce::File& file)
{
    juce::StringArray keys;
    const auto text = readRegularFileText (file, kMaxFavouritesFileBytes);

    // One pass over the text: replacing line ends first would copy the whole text at each one.
    auto lineStart = text.getCharPointer();
    for (auto p = lineStart;; ++p)
    {
        const auto c = *p;
        // A CR LF pair ends two lines, the second one empty and dropped, so "a\r\nb" gives "a" and
        // "b". The terminating NUL ends a line as well, which keeps a last line that has no line
        // end.
        if (c == 0 || c == '\r' || c == '\n')
        {
            if (const auto line = juce::String (lineStart, p).trim(); line.isNotEmpty())
                keys.add (line);
            if (c == 0)
                break;
            lineStart = p + 1;
        }
    }
    return keys;
}
} // namespace tesk::ui::library
