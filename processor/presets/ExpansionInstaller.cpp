#include "processor/presets/ExpansionInstaller.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tesk::ui
{
namespace
{
juce::String lastPathComponent (const juce::String& path)
{
    return path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}

bool hasExtension (const juce::String& name, const char* extension)
{
    return name.endsWithIgnoreCase (extension);
}

bool isPackFileName (const juce::String& name)
{
    return hasExtension (name, ".xml") || hasExtension (name, ".teskpack");
}

// Text from a pack becomes a file name here: legal, no control characters, and no leading "."
// (hidden) or "~" (juce::File takes a name beginning with it for a path in a home folder).
juce::String safeFileText (const juce::String& text)
{
    auto name = juce::File::createLegalFileName (text.trim());
    juce::String printable;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 32 && *p != 127)
            printable << juce::String::charToString (*p);
    return printable.trim().trimCharactersAtStart (".~ ");
}

juce::String resolvedPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String::fromUTF8 (buffer)
                                                                              : juce::String();
}

bool isDirectlyInside (const juce::File& target, const juce::File& folder)
{
    if (target.getParentDirectory() != folder)
        return false;
    const auto parent = resolvedPath (target.getParentDirectory());
    return parent.isNotEmpty() && parent == resolvedPath (folder);
}

bool readWholeFile (const juce::File& file, juce::int64 size, juce::MemoryBlock& data)
{
    juce::FileInputStream in (file);
    return in.openedOk() && in.readIntoMemoryBlock (data, static_cast<ssize_t> (size)) == static_cast<size_t> (size);
}

bool sameBytesAs (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto size = static_cast<juce::int64> (bytes.getSize());
    if (! file.existsAsFile() || file.getSize() != size)
        return false;
    juce::MemoryBlock existing;
    return readWholeFile (file, size, existing) && existing == bytes;
}

bool writeThroughTemporary (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize())
           && temporary.overwriteTargetFileWithTemporary();
}

// Reads until the stream ends or limit bytes have come. The size an entry declares may lie, and
// juce::InputStream::readIntoMemoryBlock would stop at it: a lie must show as an oversized entry,
// not as a cut-off pack, and must never inflate more than the limit.
juce::MemoryBlock readAtMost (juce::InputStream& stream, juce::int64 limit)
{
    juce::MemoryOutputStream out;
    juce::HeapBlock<char> buffer (65536);
    while (out.getDataSize() < static_cast<size_t> (limit))
    {
        const auto wanted = static_cast<int> (juce::jmin<juce::int64> (65536, limit - static_cast<juce::int64> (out.getDataSize())));
        const auto got = stream.read (buffer.get(), wanted);
        if (got <= 0)
            break;
        out.write (buffer.get(), static_cast<size_t> (got));
    }
    return out.getMemoryBlock();
}

void extractFromZip (const juce::File& file, std::vector<PackCandidate>& candidates, juce::StringArray& problems)
{
    const auto fileName = file.getFileName();
    if (file.getSize() > kMaxExpansionZipBytes)
    {
        problems.add (fileName + " is too large to be a Tesk expansion.");
        return;
    }

    juce::ZipFile zip (file);
    const auto candidatesBefore = candidates.size();
    const auto problemsBefore = problems.size();

    for (int i = 0; i < zip.getNumEntries() && candidates.size() < static_cast<size_t> (kMaxInstallCandidates); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || entry->isSymbolicLink || entry->filename.endsWithChar ('/')
            || isMacMetadataPath (entry->filename))
            continue;

        const auto& path = entry->filename;
        const auto lower = path.toLowerCase();

        if (lower.endsWith (".zip"))
        {
            problems.add (lastPathComponent (path) + " is a zip inside the zip; unzip it and add that instead.");
            continue;
        }
        if (! isPackFileName (lower))
            continue;

        const auto tooLarge = path + " is larger than a Tesk pack can be.";
        if (entry->uncompressedSize > kMaxPackFileBytes)
        {
            problems.add (tooLarge);
            continue;
        }

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        if (stream == nullptr)
        {
            problems.add (path + " could not be read from the zip.");
            continue;
        }

        const auto bytes = readAtMost (*stream, kMaxPackFileBytes + 1);
        if (static_cast<juce::int64> (bytes.getSize()) > kMaxPackFileBytes)
        {
            problems.add (tooLarge);
            continue;
        }

        // A "../" path installs under its last component, like any other.
        checkPackBytes (lastPathComponent (path), bytes, candidates, problems);
    }

    if (candidates.size() == candidatesBefore && problems.size() == problemsBefore)
        problems.add (zip.getNumEntries() > 0
                          ? fileName + " holds no Tesk expansion."
                          : fileName + " could not be opened as a zip. Download it again from your Morvane account.");
}

