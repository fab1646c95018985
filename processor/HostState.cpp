/*
 * Saves the processor's state as one XML document in a host's binary block, and restores it.
 * Saving gathers the parameters, both patch slots, the samples and the tuning under stateLock.
 * Loading parses the block before taking that lock and changes nothing unless the root is TESK. It
 * then replaces the parameters, reads the slots, runs the processor's follow-up calls and ends
 * with samples and tuning. Older documents get their legacy flags on the way in.
 */
#include "processor/HostState.h"

#include <algorithm>

#include "engine/samples/SampleState.h"
#include "engine/tuning/ScalaParser.h"
#include "pavra3/OutsideXml.h"
#include "processor/PatchSlots.h"
#include "processor/StoredValues.h"
#include "processor/TeskAudioProcessor.h"

namespace tesk
{
namespace
{
constexpr juce::uint32 kXmlBinaryMagic = 0x21324356; // as AudioProcessor::copyXmlToBinary writes it

const juce::Identifier kSatMixLegacy ("satMixLegacy");
const juce::Identifier kEngineLegacy ("engineLegacy");
const juce::Identifier kChordGlideLegacy ("chordGlideLegacy");
const juce::Identifier kEngine10Legacy ("engine10Legacy");

bool readYesNo (const juce::String& text)
{
    // The first character after leading blanks decides: "1", "true" and "Yes" count as yes, while
    // empty text and everything else count as no.
    const auto c = text.trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

void readTuning (TeskAudioProcessor& processor, const juce::XmlElement* tuning)
{
    auto& state = processor.engine.tuning;

    // A document without a TUNING element means no custom tuning, so a table left from before is
    // removed.
    if (tuning == nullptr)
    {
        if (state.table() != nullptr)
            state.clear();
        return;
    }

    const auto childText = [tuning] (const char* name)
    {
        const auto* child = tuning->getChildByName (name);
        return child != nullptr ? child->getAllSubText() : juce::String();
    };

    juce::String error;
    // A tuning that fails to parse is cleared, so the one from the previous state does not stay in
    // force. The error text goes no further.
    if (! parseScalaTuning (state, childText ("SCL"), tuning->getStringAttribute ("sclName"),
                            childText ("KBM"), tuning->getStringAttribute ("kbmName"), error))
        state.clear();
}

void writeTuning (TeskAudioProcessor& processor, juce::XmlElement& root)
{
    auto& state = processor.engine.tuning;
    // Held to the end so that the table check, names and texts all belong to one tuning.
    // writeHostState already holds stateLock here, so code needing both locks must take them in
    // that order.
    const juce::ScopedLock tl (state.tuningLock);

    if (state.table() == nullptr)
        return;

    auto* tuning = root.createNewChildElement ("TUNING");
    tuning->setAttribute ("sclName", state.info.sclName);
    tuning->setAttribute ("kbmName", state.info.kbmName);

    if (state.info.sclText.isNotEmpty())
        tuning->createNewChildElement ("SCL")->addTextElement (state.info.sclText);
    if (state.info.kbmText.isNotEmpty())
        tuning->createNewChildElement ("KBM")->addTextElement (state.info.kbmText);
}

void readSlot (const juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& root, const char* name,
               juce::ValueTree& slot)
{
    // The slot's tree sits one level below the named element, because the tree has a tag name of
    // its own.
    if (const auto* element = root.getChildByName (name))
        if (const auto* tree = element->getFirstChildElement())
        {
            slot = juce::ValueTree::fromXml (*tree);
            repairStoredValues (parameters, slot);
        }
}
} // namespace

std::unique_ptr<juce::XmlElement> parseHostStateBinary (const void* data, int sizeInBytes)
{
    // The first eight bytes are the magic number and the text length, so a block that short holds
    // no text.
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxHostStateBytes)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != kXmlBinaryMagic)
        return {};

    // The stored length is unsigned; from 0x80000000 up it turns negative in the cast and is
    // refused along with zero.
    const auto stringLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (stringLength <= 0)
        return {};

    // The smaller length wins, so a false length cannot read past the block: 108 bytes claiming
    // 5000 of text yield 100.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, std::min (sizeInBytes - 8, stringLength));

    // A host has nowhere to show why a state was refused: the reason is dropped.
    juce::String refusal;
    return morvane::parseOutsideXml (text, { kMaxHostStateBytes, morvane::kMaxOutsideXmlDepth, morvane::kMaxOutsideXmlElements }, refusal);
}

