/*
 * Queues favourite toggles until they can be merged into the shared file. toggle() changes the
 * caller's list, queues the change and tries flush(), which reads the file under the lock, replays
 * the queue on it and replaces the file. When that fails, the timer repeats flush() until it
 * succeeds.
 */
#include "ui/library/FavouritesStore.h"

#include "processor/presets/NewFile.h"
#include "processor/presets/SoundList.h"

namespace tesk::ui::library
{
namespace
{
void applyToggle (juce::StringArray& keys, const juce::String& key, bool adding)
{
    if (adding)
    {
        if (! keys.contains (key, false))
            keys.add (key);
    }
    else
    {
        keys.removeString (key, false);
    }
}
} // namespace

juce::String favouritesText (const juce::StringArray& keys)
{
    if (keys.isEmpty())
        return "\r\n";
    return keys.joinIntoString ("\r\n") + "\r\n";
}

FavouritesStore::FavouritesStore (juce::File favouritesFile) : file (std::move (favouritesFile)) {}

FavouritesStore::~FavouritesStore()
{
    stopTimer();
    if (hasPending() && ! flush (kFavouritesLastAttemptMs))
        juce::Logger::writeToLog ("Tesk favourites: " + juce::String (static_cast<int> (pending.size()))
                                  + " changes could not be written; another instance held the file");
}

void FavouritesStore::toggle (const juce::String& key, juce::StringArray& favourites)
{
    const bool adding = ! favourites.contains (key, false);
    applyToggle (favourites, key, adding);
    // Stored as add or remove, not as a flip, so replaying it on a file another instance has
    // changed still gives the state chosen here.
    pending.push_back ({ key, adding });

    if (flush (kFavouritesLockWaitMs))
        favourites = written;
    else
        startTimer (kFavouritesRetryMs);
}

bool FavouritesStore::flush (int waitMs)
{
    // Also lets the timer stop when a later toggle() has already written the queue.
    if (pending.empty())
        return true;

    const ExclusiveFileLock lock (file.getSiblingFile (".Favourites.lock"), waitMs);
    if (! lock.isHeld())
        return false;

    auto onDisk = readFavourites (file);
    applyPending (onDisk);
    if (! replaceFileContent (file, favouritesText (onDisk)))
        return false;

    // Cleared only after the replacement succeeded; a failed write keeps every toggle for the next
    // try.
    pending.clear();
    written = onDisk;
    return true;
}

void FavouritesStore::applyPending (juce::StringArray& favourites) const
{
    for (const auto& change : pending)
        applyToggle (favourites, change.key, change.adding);
}

void FavouritesStore::timerCallback()
{
    if (flush (kFavouritesLockWaitMs))
        stopTimer();
}
} // namespace tesk::ui::library
