/*
 * Turns a pack's bytes into a checked ExpansionPack and defines how dotted versions are ordered.
 * readPackFile bounds the size, reads and decodes, then parsePackXml scans the raw text, builds
 * the tree, checks the identity and cleans the presets in place. A refusal travels back as a
 * sentence, and an empty string means accepted. The preset entries hold raw pointers into the
 * parsed document, so both are handed to the pack together.
 */
#include "processor/presets/ExpansionPack.h"

#include <set>

#include "engine/oscillators/WavetableFactory.h"
#include "pavra3/OutsideXml.h"
#include "processor/presets/NewFile.h"

namespace tesk
{
namespace
{
// One dot-separated component. The number stays text, so a digit run of any length compares
// without overflow: "007-beta" gives digits "7" and rest "-beta".
struct VersionPart
{
    juce::String digits; // without leading zeros
    juce::String rest;
};

// Keeps to ASCII digits, as isDigit may accept others. A zero loses all its digits, so "0" gives
// two empty strings, just as a missing component does.
VersionPart splitVersionPart (const juce::String& part)
{
    int end = 0;
    while (end < part.length() && juce::CharacterFunctions::isDigit (part[end]) && part[end] < 128)
        ++end;

    int start = 0;
    while (start < end && part[start] == '0')
        ++start;

    return { part.substring (start, end), part.substring (end) };
}

// Blank text gives no parts, while stray dots give empty ones: "1..2" becomes "1", "" and "2".
juce::StringArray versionParts (const juce::String& version)
{
    juce::StringArray parts;
    const auto text = version.trim();
    if (text.isEmpty())
        return parts;

    int from = 0;
    for (;;)
    {
        const auto dot = text.indexOfChar (from, '.');
        if (dot < 0)
        {
            parts.add (text.substring (from));
            return parts;
        }
        parts.add (text.substring (from, dot));
        from = dot + 1;
    }
}
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = versionParts (a);
    const auto partsB = versionParts (b);

    // Indexing a StringArray past its end yields an empty string, so the shorter version is padded
    // with zeros: for 1.0 against 1.0.0 the third part is empty on both sides.
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto x = splitVersionPart (partsA[i]);
        const auto y = splitVersionPart (partsB[i]);

        // Without leading zeros the longer digit run is the larger number, so 10 beats 9 by
        // length. Runs of equal length order correctly as text.
        if (x.digits.length() != y.digits.length())
            return x.digits.length() < y.digits.length() ? -1 : 1;
        if (const auto order = x.digits.compare (y.digits); order != 0)
            return order < 0 ? -1 : 1;

        if (x.rest == y.rest)
            continue;
        // Nothing after the number ranks above a suffix: in 2.0 against 2.0-beta the second parts
        // are "" and "-beta", and the result is 1.
        if (x.rest.isEmpty())
            return 1;
        if (y.rest.isEmpty())
            return -1;

        // Rests that differ only in letter case still need one order both ways round.
        auto order = x.rest.compareNatural (y.rest, false);
        if (order == 0)
            order = x.rest.compare (y.rest);
        return order < 0 ? -1 : 1;
    }

    return 0;
}
} // namespace tesk

