#include "processor/presets/UserPresets.h"

#include <algorithm>

#include "pavra3/OutsideXml.h"
#include "processor/HostState.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/NewFile.h"

namespace tesk
{
namespace
{
const juce::Identifier kControllerType { "Controller" };

// JUCE's single-line writer, which copyXmlToBinary uses, passes a null line ending to strlen when
// an element follows text; nothing of ours writes text there.
bool hasTextBeforeAnElement (const juce::XmlElement& element)
{
    bool afterText = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasTextBeforeAnElement (*child))
            return true;
    }
    return false;
}

bool byPathIgnoringCase (const juce::File& a, const juce::File& b)
{
    const auto& x = a.getFullPathName();
    const auto& y = b.getFullPathName();
    const auto order = x.compareIgnoreCase (y);
    return order != 0 ? order < 0 : x.compare (y) < 0;
}
} // namespace

std::vector<juce::File> userPresetFolder()
{
    return { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                 .getChildFile ("Morvane Audio").getChildFile ("Tesk").getChildFile ("Presets") };
}

juce::File ensureUserPresetFolder()
{
    const auto candidates = userPresetFolder();
    for (const auto& folder : candidates)
    {
        if (folder.isDirectory() ? folder.hasWriteAccess() : folder.createDirectory().wasOk() && folder.hasWriteAccess())
            return folder;
    }
    return candidates.front();
}

std::vector<juce::File> listUserPresetFiles()
{
    ensureUserPresetFolder();

    std::vector<juce::File> result;
    for (const auto& folder : userPresetFolder())
    {
        if (! folder.isDirectory())
            continue;

        std::vector<juce::File> files;
        // A name that begins with "." is a sound the user named so, not a file to hide.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (file.getFileName().endsWithIgnoreCase (kUserPresetExtension))
                files.push_back (file);
        std::sort (files.begin(), files.end(), byPathIgnoringCase);

        // Compared exactly: "Pad" and "pad" are two files on this system.
        for (const auto& file : files)
            if (std::none_of (result.begin(), result.end(),
                              [&file] (const juce::File& f) { return f.getFileName() == file.getFileName(); }))
                result.push_back (file);
    }

    std::sort (result.begin(), result.end(), byPathIgnoringCase);
    return result;
}

juce::String presetNameOfFile (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

std::vector<PresetRef> collectAllPresets (ui::ExpansionRegistry& registry)
{
    std::vector<PresetRef> index;

    for (const auto& sound : factorySounds())
        index.push_back ({ sound.presetName, {}, sound.preset, nullptr, {} });

    // The packs of the last scan; a new one runs off this thread and is heard of when it is done.
    registry.rescanInBackground();
    for (const auto& preset : registry.allPresets())
        index.push_back ({ preset.presetName, preset.pack->packId, preset.preset, preset.pack, {} });

    for (const auto& file : listUserPresetFiles())
        index.push_back ({ presetNameOfFile (file), {}, nullptr, nullptr, file.getFullPathName() });

    return index;
}

std::vector<PresetRef> collectAllPresets()
{
    return collectAllPresets (ui::ExpansionRegistry::instance());
}
} // namespace tesk

bool TeskAudioProcessor::loadPresetFile (const juce::File& file)
{
    juce::String problem;
    const auto loaded = loadPresetFile (file, problem);
    if (! loaded)
        juce::Logger::writeToLog ("Tesk presets: " + problem);
    return loaded;
}

bool TeskAudioProcessor::loadPresetFile (const juce::File& file, juce::String& problem)
{
    const auto name = tesk::presetNameOfFile (file);
    const auto refuse = [&problem, &name] (const juce::String& why)
    {
        problem = "The preset file \"" + name + "\" " + why;
        return false;
    };

    if (! file.existsAsFile())
        return refuse ("is missing or is not a file.");
    if (file.getSize() > tesk::kMaxHostStateBytes)
        return refuse ("is larger than a Tesk state can be.");

    // Parsed before the lock is taken: a large file must not hold up the other patch operations.
    juce::String refusal;
    auto root = morvane::parseOutsideXml (tesk::ui::library::readRegularFileText (file, tesk::kMaxHostStateBytes),
                                          { tesk::kMaxHostStateBytes, morvane::kMaxOutsideXmlDepth, morvane::kMaxOutsideXmlElements },
                                          refusal);
    if (root == nullptr)
        return refuse ("cannot be read: " + refusal + ".");
    if (! root->hasTagName ("TESK"))
        return refuse ("is not a Tesk preset.");

    tesk::writeReverbRevision (*this, *root);

    const juce::ScopedLock sl (stateLock);

    // A preset never brings controller mappings and never removes the live ones.
    if (auto* params = root->getChildByName (parameters.state.getType().toString()))
    {
        params->deleteAllChildElementsWithTagName (tesk::kControllerType.toString());
        const auto live = parameters.state.getChildWithName (tesk::kControllerType);
        if (live.isValid())
            if (auto xml = live.createXml())
                params->addChildElement (xml.release());
    }

    // Checked after the live mappings went in: they follow whatever text the file left there.
    if (tesk::hasTextBeforeAnElement (*root))
        return refuse ("is damaged: text stands between its elements.");

    juce::MemoryBlock block;
    copyXmlToBinary (*root, block);
    setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    setPatchName (name);
    return true;
}
