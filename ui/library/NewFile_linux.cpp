/*
 * Creates, links and replaces files through POSIX calls and reports failure as false. Replacing
 * text first writes and flushes a uniquely named sibling, then renames it over the target, so a
 * reader of the target finds the old content or the new, not a mix. None of these functions takes
 * the lock; a caller that needs turns has to hold one around them.
 */
#include "ui/library/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tesk::ui::library
{
bool writeNewFile (const juce::File& file, const void* data, size_t size)
{
    // O_EXCL makes the open fail when the name exists. Returning here, ahead of the unlink below,
    // keeps a file that was already there from being deleted.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok = true;
    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    // A write may take fewer bytes than asked, so each pass goes on from the count so far. A size
    // of 0 skips the loop and leaves an empty file.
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
    // close stands left of the && so that the descriptor is closed even after a failed write.
    ok = ::close (fd) == 0 && ok;
    if (! ok)
        ::unlink (file.getFullPathName().toRawUTF8());
    return ok;
}

bool linkUnderNewName (const juce::File& from, const juce::File& to)
{
    return ::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// flock belongs to the open file, so two objects of one process exclude each other as well.
ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int waitMs)
    : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
    if (fd < 0)
        return;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);
    // The lock is tried before the deadline is looked at, so a waitMs of 0 or less still makes one
    // attempt.
    while (! (held = ::flock (fd, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (fd < 0)
        return;
    if (held)
        ::flock (fd, LOCK_UN);
    ::close (fd);
}

juce::File workFileBeside (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileNameWithoutExtension() + "-" + juce::Uuid().toString() + ".partial");
}

bool replaceFileContent (const juce::File& target, const juce::String& text)
{
    const auto work = workFileBeside (target);
    const auto bytes = text.toUTF8();
    // sizeInBytes counts the terminating zero, which must stay out of the file: "abc" gives 4 and
    // writes 3.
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
