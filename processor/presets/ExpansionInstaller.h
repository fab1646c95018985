#pragma once

#include <map>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionPack.h"

namespace tesk::ui
{
inline constexpr int kMaxInstallCandidates = 64;
inline constexpr juce::int64 kMaxExpansionZipBytes = 256 * 1024 * 1024;
inline constexpr int kMaxInstallFolderDepth = 3;

struct PackCandidate
{
    juce::String displayName;
    juce::MemoryBlock bytes;
    std::shared_ptr<const ExpansionPack> pack;
};

struct InstalledPackInfo
{
    juce::String version;
    juce::String fileName;
    int presetCount = 0;
};

struct InstalledPack
{
    juce::String packId;
    juce::String packName;
    juce::String version;
    juce::String fileName;
    int presetCount = 0;
    bool alreadyInstalled = false;
};

struct InstallReport
{
    std::vector<InstalledPack> packs;
    juce::StringArray problems;
    juce::String error;
};

// Installs the packs found in the given zips, pack files and folders into folder, byte for byte,
// the newest version of each pack id, and says in sentences what it did and refused. Nothing is
// written anywhere but directly inside folder. The caller rescans the registry afterwards.
InstallReport installExpansions (const juce::StringArray& files, const juce::File& folder);

// The candidates and problem sentences of one path; depth is 0 for a path the user chose.
void extractPacksFromZip (const juce::File& file, std::vector<PackCandidate>& candidates,
                          juce::StringArray& problems, int depth);

// Adds a candidate or a sentence, or nothing when the bytes are not a Tesk pack at all.
void checkPackBytes (const juce::String& displayName, const juce::MemoryBlock& bytes,
                     std::vector<PackCandidate>& candidates, juce::StringArray& problems);

// Finder and archive litter: a last component that is empty or hidden, or a "__MACOSX" folder.
bool isMacMetadataPath (const juce::String& path);

std::map<juce::String, InstalledPackInfo> indexInstalledPacks (const juce::File& folder);

// The name a pack's file gets in the expansions folder: legal, never hidden, always ".xml".
juce::String packFileNameFor (const juce::String& displayName, const juce::String& packId);
} // namespace tesk::ui