void writeReverbRevision (TeskAudioProcessor& processor, juce::XmlElement& root)
{
    // The reader takes a missing attribute as 0, so 0 need not be written, but one already on the
    // root has to go.
    const auto revision = processor.engine.params.reverbDspRev.load();
    if (revision != 0)
        root.setAttribute ("reverbDspRev", static_cast<int> (revision));
    else
        root.removeAttribute ("reverbDspRev");
}

void migrateLegacyFlags (int version, juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // The tests add up: version 1 gets all four flags, version 3 only the last two, version 4
    // none.
    if (version < 2)
        tree.setProperty (kSatMixLegacy, true, nullptr);
    if (version < 3)
        tree.setProperty (kEngineLegacy, true, nullptr);
    if (version < 4)
    {
        tree.setProperty (kChordGlideLegacy, true, nullptr);
        tree.setProperty (kEngine10Legacy, true, nullptr);
    }
}

void writeHostState (TeskAudioProcessor& processor, juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (processor.stateLock);

    juce::XmlElement root ("TESK");
    root.setAttribute ("stateVersion", kHostStateVersion);
    root.setAttribute ("liveSlotIsA", processor.liveSlotIsA.load() ? "1" : "0");
    writeReverbRevision (processor, root);

    if (auto params = processor.parameters.copyState().createXml())
    {
        // Works on the XML made from a copy of the state, so the live tree is not touched. After
        // release() the root owns the element and deletes it.
        writeHostValues (processor.parameters, *params);
        root.addChildElement (params.release());
    }

    const auto writeSlot = [&root] (const char* name, const juce::ValueTree& slot)
    {
        if (! slot.isValid())
            return;
        if (auto xml = slot.createXml())
            root.createNewChildElement (name)->addChildElement (xml.release());
    };
    writeSlot ("SLOTA", processor.patchSlotA);
    writeSlot ("SLOTB", processor.patchSlotB);

    if (auto samples = writeSampleState (processor.engine.sampleBank))
        root.addChildElement (samples.release());

    writeTuning (processor, root);

    juce::AudioProcessor::copyXmlToBinary (root, destData);
}

void readHostState (TeskAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto xml = parseHostStateBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("TESK"))
        return;

    const juce::ScopedLock sl (processor.stateLock);

    // A document without a version counts as 1, the oldest, and so gets every legacy flag.
    const int version = xml->getIntAttribute ("stateVersion", 1);
    processor.engine.params.reverbDspRev.store (juce::jlimit (0, 1, xml->getIntAttribute ("reverbDspRev", 0)));

    if (const auto* params = xml->getChildByName (processor.parameters.state.getType()))
    {
        auto tree = juce::ValueTree::fromXml (*params);
        repairStoredValues (processor.parameters, tree);
        // The host values are taken before the tree is handed over and settled after replaceState.
        // The flags go in before it, so that the new state arrives with them.
        const auto hostValues = takeHostValues (processor.parameters, tree);
        migrateLegacyFlags (version, tree);
        processor.parameters.replaceState (tree);
        settleParameters (processor.parameters, hostValues);
        // Undo entries describe edits to the state just replaced, so they must not outlive it.
        processor.undoManager.clearUndoHistory();
        processor.midiLearn.stateRestored();
        processor.guardedUndo.clearFlags();
    }

    processor.liveSlotIsA.store (xml->hasAttribute ("liveSlotIsA") ? readYesNo (xml->getStringAttribute ("liveSlotIsA")) : true);

    readSlot (processor.parameters, *xml, "SLOTA", processor.patchSlotA);
    readSlot (processor.parameters, *xml, "SLOTB", processor.patchSlotB);
    // The slots come from the same document as the live state, so they need the same flags.
    migrateLegacyFlags (version, processor.patchSlotA);
    migrateLegacyFlags (version, processor.patchSlotB);

    // These calls wait until the live state and both slots have been read and flagged.
    processor.applyCompatibilityFlags();
    processor.readModRoutes();
    parseFxOrder (processor);
    processor.syncOscTables();

    readSampleState (processor.engine.sampleBank, xml->getChildByName ("SAMPLES"));
    // Called even when the element is absent, since a null pointer is what makes readTuning clear
    // an old table.
    readTuning (processor, xml->getChildByName ("TUNING"));
}
} // namespace tesk
