#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionPack.h"

namespace tesk::ui
{
inline constexpr int kMaxExpansionFiles = 256;

// ~/.config/Morvane Audio/Tesk/Expansions; empty when there is no application-data folder.
std::vector<juce::File> expansionFolders();

// Every folder's path, then name, size and modification time of each pack file in it: changes
// whenever a pack file is added, removed, renamed, resized or rewritten.
juce::String folderSignature (const std::vector<juce::File>& folders);

struct ScanNote
{
    juce::String file;
    juce::String message;
    bool superseded = false;
};

struct PackPreset
{
    std::shared_ptr<const ExpansionPack> pack; // keeps preset alive
    juce::String presetName;
    juce::String presetTag;
    bool mpe = false;
    const juce::XmlElement* preset = nullptr;
};

// The installed packs of the process: one per pack id, the newest version, ordered by name.
//
// A scan never holds the lock while it reads: it lists the folders, reads the files whose size or
// time changed since they were last read (the others keep the pack read then), and swaps the
// packs and notes in together under the lock. Readers therefore wait only for that swap, and
// installed and notes always come from the same scan. Scans themselves run one at a time.
class ExpansionRegistry
{
public:
    static ExpansionRegistry& instance();

    // A registry of other folders than expansionFolders, for tools and tests.
    explicit ExpansionRegistry (std::optional<std::vector<juce::File>> folders = std::nullopt);

    void rescan();
    void ensureFolder();

    std::vector<std::shared_ptr<const ExpansionPack>> packs() const;
    std::vector<PackPreset> allPresets() const;
    std::vector<ScanNote> scanNotes() const;

private:
    struct ListedFile
    {
        juce::File file;
        juce::int64 size = 0;
        juce::int64 modified = 0;
    };

    // What one file gave when it was last read, kept while its size and time stay the same.
    struct ReadResult
    {
        juce::int64 size = 0;
        juce::int64 modified = 0;
        std::shared_ptr<const ExpansionPack> pack; // null when refused
        juce::String refusal;
    };

    std::vector<juce::File> folders() const;
    static std::vector<ListedFile> listFolder (const juce::File& folder);
    static juce::String signatureOf (const std::vector<juce::File>& folders,
                                     const std::vector<std::vector<ListedFile>>& listings);
    ReadResult readListed (const ListedFile& listed);

    const std::optional<std::vector<juce::File>> fixedFolders;

    std::mutex scanMutex; // one scan at a time; guards cache
    std::map<juce::String, ReadResult> cache;

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<const ExpansionPack>> installed;
    std::vector<ScanNote> notes;
    juce::String lastSignature;
    bool scanned = false;

    friend juce::String folderSignature (const std::vector<juce::File>&);
};
} // namespace tesk::ui
