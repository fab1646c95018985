/*
 * Turns the bytes of a sound bank into a parsed XML document plus a list of its sounds, and joins
 * the two compiled-in banks into one factory list. The bytes pass a UTF-8 check, then a scan that
 * can refuse them, then JUCE's parser, and the bank is assigned at the very end. The list entries
 * hold raw pointers into the document, so whoever keeps an entry depends on that document staying
 * alive. For the compiled-in banks, function-local statics see to that, filled on the first call.
 */
#include "processor/presets/FactoryBank.h"

#include <algorithm>
#include <cstring>

#include "BinaryData.h"
#include "pavra3/OutsideXml.h"

namespace tesk
{
namespace
{
FactoryBank parseEmbeddedBank (const char* resourceName, const char* what)
{
    // Sizes come from the linked resource library, not from the header the layer was compiled
    // against: a program may link other banks.
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    FactoryBank bank;
    juce::String error;
    // A null pointer or a size of 0 counts as success with an empty list, so nothing is logged for
    // it. A refused bank is logged and comes back just as empty, so callers need no error path.
    if (! readFactoryBank (bank, data, size, error))
        juce::Logger::outputDebugString (juce::String ("Tesk: the ") + what + " could not be read. " + error);
    return bank;
}
} // namespace

bool readFactoryBank (FactoryBank& bank, const char* text, int length, juce::String& error)
{
    if (text == nullptr || length == 0)
    {
        bank.document.reset();
        bank.presets.clear();
        return true;
    }

    // The parser steps past the end of a cut UTF-8 sequence, so the bytes are checked before they
    // become text.
    const auto size = length < 0 ? std::strlen (text) : static_cast<size_t> (length);
    if (! morvane::isValidUtf8Text (text, size))
    {
        error = "The bank is not valid UTF-8 text.";
        return false;
    }
    const auto xmlText = juce::String::fromUTF8 (text, static_cast<int> (size));

    const auto scan = morvane::scanOutsideXml (xmlText);
    if (scan.declaration)
    {
        error = "The bank declares a document type or entities, which a bank never holds.";
        return false;
    }

    if (scan.unsafe.isNotEmpty())
    {
        error = "The bank cannot be read safely: " + scan.unsafe + ".";
        return false;
    }

    // JUCE's parser recurses once per level, so depth is refused before it runs.
    if (scan.deepest > morvane::kMaxOutsideXmlDepth || scan.elements > morvane::kMaxOutsideXmlElements)
    {
        error = "The bank nests too deeply or holds too many elements to be read.";
        return false;
    }

    juce::XmlDocument parser (xmlText);
    auto document = parser.getDocumentElement();
    if (document == nullptr)
    {
        const auto detail = parser.getLastParseError();
        error = "The bank is not readable XML" + (detail.isNotEmpty() ? " (" + detail + ")." : juce::String ("."));
        return false;
    }

    std::vector<FactoryPreset> presets;
    for (const auto* child : document->getChildIterator())
    {
        if (! child->hasTagName ("TESKPRESET"))
            continue;

        FactoryPreset entry;
        entry.presetName = child->getStringAttribute ("presetName");
        entry.presetTag = child->getStringAttribute ("presetTag");
        entry.mpe = child->getIntAttribute ("mpe", 0) != 0;
        entry.preset = child;
        presets.push_back (entry);
    }

    // The new entries point into the new document, so both members must change together. Moving
    // the unique_ptr leaves the elements at their addresses on the heap, which keeps those
    // pointers valid here and when a bank is returned by value.
    bank.document = std::move (document);
    bank.presets = std::move (presets);
    return true;
}

bool readFactoryBank (FactoryBank& bank, const char* text, int length)
{
    juce::String error;
    return readFactoryBank (bank, text, length, error);
}

const std::vector<FactoryPreset>& mainFactoryBank()
{
    static const auto bank = parseEmbeddedBank ("factorybank_xml", "main factory bank");
    return bank.presets;
}

const std::vector<FactoryPreset>& additionsFactoryBank()
{
    static const auto bank = parseEmbeddedBank ("factoryadditions_xml", "factory additions bank");
    return bank.presets;
}

std::vector<FactoryPreset> buildFactorySounds (const std::vector<FactoryPreset>& main,
                                               const std::vector<FactoryPreset>& additions)
{
    const bool additionsHaveBass = std::any_of (additions.begin(), additions.end(),
                                                [] (const FactoryPreset& p) { return p.presetTag == "Bass"; });

    std::vector<FactoryPreset> sounds;
    sounds.reserve (main.size() + additions.size());

    // Each entry is a copy, so the new tag does not reach the main bank's own list. With main
    // sounds tagged "Bass" and "Lead" and one addition tagged "Bass", the result reads "Legacy
    // Bass", "Lead", "Bass".
    for (auto entry : main)
    {
        if (additionsHaveBass && entry.presetTag == "Bass")
            entry.presetTag = "Legacy Bass";
        sounds.push_back (entry);
    }

    sounds.insert (sounds.end(), additions.begin(), additions.end());
    return sounds;
}

const std::vector<FactoryPreset>& factorySounds()
{
    // Both banks are complete before this list is, so they are destroyed after it and its element
    // pointers do not outlive their documents.
    static const auto sounds = buildFactorySounds (mainFactoryBank(), additionsFactoryBank());
    return sounds;
}

const FactoryPreset* findPresetNamed (const std::vector<FactoryPreset>& presets, const juce::String& name)
{
    // The pointer returned leads into the caller's vector and is good until that vector changes or
    // goes away.
    for (const auto& preset : presets)
        if (preset.presetName == name)
            return &preset;
    return nullptr;
}
} // namespace tesk
