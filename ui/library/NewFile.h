#pragma once

#include <juce_core/juce_core.h>

namespace tesk::ui::library
{
// Creates a file that must not exist yet and writes all of data to it, flushed to the disk.
// False when the name is taken or any step fails; a half-written file is removed.
bool writeNewFile (const juce::File& file, const void* data, size_t size);

// Puts data in place of target through a fresh sibling of another name, renamed over it.
bool replaceFileContent (const juce::File& target, const juce::String& text);

// Gives from's file the new name to as well, failing when to exists: never replaces a file.
bool linkUnderNewName (const juce::File& from, const juce::File& to);

// An exclusive lock across processes, and across objects of one process, on a lock file; waits
// up to waitMs for it. isHeld says whether it was got.
class ExclusiveFileLock
{
public:
    ExclusiveFileLock (const juce::File& lockFile, int waitMs);
    ~ExclusiveFileLock();
    bool isHeld() const noexcept { return held; }

private:
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
};

// A sibling name for work in progress, not yet taken, with an extension no reader lists.
juce::File workFileBeside (const juce::File& target);
} // namespace tesk::ui::library
