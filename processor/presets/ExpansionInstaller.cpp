/*
 * Finds expansion packs in the files, folders and zips a user adds and installs the newest of each
 * into one folder. A first pass gathers candidates, keeping only a description, size and checksum
 * of each. One candidate per pack id is then chosen and compared with what is already installed.
 * The bytes are read again and checked against the checksum before they are written under a free
 * name. Problems with single items are collected while the run goes on, whereas a failure to
 * create the folder or write a file ends it.
 */
#include "processor/presets/ExpansionInstaller.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "processor/presets/NewFile.h"
#include "processor/presets/ZipEntryRanges.h"

namespace tesk::ui
{
namespace
{
using library::childNamed;
using library::entryExists;
using library::fitFileName;
using library::openRegularFile;
using library::publishNewFile;
using library::readRegularFile;

juce::String lastPathComponent (const juce::String& path)
{
    // Both separators count, so "a/b\c.xml" gives "c.xml". Without a separator the index is -1 and
    // the whole text is kept; a path ending in a separator gives an empty name.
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

bool isCancelled (const std::atomic<bool>* cancelled)
{
    // A null flag means that the caller offers no way to cancel.
    return cancelled != nullptr && cancelled->load();
}

// Text from a pack becomes a file name here: legal, no control characters, and no leading "."
// (hidden) or "~" (a home folder to juce::File). Not cut: names are fitted to bytes later.
juce::String safeFileText (const juce::String& text)
{
    const auto name = text.trim().removeCharacters ("\"#@,;:<>*^|?\\/");
    juce::String printable;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 32 && *p != 127)
            printable << juce::String::charToString (*p);
    // Removing characters can expose new spaces at the ends, hence the second trim. "../~Pads"
    // first loses its slash, becoming "..~Pads", and then its leading dots and tilde, leaving
    // "Pads".
    return printable.trim().trimCharactersAtStart (".~ ");
}

// Together with the size, this shows whether a pack changed between the scan and the install. The
// multiplication wraps at 64 bits, which is defined for unsigned values. The cast keeps bytes from
// 0x80 up from being sign-extended where char is signed.
juce::uint64 checksumOf (const juce::MemoryBlock& bytes)
{
    juce::uint64 hash = 14695981039346656037ull; // FNV-1a
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ static_cast<juce::uint8> (bytes[i])) * 1099511628211ull;
    return hash;
}

juce::String resolvedPath (const juce::File& file)
{
    char buffer[PATH_MAX];
    // realpath follows links and needs the path to exist. On failure the result is empty, which
    // callers must not take for a match.
    return ::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String::fromUTF8 (buffer)
                                                                              : juce::String();
}

bool isDirectlyInside (const juce::File& target, const juce::File& folder)
{
    // The first test compares the paths as written, the second where they lead once links are
    // resolved. The parent is resolved rather than the target, since the target does not exist
    // yet. Without the isNotEmpty test, two failed lookups would compare as equal.
    if (target.getParentDirectory() != folder)
        return false;
    const auto parent = resolvedPath (target.getParentDirectory());
    return parent.isNotEmpty() && parent == resolvedPath (folder);
}

bool sameBytesAs (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock existing;
    return readRegularFile (file, static_cast<juce::int64> (bytes.getSize()), existing) && existing == bytes;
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
        // The last request shrinks to what is left. With a limit of 100000, the first read asks
        // for 65536 bytes and, if it gets them, the second for 34464.
        const auto wanted = static_cast<int> (juce::jmin<juce::int64> (65536, limit - static_cast<juce::int64> (out.getDataSize())));
        const auto got = stream.read (buffer.get(), wanted);
        // The end of the stream and a read error both stop here, so a failing entry comes back as
        // a shorter block, not as an error.
        if (got <= 0)
            break;
        out.write (buffer.get(), static_cast<size_t> (got));
    }
    return out.getMemoryBlock();
}

std::unique_ptr<juce::ZipFile> openZip (const juce::File& file, juce::String& refusal)
{
    auto in = openRegularFile (file);
    if (in == nullptr)
    {
        refusal = file.getFileName() + " could not be read.";
        return {};
    }
    if (in->getTotalLength() > kMaxExpansionZipBytes)
    {
        refusal = file.getFileName() + " is too large to be a Tesk expansion.";
        return {};
    }

    // The zip takes ownership of the stream in the next step, so this plain pointer is fetched
    // first. It stays valid only while the zip lives, which covers the layout check.
    auto* stream = in.get();
    auto zip = std::make_unique<juce::ZipFile> (in.release(), true);
    if (zipLayoutOf (*stream, *zip) != ZipLayout::apart)
    {
        refusal = file.getFileName() + " is damaged: its entries overlap or lie outside it. Download it again from your Morvane account.";
        return {};
    }
    return zip;
}