void extractFromFolder (const juce::File& folder, std::vector<PackCandidate>& candidates, juce::StringArray& problems,
                        int depth)
{
    if (depth > kMaxInstallFolderDepth)
        return;

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    // A link could lead anywhere, round in a circle included.
    for (const auto& child : children)
        if (! isMacMetadataPath (child.getFileName()) && ! child.isSymbolicLink())
            extractPacksFromZip (child, candidates, problems, depth + 1);
}
} // namespace

bool isMacMetadataPath (const juce::String& path)
{
    const auto last = lastPathComponent (path);
    return last.isEmpty() || last.startsWithChar ('.') || path.startsWith ("__MACOSX") || path.contains ("/__MACOSX/");
}

juce::String packFileNameFor (const juce::String& displayName, const juce::String& packId)
{
    auto name = safeFileText (displayName);
    if (name.isEmpty())
        name = safeFileText (packId);
    if (name.isEmpty())
        name = "Pack";

    if (! hasExtension (name, ".xml"))
    {
        const auto dot = name.lastIndexOfChar ('.');
        name = (dot >= 0 ? name.substring (0, dot) : name) + ".xml";
    }
    return name;
}

void checkPackBytes (const juce::String& displayName, const juce::MemoryBlock& bytes,
                     std::vector<PackCandidate>& candidates, juce::StringArray& problems)
{
    if (candidates.size() >= static_cast<size_t> (kMaxInstallCandidates))
        return;

    if (static_cast<juce::int64> (bytes.getSize()) > kMaxPackFileBytes)
    {
        problems.add (displayName + " is larger than a Tesk pack can be.");
        return;
    }

    const auto text = decodePackBytes (bytes.getData(), bytes.getSize());
    if (! text.contains ("<TESKBANK"))
        return;

    auto pack = std::make_shared<ExpansionPack>();
    const auto reason = parsePackXml (text, *pack);
    if (reason.isNotEmpty())
    {
        problems.add (reason.startsWith ("bank format version")
                          ? displayName + " needs a newer Tesk. Update Tesk from your Morvane account, then add the pack again."
                          : displayName + " is not a pack this Tesk can read (" + reason + ").");
        return;
    }

    candidates.push_back ({ displayName, bytes, std::move (pack) });
}

void extractPacksFromZip (const juce::File& file, std::vector<PackCandidate>& candidates,
                          juce::StringArray& problems, int depth)
{
    if (candidates.size() >= static_cast<size_t> (kMaxInstallCandidates))
        return;

    if (file.isDirectory())
    {
        extractFromFolder (file, candidates, problems, depth);
        return;
    }

    const auto fileName = file.getFileName();
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        if (depth == 0)
            problems.add (fileName + " could not be found.");
        return;
    }

    if (hasExtension (fileName, ".zip"))
    {
        extractFromZip (file, candidates, problems);
        return;
    }

    if (isPackFileName (fileName))
    {
        if (isMacMetadataPath (fileName))
            return;

        const auto size = file.getSize();
        if (size > kMaxPackFileBytes)
        {
            problems.add (fileName + " is larger than a Tesk pack can be.");
            return;
        }

        juce::MemoryBlock bytes;
        if (! readWholeFile (file, size, bytes))
        {
            problems.add (fileName + " could not be read.");
            return;
        }

        const auto candidatesBefore = candidates.size();
        const auto problemsBefore = problems.size();
        checkPackBytes (fileName, bytes, candidates, problems);
        if (depth == 0 && candidates.size() == candidatesBefore && problems.size() == problemsBefore)
            problems.add (fileName + " is not a Tesk expansion.");
        return;
    }

    if (depth == 0)
        problems.add (fileName + " is not a Tesk expansion. Choose the .zip you downloaded from your Morvane account.");
}

