#pragma once

#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

// Small pack texts and zips built in the tests themselves, so that each hostile case is visible
// where it is used.
namespace tesk::test
{
inline juce::String presetXml (const juce::String& name, const juce::String& extraAttributes = {},
                               const juce::String& children = {})
{
    return "<TESKPRESET presetName=\"" + name + "\"" + (extraAttributes.isEmpty() ? "" : " " + extraAttributes) + ">"
           + children + "</TESKPRESET>";
}

// A pack with the given identity; presets default to one sound named "A".
inline juce::String packXml (const juce::String& packId, const juce::String& packName, const juce::String& version,
                             const juce::String& presets = presetXml ("A"), const juce::String& bankVersion = "2")
{
    return "<TESKBANK version=\"" + bankVersion + "\" packId=\"" + packId + "\" packName=\"" + packName
           + "\" packVersion=\"" + version + "\">" + presets + "</TESKBANK>";
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

inline juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

struct ZipItem
{
    juce::String path;
    juce::MemoryBlock bytes;
};

inline juce::File writeZip (const juce::File& file, const std::vector<ZipItem>& items)
{
    juce::ZipFile::Builder builder;
    for (const auto& item : items)
        builder.addEntry (new juce::MemoryInputStream (item.bytes, true), 6, item.path, juce::Time::getCurrentTime());

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}

template <typename Edit>
void editCentralDirectory (const juce::File& zip, Edit&& edit)
{
    juce::MemoryBlock data;
    zip.loadFileAsData (data);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    for (size_t i = 0; i + 46 <= data.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x02014b50 && ! edit (bytes + i))
            break;
    zip.replaceWithData (data.getData(), data.getSize());
}

inline void writeLittleEndian (unsigned char* at, juce::uint32 value)
{
    for (int b = 0; b < 4; ++b)
        at[b] = static_cast<unsigned char> ((value >> (8 * b)) & 0xff);
}

// Marks the first entry as a symbolic link, as an archiver stores one (its bytes are the target).
inline void markFirstEntryAsLink (const juce::File& zip)
{
    editCentralDirectory (zip, [] (unsigned char* header)
    {
        writeLittleEndian (header + 38, 0xA1ED0000u);
        return false;
    });
}

// Rewrites the uncompressed size that the central directory declares for every entry: a zip that
// lies about what its entries inflate to.
inline void declareEntrySizes (const juce::File& zip, juce::uint32 size)
{
    editCentralDirectory (zip, [size] (unsigned char* header)
    {
        writeLittleEndian (header + 24, size);
        return true;
    });
}

// Every file below folder, hidden ones included, as paths relative to it.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                  juce::File::FollowSymlinks::no))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}
} // namespace tesk::test