// An entry's bytes, at most one more than a pack may have, so that an oversized one shows.
bool readZipEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& bytes)
{
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return false;
    bytes = readAtMost (*stream, kMaxPackFileBytes + 1);
    return true;
}

void extractFromZip (const juce::File& file, std::vector<PackCandidate>& candidates, juce::StringArray& problems,
                     const std::atomic<bool>* cancelled)
{
    const auto fileName = file.getFileName();
    juce::String refusal;
    const auto zip = openZip (file, refusal);
    if (zip == nullptr)
    {
        problems.add (refusal);
        return;
    }

    // These counts show at the end whether the zip yielded either a pack or a complaint. If it did
    // neither, a message is added so that the user does not get silence.
    const auto candidatesBefore = candidates.size();
    const auto problemsBefore = problems.size();

    for (int i = 0; i < zip->getNumEntries() && candidates.size() < static_cast<size_t> (kMaxInstallCandidates)
                    && ! isCancelled (cancelled);
         ++i)
    {
        const auto* entry = zip->getEntry (i);
        if (entry == nullptr || entry->isSymbolicLink || entry->filename.endsWithChar ('/')
            || isMacMetadataPath (entry->filename))
            continue;

        const auto& path = entry->filename;
        const auto lower = path.toLowerCase();

        // A nested zip is reported but not opened, so zips are read one level deep only.
        if (lower.endsWith (".zip"))
        {
            problems.add (lastPathComponent (path) + " is a zip inside the zip; unzip it and add that instead.");
            continue;
        }
        if (! isPackFileName (lower))
            continue;

        const auto tooLarge = path + " is larger than a Tesk pack can be.";
        // The declared size turns away an oversized entry before anything is inflated. The size
        // really read is tested again below, because the declared one need not be true.
        if (entry->uncompressedSize > kMaxPackFileBytes)
        {
            problems.add (tooLarge);
            continue;
        }

        juce::MemoryBlock bytes;
        if (! readZipEntry (*zip, i, bytes))
        {
            problems.add (path + " could not be read from the zip.");
            continue;
        }
        if (static_cast<juce::int64> (bytes.getSize()) > kMaxPackFileBytes)
        {
            problems.add (tooLarge);
            continue;
        }

        // A "../" path installs under its last component, like any other.
        checkPackBytes (lastPathComponent (path), { file, i }, bytes, candidates, problems);
    }

    // juce::ZipFile shows a file it cannot parse as one without entries, so an empty list gets the
    // message about opening and the others the one about content.
    if (candidates.size() == candidatesBefore && problems.size() == problemsBefore)
        problems.add (zip->getNumEntries() > 0
                          ? fileName + " holds no Tesk expansion."
                          : fileName + " could not be opened as a zip. Download it again from your Morvane account.");
}

// The candidate's bytes again, from where they were found; false when they are not the bytes
// that were checked.
bool readCandidateBytes (const PackCandidate& candidate, juce::MemoryBlock& bytes)
{
    const auto& source = candidate.source;
    // A negative entry index marks a loose file; from 0 up it is the entry's position in the zip.
    if (source.zipEntry < 0)
    {
        if (! readRegularFile (source.file, kMaxPackFileBytes, bytes))
            return false;
    }
    else
    {
        juce::String refusal;
        const auto zip = openZip (source.file, refusal);
        if (zip == nullptr || ! readZipEntry (*zip, source.zipEntry, bytes))
            return false;
    }
    // If the zip was replaced since the scan, the same index may hold a different entry. The size
    // and checksum catch that, and the caller then reports the pack as changed.
    return static_cast<juce::int64> (bytes.getSize()) == candidate.size && checksumOf (bytes) == candidate.checksum;
}

void extractFromFolder (const juce::File& folder, std::vector<PackCandidate>& candidates, juce::StringArray& problems,
                        int depth, const std::atomic<bool>* cancelled)
{
    if (depth > kMaxInstallFolderDepth)
        return;

    // The search is not recursive. Subfolders come back through extractPacksFromZip with a greater
    // depth, so the depth limit, the link test and cancelling apply at each level.
    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
    // Directory order is not fixed, yet it decides which packs fit under the candidate limit and
    // which of two equal versions comes first. The exact comparison settles names that differ only
    // in case.
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    // A link could lead anywhere, round in a circle included.
    for (const auto& child : children)
        if (! isMacMetadataPath (child.getFileName()) && ! child.isSymbolicLink())
            extractPacksFromZip (child, candidates, problems, depth + 1, cancelled);
}
} // namespace

