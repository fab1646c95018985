#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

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
//
// A pack in the folder may be hostile, so the message thread never scans: it asks for a scan on
// the registry's own thread, which never makes it wait, and hears of new packs through the
// change message that a scan which changed anything sends.
class ExpansionRegistry : public juce::ChangeBroadcaster
{
public:
    static ExpansionRegistry& instance();

    // A registry of other folders than expansionFolders, for tools and tests.
    explicit ExpansionRegistry (std::optional<std::vector<juce::File>> folders = std::nullopt);

    // Stops a scan in progress after the file it reads, and waits for it.
    ~ExpansionRegistry() override;

    // Scans on the calling thread, which is never the message thread. True when installed and
    // notes were replaced.
    bool rescan();

    // Asks for a scan on the registry's thread and returns at once. done, when given, runs on that
    // thread once a scan that began after this call has finished. Requests that arrive while a
    // scan runs are served together by the next one.
    void rescanInBackground (std::function<void()> done = {});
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

    void serveRequests();

    std::mutex scanMutex; // one scan at a time; guards cache
    std::atomic<bool> stopping { false };

    std::mutex requestMutex; // guards the members below it, never held during a scan
    std::condition_variable requestSignal;
    bool requested = false;
    std::vector<std::function<void()>> waiting;
    std::thread scanner;
    std::map<juce::String, ReadResult> cache;

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<const ExpansionPack>> installed;
    std::vector<ScanNote> notes;
    juce::String lastSignature;
    bool scanned = false;

    friend juce::String folderSignature (const std::vector<juce::File>&);
};
} // namespace tesk::ui
