/*
 * Keeps the list of installed packs in step with the expansion folders. A rescan lists the files,
 * compares their signature with the last one, reads what changed, picks one pack per id and
 * publishes the result under lock. Background requests go through a flag and a callback list to
 * one worker thread, which runs the same rescan. Three locks divide the work: scanMutex covers a
 * whole scan, requestMutex the request queue, and lock the published results.
 */
#include "processor/presets/ExpansionRegistry.h"

#include <algorithm>

namespace tesk::ui
{
namespace
{
// The leading dot rules out hidden files such as "._Pack.xml" even where the system does not mark
// them hidden.
bool isPackFileName (const juce::String& name)
{
    return ! name.startsWithChar ('.') && name.endsWithIgnoreCase (".xml");
}

void log (const juce::String& line)
{
    juce::Logger::writeToLog ("Tesk expansions: " + line);
}
} // namespace

std::vector<juce::File> expansionFolders()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (appData.getFullPathName().isEmpty())
        return {};
    return { appData.getChildFile ("Morvane Audio").getChildFile ("Tesk").getChildFile ("Expansions") };
}

// Uses the same listing and format as rescan, so the two signatures can be compared. It opens no
// pack.
juce::String folderSignature (const std::vector<juce::File>& folders)
{
    std::vector<std::vector<ExpansionRegistry::ListedFile>> listings;
    for (const auto& folder : folders)
        listings.push_back (ExpansionRegistry::listFolder (folder));
    return ExpansionRegistry::signatureOf (folders, listings);
}

ExpansionRegistry& ExpansionRegistry::instance()
{
    static ExpansionRegistry registry;
    return registry;
}

ExpansionRegistry::ExpansionRegistry (std::optional<std::vector<juce::File>> folders)
    : fixedFolders (std::move (folders))
{
}

ExpansionRegistry::~ExpansionRegistry()
{
    {
        // stopping is set under the mutex so that the worker cannot test it, miss the change and
        // then sleep through the notification.
        const std::lock_guard<std::mutex> guard (requestMutex);
        stopping.store (true);
    }
    requestSignal.notify_all();
    // Joined after the mutex is released, since the worker needs it to wake and leave. Requests
    // still waiting are dropped without their callbacks running.
    if (scanner.joinable())
        scanner.join();
}

void ExpansionRegistry::rescanInBackground (std::function<void()> done)
{
    {
        const std::lock_guard<std::mutex> guard (requestMutex);
        if (stopping.load())
            return;
        requested = true;
        if (done)
            waiting.push_back (std::move (done));
        // The thread starts with the first request. Testing under the mutex keeps two callers from
        // both starting one.
        if (! scanner.joinable())
            scanner = std::thread ([this] { serveRequests(); });
    }
    // A notification sent before the worker waits is not lost, because the wait tests requested
    // first.
    requestSignal.notify_one();
}

void ExpansionRegistry::serveRequests()
{
    juce::Thread::setCurrentThreadName ("Tesk pack scan");
    for (;;)
    {
        std::vector<std::function<void()>> served;
        {
            std::unique_lock<std::mutex> guard (requestMutex);
            requestSignal.wait (guard, [this] { return requested || stopping.load(); });
            if (stopping.load())
                return;
            // Flag and list are taken before the scan starts, so a request made during it sets the
            // flag again and gets a later scan. Three such requests lead to one more scan and then
            // three callbacks.
            requested = false;
            served.swap (waiting);
        }

        // No lock is held here, so a callback may itself call rescanInBackground. The callbacks
        // run before the change message is posted.
        const bool changed = rescan();
        for (const auto& done : served)
            done();
        if (changed)
            sendChangeMessage();
    }
}

std::vector<juce::File> ExpansionRegistry::folders() const
{
    return fixedFolders.has_value() ? *fixedFolders : expansionFolders();
}

std::vector<ExpansionRegistry::ListedFile> ExpansionRegistry::listFolder (const juce::File& folder)
{
    std::vector<ListedFile> files;
    // A missing folder counts as an empty one.
    if (! folder.isDirectory())
        return files;

    // The installer keeps a name's letter case, so ".XML" is a pack file too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (! entry.isHidden() && isPackFileName (entry.getFile().getFileName()))
            files.push_back ({ entry.getFile(), entry.getFileSize(), entry.getModificationTime().toMilliseconds() });

    // Directory order is not fixed, but the signature and the choice between equal versions depend
    // on it. The second comparison settles names that differ only in letter case.
    std::sort (files.begin(), files.end(), [] (const ListedFile& a, const ListedFile& b)
    {
        const auto& x = a.file.getFullPathName();
        const auto& y = b.file.getFullPathName();
        const auto order = x.compareIgnoreCase (y);
        return order != 0 ? order < 0 : x.compare (y) < 0;
    });
    return files;
}

// listings[i] must belong to folders[i]. A folder /x with one file gives "/x|Pads.xml:2048:5000;".
juce::String ExpansionRegistry::signatureOf (const std::vector<juce::File>& folders,
                                             const std::vector<std::vector<ListedFile>>& listings)
{
    juce::String signature;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        signature << folders[i].getFullPathName() << "|";
        for (const auto& listed : listings[i])
            signature << listed.file.getFileName() << ":" << listed.size << ":" << listed.modified << ";";
    }
    return signature;
}

