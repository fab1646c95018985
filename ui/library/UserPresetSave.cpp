/*
 * Writes the processor's current state to a new preset file. The typed name is trimmed, checked
 * and fitted to the file system, the state is turned into XML and stamped with the name and type,
 * and the text goes to publishNewFile. A step that fails returns a message at once, so the patch
 * is renamed in the processor only after the file is published.
 */
#include "ui/library/UserPresetSave.h"

#include "processor/TeskAudioProcessor.h"
#include "processor/presets/SoundList.h"
#include "processor/presets/UserPresets.h"
#include "processor/presets/NewFile.h"

namespace tesk::ui::library
{
namespace
{
const juce::String kNameTaken { "A user patch already has this name. Choose another name." };

SaveResult failure (const juce::String& message)
{
    return { message, true, {} };
}

// createLegalFileName removes or shortens what a file name should not hold, so an unchanged result
// means nothing needed fixing.
bool isUsableName (const juce::String& name)
{
    return name.length() <= kMaxSavedNameLength && name != "." && name != ".."
           && juce::File::createLegalFileName (name) == name;
}
} // namespace

SaveResult saveUserPreset (TeskAudioProcessor& processor, const juce::String& typedName, int typeIndex,
                           const std::function<void()>& beforePublish)
{
    const auto typed = typedName.trim();
    const auto& types = soundTypes();
    // An index past either end takes the nearest type, so -1 gives the first entry.
    const auto typeText = types[juce::jlimit (0, types.size() - 1, typeIndex)];

    if (typed.isEmpty())
        return failure ("Enter a patch name.");
    if (! isUsableName (typed))
        return failure ("Use a name of up to 80 characters without file-path characters.");

    const auto folder = ensureUserPresetFolder();
    if (! folder.isDirectory())
        return failure ("The user preset folder is not writable.");

    // A name the file system cannot hold whole is cut at a character boundary, and the sound is
    // saved and named by what fits. A leading "~" or "." is kept as typed.
    const auto name = fitFileName (typed, kUserPresetExtension).dropLastCharacters (kUserPresetExtension.length()).trimEnd();
    const auto target = childNamed (folder, name + kUserPresetExtension);
    // This check spares the work below; the same name can still be taken before publishing, hence
    // Publish::taken.
    if (entryExists (target))
        return failure (kNameTaken);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return failure ("The current patch could not be saved.");

    auto copy = std::make_unique<juce::XmlElement> (*xml);
    // The attribute is dropped from the saved copy; a state without that child is saved as it is.
    if (auto* params = copy->getChildByName (processor.parameters.state.getType()))
        params->removeAttribute ("patchPack");
    copy->setAttribute ("presetName", name);
    copy->setAttribute ("presetTag", typeText);
    copy->setAttribute ("presetType", typeText);

    // The work file's extension keeps a crash's leftover and a half-written file out of every
    // listing of the presets folder.
    const auto text = copy->toString (juce::XmlElement::TextFormat());
    // bytes points into text, which must outlive it. sizeInBytes counts the closing null, which
    // stays out of the file.
    const auto bytes = text.toUTF8();
    switch (publishNewFile (target, bytes.getAddress(), bytes.sizeInBytes() - 1, beforePublish))
    {
        case Publish::done: break;
        case Publish::taken: return failure (kNameTaken);
        case Publish::notWritten: return failure ("Could not write the user patch. Check the folder and available space.");
        case Publish::notLinked:
            return failure ("Could not publish the user patch. Check the preset folder supports saving new files.");
    }

    processor.setPatchName (name);
    return { "Saved under Your sounds.", false, target };
}
} // namespace tesk::ui::library
