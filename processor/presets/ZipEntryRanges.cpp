/*
 * Decides whether the entries of a zip share bytes, reading only its records and local headers.
 * zipLayoutOf finds the end record in the file's tail, walks the central directory in step with
 * the entries juce::ZipFile has parsed, then sorts the byte ranges it gathered and compares
 * neighbours. A name or count that differs from juce::ZipFile's gives unreadable, so the ranges
 * judged belong to the entries it would read. Each read moves the stream, and its position is not
 * put back.
 */
#include "processor/presets/ZipEntryRanges.h"

#include <algorithm>
#include <vector>

namespace tesk::ui
{
namespace
{
constexpr juce::uint32 kEndOfDirectory = 0x06054b50;
constexpr juce::uint32 kDirectoryEntry = 0x02014b50;
constexpr juce::uint32 kLocalHeader = 0x04034b50;
constexpr int kEndRecordBytes = 22;
constexpr int kDirectoryEntryBytes = 46;
constexpr int kLocalHeaderBytes = 30;
constexpr juce::int64 kLongestEndSearch = 65535 + kEndRecordBytes; // the longest comment, then the record

juce::uint32 intAt (const juce::MemoryBlock& block, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + at);
}

juce::uint32 shortAt (const juce::MemoryBlock& block, size_t at)
{
    return juce::ByteOrder::littleEndianShort (static_cast<const char*> (block.getData()) + at);
}

// A short read is a failure, so callers may index count bytes without checking again.
// readIntoMemoryBlock appends, so without the reset a reused block would still show its earlier
// bytes at offset 0.
bool readAt (juce::InputStream& in, juce::int64 at, size_t count, juce::MemoryBlock& into)
{
    into.reset();
    return at >= 0 && in.setPosition (at) && in.readIntoMemoryBlock (into, static_cast<ssize_t> (count)) == count;
}

// Half open: end is the first byte after the data, so an entry may start exactly there.
struct Extent
{
    juce::int64 start = 0;
    juce::int64 end = 0;
};
} // namespace

ZipLayout zipLayoutOf (juce::InputStream& in, const juce::ZipFile& zip)
{
    const auto length = in.getTotalLength();
    const auto tailStart = juce::jmax<juce::int64> (0, length - kLongestEndSearch);
    juce::MemoryBlock tail;
    // With no entries nothing can overlap, so an empty zip is apart even when its records cannot
    // be found.
    if (length < kEndRecordBytes || ! readAt (in, tailStart, static_cast<size_t> (length - tailStart), tail))
        return zip.getNumEntries() == 0 ? ZipLayout::apart : ZipLayout::unreadable;

    // Starts at the last place a whole record fits and goes backwards, so the signature nearest
    // the file's end wins.
    auto end = static_cast<juce::int64> (tail.getSize()) - kEndRecordBytes;
    while (end >= 0 && intAt (tail, static_cast<size_t> (end)) != kEndOfDirectory)
        --end;
    if (end < 0)
        return zip.getNumEntries() == 0 ? ZipLayout::apart : ZipLayout::unreadable;

    const auto declared = static_cast<int> (shortAt (tail, static_cast<size_t> (end) + 10));
    auto directory = static_cast<juce::int64> (intAt (tail, static_cast<size_t> (end) + 16));

    // The offset some archivers write points just past the first entry's signature.
    juce::MemoryBlock word;
    if (directory >= 4 && readAt (in, directory, 4, word) && intAt (word, 0) != kDirectoryEntry
        && readAt (in, directory - 4, 4, word) && intAt (word, 0) == kDirectoryEntry)
        directory -= 4;

    juce::MemoryBlock entries;
    if (directory < 0 || directory >= length || ! readAt (in, directory, static_cast<size_t> (length - directory), entries))
        return zip.getNumEntries() == 0 ? ZipLayout::apart : ZipLayout::unreadable;

    std::vector<Extent> extents;
    size_t pos = 0;
    int count = 0;
    for (; count < declared && pos + kDirectoryEntryBytes <= entries.getSize(); ++count)
    {
        const auto nameBytes = shortAt (entries, pos + 28);
        if (pos + kDirectoryEntryBytes + nameBytes > entries.getSize())
            break;

        const auto* entry = zip.getEntry (count);
        const auto name = juce::String::fromUTF8 (static_cast<const char*> (entries.getData()) + pos + kDirectoryEntryBytes,
                                                  static_cast<int> (nameBytes));
        if (entry == nullptr || entry->filename != name)
            return ZipLayout::unreadable;

        const auto compressed = static_cast<juce::int64> (intAt (entries, pos + 20));
        const auto offset = static_cast<juce::int64> (intAt (entries, pos + 42));

        // An entry without a valid local header yields nothing when it is read.
        juce::MemoryBlock header;
        // Name and extra lengths come from the local header, as its extra field can differ from
        // the directory's. At offset 0, with 8 name bytes, no extra and 100 of data, the range is
        // 0 to 138.
        if (readAt (in, offset, kLocalHeaderBytes, header) && intAt (header, 0) == kLocalHeader)
            extents.push_back ({ offset, offset + kLocalHeaderBytes + shortAt (header, 26) + shortAt (header, 28) + compressed });

        pos += kDirectoryEntryBytes + nameBytes + shortAt (entries, pos + 30) + shortAt (entries, pos + 32);
    }
    if (count != zip.getNumEntries())
        return ZipLayout::unreadable;

    std::sort (extents.begin(), extents.end(), [] (const Extent& a, const Extent& b) { return a.start < b.start; });
    // Once sorted by start, neighbours are enough: if a range reaches into a later one, it also
    // reaches into the next. Ranges 0-138 and 100-200 overlap, as 100 < 138.
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i].start < extents[i - 1].end)
            return ZipLayout::overlapping;
    return ZipLayout::apart;
}
} // namespace tesk::ui