bool isMacMetadataPath (const juce::String& path)
{
    const auto last = lastPathComponent (path);
    // This skips the resource files macOS adds to archives, such as "__MACOSX/Bank/._Pads.xml",
    // and other dot files such as ".DS_Store". An empty last component, as in "Bank/", is skipped
    // as well.
    return last.isEmpty() || last.startsWithChar ('.') || path.startsWith ("__MACOSX") || path.contains ("/__MACOSX/");
}

juce::String packFileNameFor (const juce::String& displayName, const juce::String& packId)
{
    auto name = safeFileText (displayName);
    if (name.isEmpty())
        name = safeFileText (packId);
    if (name.isEmpty())
        name = "Pack";

    // An .xml ending is kept as it was written, so "Pads.XML" stays "Pads.XML".
    if (hasExtension (name, ".xml"))
        return fitFileName (name.dropLastCharacters (4), name.getLastCharacters (4));

    // Another ending is replaced: "Pads.v2.teskpack" becomes "Pads.v2.xml". The installed file has
    // to end in .xml because indexInstalledPacks looks at no other kind.
    const auto dot = name.lastIndexOfChar ('.');
    return fitFileName (dot >= 0 ? name.substring (0, dot) : name, ".xml");
}

void checkPackBytes (const juce::String& displayName, const PackSource& source, const juce::MemoryBlock& bytes,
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
    // Bytes without this tag are not a pack and are left without a message. Callers compare the
    // list sizes before and after to tell that nothing was found, and decide whether to report it.
    if (! text.contains ("<TESKBANK"))
        return;

    ExpansionPack pack;
    const auto reason = parsePackXml (text, pack);
    if (reason.isNotEmpty())
    {
        // This matches the wording of the reason parsePackXml returns. If that wording changes,
        // the advice to update gives way to the general message.
        problems.add (reason.startsWith ("bank format version")
                          ? displayName + " needs a newer Tesk. Update Tesk from your Morvane account, then add the pack again."
                          : displayName + " is not a pack this Tesk can read (" + reason + ").");
        return;
    }

    // The bytes themselves are not kept, so many large packs do not fill memory during the scan.
    // readCandidateBytes fetches them again when needed.
    candidates.push_back ({ displayName, source, pack.packId, pack.packName, pack.packVersion,
                            static_cast<int> (pack.presets.size()), static_cast<juce::int64> (bytes.getSize()),
                            checksumOf (bytes) });
}

// Sorts one path by kind: a folder, a zip, a loose pack or something else. It and
// extractFromFolder call each other to walk a tree. Depth 0 means the user chose the path
// directly, so an unrelated file is reported there, while one met inside a folder is passed over.
void extractPacksFromZip (const juce::File& file, std::vector<PackCandidate>& candidates,
                          juce::StringArray& problems, int depth, const std::atomic<bool>* cancelled)
{
    if (candidates.size() >= static_cast<size_t> (kMaxInstallCandidates) || isCancelled (cancelled))
        return;

    if (file.isDirectory())
    {
        extractFromFolder (file, candidates, problems, depth, cancelled);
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
        extractFromZip (file, candidates, problems, cancelled);
        return;
    }

    if (isPackFileName (fileName))
    {
        if (isMacMetadataPath (fileName))
            return;

        // Opened once, so that the size checked is the size of what is read.
        const auto in = openRegularFile (file);
        if (in != nullptr && in->getTotalLength() > kMaxPackFileBytes)
        {
            problems.add (fileName + " is larger than a Tesk pack can be.");
            return;
        }

        juce::MemoryBlock bytes;
        const auto size = in != nullptr ? in->getTotalLength() : 0;
        // Fewer bytes than the stream's length count as a failed read, so a cut-off file is not
        // handed on for parsing.
        if (in == nullptr || in->readIntoMemoryBlock (bytes, static_cast<ssize_t> (size)) != static_cast<size_t> (size))
        {
            problems.add (fileName + " could not be read.");
            return;
        }

        const auto candidatesBefore = candidates.size();
        const auto problemsBefore = problems.size();
        checkPackBytes (fileName, { file, -1 }, bytes, candidates, problems);
        if (depth == 0 && candidates.size() == candidatesBefore && problems.size() == problemsBefore)
            problems.add (fileName + " is not a Tesk expansion.");
        return;
    }

    if (depth == 0)
        problems.add (fileName + " is not a Tesk expansion. Choose the .zip you downloaded from your Morvane account.");
}

// Maps each pack id to the newest readable file that holds it. A missing folder gives an empty
// map, and files that do not parse are skipped. The files are sorted first, so when two have equal
// versions the same one is kept on each run.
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

