#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionPack.h"

namespace tesk::ui
{
class ExpansionRegistry;
}

namespace tesk
{
inline const juce::String kUserPresetExtension { ".teskpreset" };

// One entry of the preset index: a factory preset (no pack id, no file), a pack preset (its pack
// keeps the element alive) or a user preset file (no element).
struct PresetRef
{
    juce::String name;
    juce::String packId;
    const juce::XmlElement* preset = nullptr;
    std::shared_ptr<const ui::ExpansionPack> pack;
    juce::String file;
};

// ~/.config/Morvane Audio/Tesk/Presets, the one candidate.
std::vector<juce::File> userPresetFolder();

// The folder to save into, created when missing; the first candidate even when none is usable.
juce::File ensureUserPresetFolder();

// The preset files directly in the folder, sorted by path ignoring letter case. Names that differ
// only in letter case are different files here, and both are listed.
std::vector<juce::File> listUserPresetFiles();

// A sound's name from its file: the file name without what follows its last dot.
juce::String presetNameOfFile (const juce::File& file);

// The factory sounds, then the presets of the installed packs as the registry's last scan found
// them (and a new scan asked for in the background), then the user preset files: what preset
// stepping and the sound list walk.
std::vector<PresetRef> collectAllPresets();
std::vector<PresetRef> collectAllPresets (ui::ExpansionRegistry& registry);
} // namespace tesk
