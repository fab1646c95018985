/*
 * Reads and writes files through Linux system calls, so that content reaches its final name whole
 * or not at all. New content goes to a work file in the target's folder, is flushed, and then gets
 * its name either by link, which fails when the name is taken, or by rename, which replaces what
 * is there. Reading opens the file first, checks its kind on the open descriptor and compares its
 * size with the limit before loading it. Failures come back as false, null, empty text or a
 * Publish value.
 */
#include "processor/presets/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::ui::library
{
namespace
{
// A juce::InputStream over a descriptor that was checked to be a regular file.
class DescriptorInputStream : public juce::InputStream
{
public:
    // The stream owns the descriptor from here on and closes it when destroyed. The size is the
    // one seen at opening and is not updated if the file grows.
    DescriptorInputStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // A negative position is taken as 0. A position past the end is accepted by lseek, which
        // is why isExhausted compares with >= and not ==.
        const auto at = ::lseek (fd, static_cast<off_t> (juce::jmax<juce::int64> (0, newPosition)), SEEK_SET);
        if (at < 0)
            return false;
        position = at;
        return true;
    }

    // Gives back whatever one system call delivered, which may be less than asked for. Only an
    // interrupted call is repeated; an error and the end of the file both read as 0.
    int read (void* destination, int maxBytes) override
    {
        for (;;)
        {
            const auto n = ::read (fd, destination, static_cast<size_t> (juce::jmax (0, maxBytes)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            position += n;
            return static_cast<int> (n);
        }
    }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
};
} // namespace

bool writeNewFile (const juce::File& file, const void* data, size_t size)
{
    // O_EXCL makes the creation fail when the name exists, even as a link that leads nowhere. The
    // unlink at the end can therefore rely on the file having been created by this call.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok = true;
    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    // write may take only part of the bytes: with 10 to write and 4 taken, the next round starts
    // at offset 4 with 6 left. A size of 0 skips the loop and leaves an empty file.
    while (ok && written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += (size_t) n;
    }
    ok = ok && ::fsync (fd) == 0;
    // close stands on the left of && so that it runs even after a failure; the other way round, a
    // failed write would leak the descriptor.
    ok = ::close (fd) == 0 && ok;
    if (! ok)
        ::unlink (file.getFullPathName().toRawUTF8());
    return ok;
}

bool linkUnderNewName (const juce::File& from, const juce::File& to)
{
    return ::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

Publish publishNewFile (const juce::File& target, const void* data, size_t size,
                        const std::function<void()>& beforePublish)
{
    const auto work = workFileBeside (target);
    if (! writeNewFile (work, data, size))
        return Publish::notWritten;

    if (beforePublish)
        beforePublish();

    const bool linked = linkUnderNewName (work, target);
    // errno is read before the unlink below, which could overwrite it.
    const bool takenNow = ! linked && errno == EEXIST;
    ::unlink (work.getFullPathName().toRawUTF8());
    return linked ? Publish::done : takenNow ? Publish::taken : Publish::notLinked;
}

// flock belongs to the open file, so two objects of one process exclude each other as well.
// O_NONBLOCK: a FIFO under the lock's name must not hold the opening up.
ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int waitMs)
    : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644))
{
    if (fd < 0)
        return;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);
    // The lock is tried before the clock is looked at, so a waitMs of 0 or less still gets one
    // try. LOCK_NB keeps flock from blocking past the deadline.
    while (! (held = ::flock (fd, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
}

// The lock file stays on the disk. If it were removed, a waiter could lock the removed file while
// a newcomer locks a fresh one of the same name, and both would hold the lock.
ExclusiveFileLock::~ExclusiveFileLock()
{
    if (fd < 0)
        return;
    if (held)
        ::flock (fd, LOCK_UN);
    ::close (fd);
}

juce::String fitFileName (const juce::String& stem, const juce::String& suffix, int maxBytes)
{
    // The suffix is kept whole, so it must fit in maxBytes by itself. With maxBytes 10 and ".txt",
    // 6 bytes are left: the stem "aééé" needs 7, so it is cut to "aéé" (5 bytes) and the name
    // takes 9.
    const auto room = maxBytes - static_cast<int> (suffix.getNumBytesAsUTF8());
    if (static_cast<int> (stem.getNumBytesAsUTF8()) <= room)
        return stem + suffix;

    juce::String cut;
    int used = 0;
    for (auto p = stem.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto bytes = static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (*p));
        if (used + bytes > room)
            break;
        cut << juce::String::charToString (*p);
        used += bytes;
    }
    return cut + suffix;
}

juce::File workFileBeside (const juce::File& target)
{
    // A sibling keeps link and rename within one folder. The suffix takes 41 bytes (a dash, 32 hex
    // digits, ".partial"), leaving 214 for the stem with its dot. That dot also keeps a target
    // name beginning with "~" from being read as a home folder.
    return target.getSiblingFile (fitFileName ("." + target.getFileNameWithoutExtension(), "-" + juce::Uuid().toString() + ".partial"));
}

juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

bool entryExists (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};

    struct stat info {};
    // Checked on the descriptor and not on the path, so the file examined is the one that will be
    // read, even if the name is given to something else meanwhile.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }
    return std::make_unique<DescriptorInputStream> (fd, static_cast<juce::int64> (info.st_size));
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    const auto in = openRegularFile (file);
    if (in == nullptr)
        return false;
    const auto size = in->getTotalLength();
    if (size > maxBytes)
        return false;
    // readIntoMemoryBlock appends, so the block is emptied first. A file that shrank after opening
    // yields fewer bytes than its size and counts as a failure.
    data.reset();
    return in->readIntoMemoryBlock (data, static_cast<ssize_t> (size)) == static_cast<size_t> (size);
}

juce::String readRegularFileText (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock data;
    if (! readRegularFile (file, maxBytes, data))
        return {};
    return juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
}

bool replaceFileContent (const juce::File& target, const juce::String& text)
{
    const auto work = workFileBeside (target);
    const auto bytes = text.toUTF8();
    // sizeInBytes includes the terminating NUL, which must not reach the file: "abc" counts 4 and
    // 3 are written.
    if (! writeNewFile (work, bytes.getAddress(), bytes.sizeInBytes() - 1))
        return false;
    if (std::rename (work.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        work.deleteFile();
        return false;
    }
    return true;
}
} // namespace tesk::ui::library
