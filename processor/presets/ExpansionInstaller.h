#pragma once

#include <atomic>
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

// Where a pack was found, so that its bytes can be read again when it is written: a pack file,
// or one entry of a zip.
struct PackSource
{
    juce::File file;
    int zipEntry = -1;
};

// A pack found in the input, checked and then let go: only what the install needs is kept, so
// that many large packs never sit in memory together.
struct PackCandidate
{
    juce::String displayName;
    PackSource source;
    juce::String packId;
    juce::String packName;
    juce::String packVersion;
    int presetCount = 0;
    juce::int64 size = 0;
    juce::uint64 checksum = 0; // of the bytes that were checked, compared when they are read again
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
// written anywhere but directly inside folder, and no entry there is ever replaced. Packs are
// read, checked and written one at a time. When cancelled becomes true the install stops before
// the next pack, and what it wrote so far stays. The caller rescans the registry afterwards.
InstallReport installExpansions (const juce::StringArray& files, const juce::File& folder,
                                 const std::atomic<bool>* cancelled = nullptr);

// The candidates and problem sentences of one path; depth is 0 for a path the user chose.
void extractPacksFromZip (const juce::File& file, std::vector<PackCandidate>& candidates,
                          juce::StringArray& problems, int depth, const std::atomic<bool>* cancelled = nullptr);

// Adds a candidate or a sentence, or nothing when the bytes are not a Tesk pack at all.
void checkPackBytes (const juce::String& displayName, const PackSource& source, const juce::MemoryBlock& bytes,
                     std::vector<PackCandidate>& candidates, juce::StringArray& problems);

// Finder and archive litter: a last component that is empty or hidden, or a "__MACOSX" folder.
bool isMacMetadataPath (const juce::String& path);

std::map<juce::String, InstalledPackInfo> indexInstalledPacks (const juce::File& folder);

// The name a pack's file gets in the expansions folder: legal, never hidden, always ".xml", and
// within the file system's 255 bytes, cut at a character boundary.
juce::String packFileNameFor (const juce::String& displayName, const juce::String& packId);
} // namespace tesk::ui