// The caller must hold scanMutex, which guards cache. Refusals are cached as well, so a bad file
// is not parsed again until its size or time changes.
ExpansionRegistry::ReadResult ExpansionRegistry::readListed (const ListedFile& listed)
{
    const auto path = listed.file.getFullPathName();
    if (const auto cached = cache.find (path);
        cached != cache.end() && cached->second.size == listed.size && cached->second.modified == listed.modified)
        return cached->second;

    // Size and time come from the listing made before the read, so a file rewritten in between
    // differs at the next listing and is read again.
    ReadResult result { listed.size, listed.modified, nullptr, {} };
    auto pack = std::make_shared<ExpansionPack>();
    result.refusal = readPackFile (listed.file, *pack);

    // Logged when a file is read, not at every scan that finds it unchanged.
    if (result.refusal.isNotEmpty())
    {
        log ("skipped " + path + ": " + result.refusal);
    }
    else
    {
        const auto name = listed.file.getFileName();
        if (pack->skipped > 0)
            log (name + ": skipped " + juce::String (pack->skipped) + " unnamed, over-long, duplicate or over-cap presets");
        for (const auto& message : pack->messages)
            log (name + ": " + message);
        result.pack = std::move (pack);
    }
    return result;
}

// False means that nothing was replaced: either the folders are unchanged or the registry is
// stopping.
bool ExpansionRegistry::rescan()
{
    const std::lock_guard<std::mutex> scanGuard (scanMutex);

    const auto dirs = folders();
    std::vector<std::vector<ListedFile>> listings;
    for (const auto& folder : dirs)
        listings.push_back (listFolder (folder));
    const auto signature = signatureOf (dirs, listings);

    {
        const juce::ScopedLock sl (lock);
        // Without scanned, a first scan with no folders would match the initial lastSignature and
        // count as unchanged.
        if (scanned && signature == lastSignature)
            return false;
    }

    struct Candidate
    {
        std::shared_ptr<const ExpansionPack> pack;
        juce::File file;
    };

    std::vector<ScanNote> newNotes;
    std::vector<Candidate> candidates;
    // Built afresh, so files that have gone drop out of the cache.
    std::map<juce::String, ReadResult> newCache;
    int fileCount = 0;

    for (const auto& listing : listings)
    {
        for (const auto& listed : listing)
        {
            // Leaving here keeps the previous cache, packs and notes whole.
            if (stopping.load())
                return false;
            if (++fileCount > kMaxExpansionFiles)
            {
                // The count runs across all folders. File 257 adds the note and ends its folder; a
                // later folder stops at its first file without adding another.
                if (fileCount == kMaxExpansionFiles + 1)
                    newNotes.push_back ({ listed.file.getFullPathName(),
                                          "more than 256 files in the expansions folders; the rest were not read", false });
                break;
            }

            auto result = readListed (listed);
            if (result.pack != nullptr)
                candidates.push_back ({ result.pack, listed.file });
            else
                newNotes.push_back ({ listed.file.getFullPathName(), result.refusal, false });
            // Moved last, because the lines above still read result.
            newCache[listed.file.getFullPathName()] = std::move (result);
        }
    }

    cache = std::move (newCache);

    std::vector<std::shared_ptr<const ExpansionPack>> kept;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& candidate = *candidates[i].pack;
        const Candidate* winner = nullptr;
        int order = 0;

        // A pack loses to a newer version of its id, or to an equal one listed earlier, so one per
        // id remains. With 1.9, 1.10 and 1.10 in that order, the middle one is kept. The search
        // stops at the first pack that wins, so for 1.0, 1.5 and 2.0 the note on 1.0 names 1.5.
        for (size_t j = 0; j < candidates.size() && winner == nullptr; ++j)
        {
            if (j == i || candidates[j].pack->packId != candidate.packId)
                continue;
            order = compareVersions (candidates[j].pack->packVersion, candidate.packVersion);
            if (order > 0 || (order == 0 && j < i))
                winner = &candidates[j];
        }

        if (winner == nullptr)
        {
            kept.push_back (candidates[i].pack);
            continue;
        }

        const auto prefix = "packId " + candidate.packId + " version " + candidate.packVersion;
        const auto winnerFile = winner->file.getFileName();
        // order still belongs to the winner, as the loop ended when it was found: above 0 is a
        // newer version, 0 an equal one.
        newNotes.push_back ({ candidates[i].file.getFullPathName(),
                              order > 0 ? prefix + " is superseded by version " + winner->pack->packVersion + " in " + winnerFile
                                        : prefix + " is a second copy of the one in " + winnerFile,
                              true });
    }

    // Stable, so packs with equal names keep their listing order.
    std::stable_sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b)
    {
        return a->packName.compareNatural (b->packName, false) < 0;
    });

    // Callers holding pointers from an earlier scan keep those packs alive after the swap.
    const juce::ScopedLock sl (lock);
    installed = std::move (kept);
    notes = std::move (newNotes);
    lastSignature = signature;
    scanned = true;
    return true;
}

// Creates the first folder only, with any missing parents. The result is ignored, since a folder
// that could not be made simply lists as empty.
void ExpansionRegistry::ensureFolder()
{
    const auto dirs = folders();
    if (dirs.empty() || dirs.front().isDirectory())
        return;
    dirs.front().createDirectory();
}

std::vector<std::shared_ptr<const ExpansionPack>> ExpansionRegistry::packs() const
{
    const juce::ScopedLock sl (lock);
    return installed;
}

// Each entry carries its pack's shared pointer, since the raw preset pointer is valid only while
// that pack lives.
std::vector<PackPreset> ExpansionRegistry::allPresets() const
{
    const juce::ScopedLock sl (lock);
    std::vector<PackPreset> presets;
    for (const auto& pack : installed)
        for (const auto& preset : pack->presets)
            presets.push_back ({ pack, preset.presetName, preset.presetTag, preset.mpe, preset.preset });
    return presets;
}

std::vector<ScanNote> ExpansionRegistry::scanNotes() const
{
    const juce::ScopedLock sl (lock);
    return notes;
}
} // namespace tesk::ui
