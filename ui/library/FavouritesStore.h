#pragma once

#include <juce_core/juce_core.h>

namespace tesk::ui::library
{
// The favourites file's text: every key on its own line, each line ending in CR LF; no keys is
// one empty line.
juce::String favouritesText (const juce::StringArray& keys);

// Flips one sound in the favourites shared by every instance on this computer. Whether it is
// added or removed follows what this instance shows (favourites); the change is then applied,
// under a lock across processes, to what the file holds now, so a sound another instance starred
// meanwhile stays. An added key already in the file is not added twice; a removed one goes with
// every copy. favourites becomes what was written. False when the file could not be written;
// favourites then holds this instance's toggle alone.
bool toggleFavourite (const juce::File& file, const juce::String& key, juce::StringArray& favourites);

inline constexpr int kFavouritesLockWaitMs = 2000;
} // namespace tesk::ui::library
