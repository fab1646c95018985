#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

namespace tesk::ui::library
{
// The longest file name the file systems we run on take, in bytes of UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// Creates a file that must not exist yet and writes all of data to it, flushed to the disk.
// False when the name is taken or any step fails; a half-written file is removed.
bool writeNewFile (const juce::File& file, const void* data, size_t size);

// Puts data in place of target through a fresh sibling of another name, renamed over it.
bool replaceFileContent (const juce::File& target, const juce::String& text);

// Gives from's file the new name to as well, failing when to exists: never replaces a file.
bool linkUnderNewName (const juce::File& from, const juce::File& to);

enum class Publish
{
    done,
    taken,       // something of that name, of any kind, was there first
    notWritten,  // the work file could not be written whole
    notLinked    // written, but the name could not be given to it
};

// Writes data under target's name without ever replacing an entry: through a work file beside
// it, written whole and flushed, then linked to the name. beforePublish runs between the two.
// The work file is gone afterwards in every case.
Publish publishNewFile (const juce::File& target, const void* data, size_t size,
                        const std::function<void()>& beforePublish = {});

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

// A sibling name for work in progress, not yet taken, with an extension no reader lists; within
// kMaxFileNameBytes however long target's name is.
juce::File workFileBeside (const juce::File& target);

// The entry called name directly inside folder, taken literally: juce::File::getChildFile reads
// a name that begins with "~" as a path in a home folder.
juce::File childNamed (const juce::File& folder, const juce::String& name);

// stem, cut at a character boundary where needed, then suffix, in at most maxBytes of UTF-8.
juce::String fitFileName (const juce::String& stem, const juce::String& suffix, int maxBytes = kMaxFileNameBytes);

// Whether anything at all is at the path: a file, a folder, a FIFO, a link that leads nowhere.
bool entryExists (const juce::File& file);

// A stream over file when it is a regular file, else null. Opening never blocks: a FIFO, a
// device or a socket under a file's name is refused without being waited on.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

// The whole of a regular file of at most maxBytes into data; false for anything else.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// A regular file's text as juce::File::loadFileAsString decodes it; empty for anything else.
juce::String readRegularFileText (const juce::File& file, juce::int64 maxBytes);
} // namespace tesk::ui::library
