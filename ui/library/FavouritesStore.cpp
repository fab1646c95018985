#include "ui/library/FavouritesStore.h"

#include "processor/presets/SoundList.h"
#include "ui/library/NewFile.h"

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

bool toggleFavourite (const juce::File& file, const juce::String& key, juce::StringArray& favourites)
{
    const bool adding = ! favourites.contains (key, false);
    applyToggle (favourites, key, adding);

    // Without the lock (another instance stuck holding it) the write still goes ahead: losing
    // this click would be worse than the rare race it guards against.
    const ExclusiveFileLock lock (file.getSiblingFile (".Favourites.lock"), kFavouritesLockWaitMs);
    auto onDisk = file.existsAsFile() ? readFavourites (file) : favourites;
    if (file.existsAsFile())
        applyToggle (onDisk, key, adding);

    if (! replaceFileContent (file, favouritesText (onDisk)))
        return false;
    favourites = onDisk;
    return true;
}
} // namespace tesk::ui::library
