#pragma once

#include <vector>

#include <juce_events/juce_events.h>

namespace tesk::ui::library
{
// The favourites file's text: every key on its own line, each line ending in CR LF; no keys is
// one empty line.
juce::String favouritesText (const juce::StringArray& keys);

// One instance's changes to the favourites shared by every instance on this computer. A toggle
// is written only under the lock across processes, applied to what the file holds at that moment,
// so a sound another instance starred meanwhile stays. When the lock is not free at once the
// toggle waits, in order with later ones, and a timer tries again; it is never written without
// the lock. Message thread.
class FavouritesStore : private juce::Timer
{
public:
    explicit FavouritesStore (juce::File file);

    // Makes one last bounded attempt to write what still waits.
    ~FavouritesStore() override;

    // Flips key in favourites, what this instance shows: added when absent, every copy removed
    // when present. When the change could be written, favourites becomes what the file now holds.
    void toggle (const juce::String& key, juce::StringArray& favourites);

    // Writes the waiting toggles when the lock comes within waitMs; true when none waits any more.
    bool flush (int waitMs);

    bool hasPending() const noexcept { return ! pending.empty(); }

    // The waiting toggles laid over a list just read from the file.
    void applyPending (juce::StringArray& favourites) const;

    // What the last successful write put in the file.
    const juce::StringArray& lastWritten() const noexcept { return written; }

private:
    struct Toggle
    {
        juce::String key;
        bool adding = false;
    };

    void timerCallback() override;

    const juce::File file;
    std::vector<Toggle> pending;
    juce::StringArray written;

    JUCE_DECLARE_NON_COPYABLE (FavouritesStore)
};

// How long a toggle, the retry timer and the store's last attempt wait for the lock.
inline constexpr int kFavouritesLockWaitMs = 20;
inline constexpr int kFavouritesRetryMs = 100;
inline constexpr int kFavouritesLastAttemptMs = 100;
} // namespace tesk::ui::library