namespace
{
// The names a pack may take, in order: its own, then {stem}-{version}, then numbered as
// juce::File::getNonexistentChildFile numbers them without brackets; each fitted to 255 bytes by
// cutting the stem.
juce::String nameToTry (const juce::String& fileName, const juce::String& version, int attempt)
{
    // For "Pads.xml" at version 1.2 the names are "Pads.xml", "Pads-1.2.xml", "Pads-1.2_2.xml" and
    // "Pads-1.2_3.xml". The underscore keeps the number apart from a version ending in a digit;
    // version 1.2b gives "Pads-1.2b2.xml" instead. Dropping four characters relies on the .xml
    // ending from packFileNameFor.
    if (attempt == 0)
        return fileName;
    const auto versioned = "-" + safeFileText (version);
    auto suffix = versioned;
    if (attempt > 1)
        suffix << (juce::CharacterFunctions::isDigit (versioned.getLastCharacter()) ? "_" : "") << juce::String (attempt);
    return fitFileName (fileName.dropLastCharacters (4), suffix + ".xml");
}

constexpr int kMaxNameAttempts = 1000;
} // namespace

InstallReport installExpansions (const juce::StringArray& files, const juce::File& folder, const std::atomic<bool>* cancelled)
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
        extractPacksFromZip (file, candidates, report.problems, 0, cancelled);
    }

    // Maps each pack id to the index of its newest candidate. The first one found wins a tie: with
    // versions 1.0, 1.2 and 1.2 in that order, index 1 is chosen.
    std::map<juce::String, size_t> chosen;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& id = candidates[i].packId;
        const auto found = chosen.find (id);
        if (found == chosen.end())
            chosen.emplace (id, i);
        else if (compareVersions (candidates[i].packVersion, candidates[found->second].packVersion) > 0)
            found->second = i;
    }

    // Leaving here means that the folder is not created when there is nothing to install.
    if (chosen.empty() || isCancelled (cancelled))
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

    // One index taken before the first write is enough, since at most one candidate for each id is
    // installed in a run.
    const auto installed = indexInstalledPacks (folder);

    for (size_t i = 0; i < candidates.size() && ! isCancelled (cancelled); ++i)
    {
        const auto& candidate = candidates[i];
        if (chosen.at (candidate.packId) != i)
            continue;

        // An equal or newer installed version is reported as already present, with its own version
        // and file name, and nothing is written. An older one does not stop the install, and its
        // file is left in place.
        if (const auto existing = installed.find (candidate.packId);
            existing != installed.end() && compareVersions (existing->second.version, candidate.packVersion) >= 0)
        {
            report.packs.push_back ({ candidate.packId, candidate.packName, existing->second.version, existing->second.fileName,
                                      existing->second.presetCount, true });
            continue;
        }

        juce::MemoryBlock bytes;
        if (! readCandidateBytes (candidate, bytes))
        {
            report.problems.add (candidate.displayName + " changed while it was being added. Add it again.");
            continue;
        }

        const auto fileName = packFileNameFor (candidate.displayName, candidate.packId);
        // Returns a copy of the report with the error set, which ends the run. Packs installed
        // before the failure stay listed in it.
        const auto failed = [&] (const juce::String& name)
        {
            report.error = "Tesk could not write " + name + " to " + folder.getFullPathName()
                           + ". Check that the folder is not read-only and the disk is not full.";
            return report;
        };

        // An entry of any kind already under a name keeps it, a link that leads nowhere included;
        // only a file of the very same bytes counts as this pack installed.
        bool done = false;
        // Suppose version 1.0 is installed as "Pads.xml" and 1.1 arrives under the same file name.
        // The first name is taken by different bytes, so the new pack goes to "Pads-1.1.xml" if
        // that is free, and the index later prefers it as the newer version.
        for (int attempt = 0; attempt < kMaxNameAttempts && ! done; ++attempt)
        {
            const auto name = nameToTry (fileName, candidate.packVersion, attempt);
            const auto target = childNamed (folder, name);
            if (entryExists (target))
            {
                if (attempt == 0 && sameBytesAs (target, bytes))
                {
                    report.packs.push_back ({ candidate.packId, candidate.packName, candidate.packVersion, name,
                                              candidate.presetCount, true });
                    done = true;
                }
                continue;
            }

            if (! isDirectlyInside (target, folder))
                return failed (name);

            switch (publishNewFile (target, bytes.getData(), bytes.getSize()))
            {
                case library::Publish::done:
                    report.packs.push_back ({ candidate.packId, candidate.packName, candidate.packVersion, name,
                                              candidate.presetCount, false });
                    done = true;
                    break;
                // The name was claimed after the entryExists test. Since done is still false, the
                // loop moves on to the next name.
                case library::Publish::taken: break;
                case library::Publish::notWritten:
                case library::Publish::notLinked: return failed (name);
            }
        }
        // Reached when all 1000 names were taken; the message then gives the pack's first choice
        // of name.
        if (! done)
            return failed (fileName);
    }

    return report;
}
} // namespace tesk::ui
