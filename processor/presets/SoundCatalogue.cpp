/*
 * Reads the JSON catalogue that describes sounds and packs into maps, and keeps one parsed copy of
 * the compiled-in one. The text is checked for valid UTF-8 and for nesting depth before JUCE's
 * recursive parser sees it. The four sections are then read independently, so a missing one leaves
 * its part of the catalogue as it was. Presets and featured sounds share the key made by soundKey,
 * which lets a featured key be looked up against a sound.
 */
#include "processor/presets/SoundCatalogue.h"

#include <algorithm>
#include <cstring>

#include "BinaryData.h"
#include "pavra3/OutsideXml.h"

namespace tesk
{
namespace
{
// JUCE's JSON parser recurses once per level of objects and arrays; the catalogue nests four deep.
constexpr int kMaxCatalogueDepth = 64;

// A missing key, or a var that is not an object, gives the void default, whose text is empty.
juce::String textOf (const juce::var& object, const char* key)
{
    return object.getProperty (key, {}).toString();
}

// The deepest nesting of objects and arrays, strings skipped as the parser reads them. Past the
// first syntax error the count may be off, but the parser stops there.
int jsonDepth (const juce::String& text)
{
    int depth = 0;
    int deepest = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;
        ++p;
        // In {"a":[1,{"b":2}]} the depth goes 1, 2, 3 and the result is 3.
        if (c == '{' || c == '[')
            deepest = std::max (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
        else if (c == '"' || c == '\'')
        {
            // Brackets inside a string must not count. A backslash takes the next character with
            // it, so an escaped quote does not end the string early; an unclosed string runs to
            // the end of the text.
            while (! p.isEmpty() && *p != c)
            {
                const auto escape = *p == '\\';
                ++p;
                if (escape && p.isNotEmpty())
                    ++p;
            }
            if (p.isNotEmpty())
                ++p;
        }
    }
    return deepest;
}
} // namespace

juce::String soundKey (const juce::String& packId, const juce::String& name)
{
    return packId + "|" + name;
}

void readCatalogue (SoundCatalogue& catalogue, const juce::String& jsonText)
{
    const auto* bytes = jsonText.toRawUTF8();
    if (! morvane::isValidUtf8Text (bytes, std::strlen (bytes)) || jsonDepth (jsonText) > kMaxCatalogueDepth)
        return;

    juce::var root;
    if (juce::JSON::parse (jsonText, root).failed() || ! root.isObject())
        return;

    // getArray gives null for anything but an array, so a section of the wrong kind is passed
    // over. Tags and featured keys are appended, while packs and presets are stored by key, so
    // reading into a filled catalogue merges the two.
    if (const auto* tags = root.getProperty ("tags", {}).getArray())
        for (const auto& tag : *tags)
            catalogue.tags.add (tag.toString());

    if (auto* packs = root.getProperty ("packs", {}).getDynamicObject())
        for (const auto& property : packs->getProperties())
            catalogue.packs[property.name.toString()] = { textOf (property.value, "name"), textOf (property.value, "latest") };

    if (const auto* featured = root.getProperty ("featured", {}).getArray())
        for (const auto& item : *featured)
            catalogue.featured.push_back (soundKey (textOf (item, "pack"), textOf (item, "name")));

    if (const auto* presets = root.getProperty ("presets", {}).getArray())
    {
        for (const auto& item : *presets)
        {
            CatalogueEntry entry;
            entry.type = textOf (item, "type");
            entry.group = textOf (item, "group");
            entry.desc = textOf (item, "desc");

            if (const auto* tags = item.getProperty ("tags", {}).getArray())
                for (const auto& tag : *tags)
                    entry.tags.add (tag.toString());

            // The test for the property matters: a missing rank would convert to 0 and put the
            // sound ahead of the ranked ones instead of behind them.
            if (auto* object = item.getDynamicObject(); object != nullptr && object->hasProperty ("rank"))
                entry.rank = static_cast<int> (object->getProperty ("rank"));

            catalogue.presets[soundKey (textOf (item, "pack"), textOf (item, "name"))] = entry;
        }
    }
}

const SoundCatalogue& catalogue()
{
    static const auto parsed = []
    {
        SoundCatalogue result;
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("catalog_json", size);
        // The raw bytes are checked before fromUTF8 decodes them, because the check inside
        // readCatalogue sees only the string that was made from them.
        if (data != nullptr && morvane::isValidUtf8Text (data, static_cast<size_t> (size)))
            readCatalogue (result, juce::String::fromUTF8 (data, size));
        return result;
    }();
    return parsed;
}
} // namespace tesk