namespace tesk::ui
{
namespace
{
constexpr int kMaxPackIdLength = 64;
// Longer versions and kept texts are cut to these lengths, whereas an over-long id refuses the
// pack.
constexpr int kMaxPackVersionLength = 32;
constexpr int kMaxKeptTextLength = 80;
constexpr int kMaxQuotedTableLength = 40;
// Limits on the direct children of one preset. Going over one skips that preset, not the pack.
constexpr int kMaxPresetParameters = 512;
constexpr int kMaxPresetRoutes = 96;
constexpr int kMaxPresetTables = 8;
constexpr int kLowestBankVersion = 1;
constexpr int kHighestBankVersion = 3;
constexpr int kBytesPerMegabyte = 1024 * 1024;

const char* const kPackIdCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

// The digits the text begins with; none reads 0. Capped, so that a long run cannot overflow into
// a supported number.
int leadingDigits (const juce::String& text)
{
    int value = 0;
    // At the cap the next step is at most 10000009, which fits an int. Reading stops at the first
    // other character, so "2.1" reads 2.
    for (auto p = text.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (value * 10 + static_cast<int> (*p - '0'), 1000000);
    return value;
}

// The two reserved words are refused in any letter case, so "Factory" fails too.
bool isValidPackId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= kMaxPackIdLength && ! id.equalsIgnoreCase ("factory")
           && ! id.equalsIgnoreCase ("user") && id.containsOnly (kPackIdCharacters);
}

int countChildren (const juce::XmlElement& element, const char* name)
{
    int count = 0;
    for (const auto* child : element.getChildIterator())
        if (child->hasTagName (name))
            ++count;
    return count;
}

// Reports the first limit exceeded, in the order P, R, T; empty means all three hold. 512 P
// entries pass, 513 do not.
juce::String childCountProblem (const juce::XmlElement& preset)
{
    const auto problem = [] (int count, const char* name, int limit)
    {
        return juce::String (count) + " <" + name + "> entries (at most " + juce::String (limit) + ")";
    };

    if (const auto p = countChildren (preset, "P"); p > kMaxPresetParameters)
        return problem (p, "P", kMaxPresetParameters);
    if (const auto r = countChildren (preset, "R"); r > kMaxPresetRoutes)
        return problem (r, "R", kMaxPresetRoutes);
    if (const auto t = countChildren (preset, "T"); t > kMaxPresetTables)
        return problem (t, "T", kMaxPresetTables);
    return {};
}

// Tables the engine cannot build are dropped; the sound stays.
void dropUnknownTables (juce::XmlElement& preset, const juce::String& name, juce::StringArray& messages)
{
    // Collected first, because removing a child while iterating over the children would break the
    // iteration.
    std::vector<juce::XmlElement*> tables;
    for (auto* child : preset.getChildIterator())
        if (child->hasTagName ("T"))
            tables.push_back (child);

    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
    {
        auto* table = *it;
        const auto slotText = table->getStringAttribute ("slot");
        // A missing slot becomes -1 and text without a leading number reads 0; both fall outside 1
        // to 3.
        const auto slot = table->hasAttribute ("slot") ? slotText.getIntValue() : -1;
        const auto tableName = table->getStringAttribute ("table");

        const bool slotValid = slot >= 1 && slot <= 3;
        if (slotValid && WavetableFactory::contains (tableName))
            continue;

        messages.add (name + ": dropped <T slot=\"" + slotText + "\" table=\"" + tableName.substring (0, kMaxQuotedTableLength)
                      + "\">, " + (slotValid ? "no such wavetable" : "no such oscillator slot"));
        // This deletes the element as well as unlinking it, so table must not be used afterwards.
        preset.removeChildElement (table, true);
    }
}

// Writes only when the value is too long, so an absent attribute is not created.
void shortenAttribute (juce::XmlElement& element, const juce::String& attribute)
{
    const auto value = element.getStringAttribute (attribute);
    if (value.length() > kMaxKeptTextLength)
        element.setAttribute (attribute, value.substring (0, kMaxKeptTextLength));
}
} // namespace

// Serves pack names and preset names. The length is in characters, not bytes, and parsePackXml
// trims first, so a name of spaces arrives empty and is refused.
bool isValidPackName (const juce::String& text)
{
    if (text.isEmpty() || text.length() > kMaxPackNameLength)
        return false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return false;
    return true;
}

// createStringFromData takes an int, so numBytes must fit one; readPackFile ensures that with its
// 16 MB limit.
juce::String decodePackBytes (const void* data, size_t numBytes)
{
    return juce::String::createStringFromData (data, static_cast<int> (numBytes));
}

// The checks run from cheapest to most detailed. A pack refused for having no usable preset has
// already had its id, name and counters overwritten, so callers must drop pack after any refusal.
juce::String parsePackXml (const juce::String& text, ExpansionPack& pack)
{
    const auto scan = morvane::scanOutsideXml (text);

    if (scan.declaration)
        return "DTD or entity declarations are not allowed in a pack file";

    if (scan.attributes > kMaxPackElements || scan.elements > kMaxPackElements)
        return "the file has " + juce::String (scan.attributes) + " attributes and " + juce::String (scan.elements)
               + " elements; a pack file may hold at most 65,536 of each (about 500 presets). Split the pack into several files";

    juce::String refusal;
    auto document = morvane::parseOutsideXml (
        text, { scan.bytes, morvane::kMaxOutsideXmlDepth, kMaxPackElements }, refusal);
    if (document == nullptr)
        return refusal;

    if (! document->hasTagName ("TESKBANK"))
        return "root element is <" + document->getTagName() + ">, not <TESKBANK>";

    if (! document->hasAttribute ("version"))
        return "TESKBANK has no version";
    const auto versionText = document->getStringAttribute ("version");
    // "3" passes, "4" is too high, and "beta" reads 0 and is refused.
    if (const auto version = leadingDigits (versionText); version < kLowestBankVersion || version > kHighestBankVersion)
        return "bank format version " + versionText + " is not supported by this Tesk (it reads versions 1-3)";

    const auto packId = document->getStringAttribute ("packId").trim();
    if (! isValidPackId (packId))
        return "packId is missing or invalid (use 1-64 letters, digits, '.', '-' or '_')";

    const auto packName = document->getStringAttribute ("packName").trim();
    if (! isValidPackName (packName))
        return "packName is missing or longer than 80 characters";

    pack.packId = packId;
    pack.packName = packName;
    // The registry compares versions after this cut, so differences beyond 32 characters do not
    // count.
    pack.packVersion = document->getStringAttribute ("packVersion").trim().substring (0, kMaxPackVersionLength);
    pack.author = document->getStringAttribute ("author").trim().substring (0, kMaxKeptTextLength);
    // Old entries point into the old document, so they go before it is replaced.
    pack.presets.clear();
    pack.messages.clear();
    pack.skipped = 0;

    std::set<juce::String> takenNames; // lower case
    std::vector<FactoryPreset> presets;

    for (auto* preset : document->getChildIterator())
    {
        if (! preset->hasTagName ("TESKPRESET"))
            continue;

        // The first preset of a name wins and "Bass" and "bass" count as the same. These skips are
        // counted without a message.
        const auto name = preset->getStringAttribute ("presetName").trim();
        if (! isValidPackName (name) || takenNames.count (name.toLowerCase()) > 0
            || static_cast<int> (presets.size()) >= kMaxPackPresets)
        {
            ++pack.skipped;
            continue;
        }

        // Runs before unknown tables are dropped, so those count too: nine T entries skip the
        // preset even if several would have been removed.
        if (const auto problem = childCountProblem (*preset); problem.isNotEmpty())
        {
            pack.messages.add (name + ": " + problem);
            ++pack.skipped;
            continue;
        }

        dropUnknownTables (*preset, name, pack.messages);

        for (int i = 1; i <= 4; ++i)
            shortenAttribute (*preset, "macroName" + juce::String (i));
        shortenAttribute (*preset, "presetTag");

        // The name is claimed only here, so a preset skipped for its entry counts does not block a
        // later one with the same name.
        takenNames.insert (name.toLowerCase());

        FactoryPreset entry;
        entry.presetName = name;
        // A missing tag becomes "Init", but one that is present and empty stays empty.
        entry.presetTag = preset->hasAttribute ("presetTag") ? preset->getStringAttribute ("presetTag").trim()
                                                             : juce::String ("Init");
        entry.mpe = preset->getIntAttribute ("mpe", 0) != 0;
        entry.preset = preset;
        presets.push_back (entry);
    }

    if (presets.empty())
        return "the pack holds no usable TESKPRESET";

    pack.presets = std::move (presets);
    // Moving the unique_ptr leaves the elements where they are, so the pointers in presets stay
    // valid.
    pack.document = std::move (document);
    return {};
}

juce::String readPackFile (const juce::File& file, ExpansionPack& pack)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return "file not found";

    // The size is taken from the opened file itself, which is never a FIFO or a device.
    const auto in = library::openRegularFile (file);
    if (in == nullptr)
        return "not a regular file";

    const auto size = in->getTotalLength();
    if (size == 0)
        return "file is empty";
    // Checked before the buffer is allocated, which also keeps the casts below in range. Exactly
    // 16 MB is accepted.
    if (size > kMaxPackFileBytes)
        return "file is " + juce::String (size / kBytesPerMegabyte) + " MB, over the 16 MB pack limit";

    juce::MemoryBlock data;
    // A short read, as when the file shrinks meanwhile, is refused rather than parsed in part.
    if (in->readIntoMemoryBlock (data, static_cast<ssize_t> (size)) != static_cast<size_t> (size))
        return "file could not be read";

    // Set before parsing, so it names the file even when the text is refused.
    pack.sourceFile = file;
    return parsePackXml (decodePackBytes (data.getData(), data.getSize()), pack);
}
} // namespace tesk::ui
