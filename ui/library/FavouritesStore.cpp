#include "ui/library/FavouritesStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "processor/presets/SoundList.h"
#include "ui/library/NewFile.h"

namespace tesk::ui::library
{
namespace
{
// flock belongs to the open file, so two instances in one process exclude each other as well.
class FavouritesLock
{
public:
    explicit FavouritesLock (const juce::File& favourites)
        : fd (::open (favourites.getSiblingFile (".Favourites.lock").getFullPathName().toRawUTF8(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd < 0)
            return;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kFavouritesLockWaitMs;
        while (! (held = ::flock (fd, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (2);
    }

    ~FavouritesLock()
    {
        if (fd >= 0)
        {
            if (held)
                ::flock (fd, LOCK_UN);
            ::close (fd);
        }
    }

private:
    int fd = -1;
    bool held = false;
};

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
    const FavouritesLock lock (file);
    auto onDisk = file.existsAsFile() ? readFavourites (file) : favourites;
    if (file.existsAsFile())
        applyToggle (onDisk, key, adding);

    if (! replaceFileContent (file, favouritesText (onDisk)))
        return false;
    favourites = onDisk;
    return true;
}
} // namespace tesk::ui::library