std::map<juce::String, InstalledPackInfo> indexInstalledPacks (const juce::File& folder)
{
    std::map<juce::String, InstalledPackInfo> index;
    if (! folder.isDirectory())
        return index;

    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*");
    files.sort();

    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        if (name.startsWithChar ('.') || ! hasExtension (name, ".xml"))
            continue;

        ExpansionPack pack;
        if (readPackFile (file, pack).isNotEmpty())
            continue;

        InstalledPackInfo info { pack.packVersion, name, static_cast<int> (pack.presets.size()) };
        const auto existing = index.find (pack.packId);
        if (existing == index.end())
            index.emplace (pack.packId, info);
        else if (existing->second.version.isEmpty() || compareVersions (pack.packVersion, existing->second.version) > 0)
            existing->second = info;
    }
    return index;
}

InstallReport installExpansions (const juce::StringArray& files, const juce::File& folder)
{
    InstallReport report;
    std::vector<PackCandidate> candidates;

    for (const auto& path : files)
    {
        // A relative path has no meaning here; juce::File would take it from the working folder.
        if (! juce::File::isAbsolutePath (path))
        {
            report.problems.add (lastPathComponent (path) + " could not be found.");
            continue;
        }
        const juce::File file (path);
        extractPacksFromZip (file, candidates, report.problems, 0);
    }

    std::map<juce::String, size_t> chosen;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& id = candidates[i].pack->packId;
        const auto found = chosen.find (id);
        if (found == chosen.end())
            chosen.emplace (id, i);
        else if (compareVersions (candidates[i].pack->packVersion, candidates[found->second].pack->packVersion) > 0)
            found->second = i;
    }

    if (chosen.empty())
        return report;

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed() || ! folder.isDirectory())
        {
            report.error = "Tesk could not make its Expansions folder (" + folder.getFullPathName() + "): "
                           + created.getErrorMessage();
            return report;
        }
    }

    const auto installed = indexInstalledPacks (folder);

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& candidate = candidates[i];
        const auto& pack = *candidate.pack;
        if (chosen.at (pack.packId) != i)
            continue;

        const auto presetCount = static_cast<int> (pack.presets.size());

        if (const auto existing = installed.find (pack.packId);
            existing != installed.end() && compareVersions (existing->second.version, pack.packVersion) >= 0)
        {
            report.packs.push_back ({ pack.packId, pack.packName, existing->second.version, existing->second.fileName,
                                      existing->second.presetCount, true });
            continue;
        }

        const auto fileName = packFileNameFor (candidate.displayName, pack.packId);
        auto target = folder.getChildFile (fileName);

        if (target.exists())
        {
            if (sameBytesAs (target, candidate.bytes))
            {
                report.packs.push_back ({ pack.packId, pack.packName, pack.packVersion, fileName, presetCount, true });
                continue;
            }

            const auto stem = fileName.dropLastCharacters (4); // ".xml"
            target = folder.getNonexistentChildFile (stem + "-" + safeFileText (pack.packVersion), ".xml", false);
        }

        if (! isDirectlyInside (target, folder) || ! writeThroughTemporary (target, candidate.bytes))
        {
            report.error = "Tesk could not write " + target.getFileName() + " to " + folder.getFullPathName()
                           + ". Check that the folder is not read-only and the disk is not full.";
            return report;
        }

        report.packs.push_back ({ pack.packId, pack.packName, pack.packVersion, target.getFileName(), presetCount, false });
    }

    return report;
}
} // namespace tesk::ui
