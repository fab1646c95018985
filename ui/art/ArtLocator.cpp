/*
 * Finds the folder that holds the editor's artwork and reads files from it. Three kinds of place
 * are tried in a fixed order: beside this module, in bundles already loaded into the process, then
 * in the installed locations. The result is checked, logged and kept in a function-local static,
 * so the search runs once and later calls reuse its answer, even when nothing was found. File
 * loading and listing build on that answer and give empty results without a folder. The steps in
 * detail take their places as arguments and hold no state of their own.
 */
#include "ui/art/ArtLocator.h"

#include "ui/art/ArtLocatorPlatform.h"
#include "ui/art/ArtLocatorSearch.h"

namespace ArtLocator
{
namespace detail
{
namespace
{
juce::File artFolderIn (const juce::File& resourcesParent)
{
    return resourcesParent.getChildFile (kResourcesFolderName).getChildFile (kArtFolderName);
}

juce::File bundleArtFolder (const juce::File& bundle)
{
    return artFolderIn (bundle.getChildFile (kContentsFolderName));
}

// Module names are outside text: only a path from the root is taken for a file.
bool isAbsoluteModulePath (const juce::String& path)
{
    return path.startsWithChar ('/');
}
} // namespace

// A folder counts as artwork only if it holds the contracts file; a directory of that name does
// not do.
bool hasContracts (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    const auto contracts = folder.getChildFile (kContractsFileName);
    return contracts.exists() && ! contracts.isDirectory();
}

bool versionMatches (const juce::File& folder)
{
    // Trimming lets the version file end in a newline. A missing file loads as empty text and so
    // never matches.
    return hasContracts (folder)
           && folder.getChildFile (kVersionFileName).loadFileAsString().trim() == kVersion;
}

juce::File bundleRoot (juce::File f)
{
    static constexpr const char* bundleExtensions[] { ".component", ".vst3", ".aaxplugin", ".app" };

    // Name of the folder just left on the way up. It is empty at first, so the starting path
    // itself can never be taken for the bundle.
    juce::String below;

    while (f.getFullPathName().isNotEmpty())
    {
        const auto name = f.getFileName();

        // For ".../Tesk Synthesizer.vst3/Contents/x86_64-linux/x.so" the walk passes the file, the
        // architecture folder and "Contents", then returns the ".vst3" folder.
        if (below.equalsIgnoreCase (kContentsFolderName))
            for (const auto* extension : bundleExtensions)
                if (name.equalsIgnoreCase (juce::String (kProductName) + extension))
                    return f;

        const auto parent = f.getParentDirectory();

        // The root is its own parent, which ends the walk.
        if (parent.getFullPathName().equalsIgnoreCase (f.getFullPathName()))
            break;

        below = name;
        f = parent;
    }

    return {};
}

juce::File besideBinary (const juce::File& module)
{
    if (module.getFullPathName().isEmpty())
        return {};

    // In the plug-in the module lies one folder below "Contents", so the first candidate is the
    // bundle's own art; the second serves an application with its "Resources" folder beside it.
    const auto moduleFolder = module.getParentDirectory();

    // Only the contracts file is required here; the version is not compared, unlike in the loaded
    // and installed bundles.
    for (const auto& candidate : { artFolderIn (moduleFolder.getParentDirectory()), artFolderIn (moduleFolder) })
        if (hasContracts (candidate))
            return candidate;

    return {};
}

juce::File fromLoadedBundles (const juce::StringArray& modulePaths)
{
    for (const auto& path : modulePaths)
    {
        // The loader also lists entries that are not files on disk, such as "linux-vdso.so.1".
        if (! isAbsoluteModulePath (path))
            continue;

        const auto root = bundleRoot (juce::File (path));

        if (root == juce::File() || ! root.exists())
            continue;

        const auto candidate = bundleArtFolder (root);

        if (versionMatches (candidate))
            return candidate;
    }

    return {};
}

// Candidates are not tested here; findArtFolder checks each one. The application's folder comes
// last and has no "Contents" level.
juce::Array<juce::File> installedCandidates()
{
    juce::Array<juce::File> candidates;

    for (const auto& bundle : platform::installedBundles())
        candidates.add (bundleArtFolder (bundle));

    if (const auto application = platform::applicationFolder(); application != juce::File())
        candidates.add (artFolderIn (application));

    return candidates;
}

SearchPlaces currentPlaces()
{
    return { platform::moduleFile(), platform::loadedModulePaths(), installedCandidates() };
}

// The first match wins, so the order of the steps is the order of preference. Loaded and installed
// bundles may belong to another release, hence their exact version match.
Location findArtFolder (const SearchPlaces& places)
{
    if (const auto beside = besideBinary (places.module); beside != juce::File() && beside.exists())
        return { beside, kOriginBesideBinary };

    if (const auto loaded = fromLoadedBundles (places.loadedModules); loaded != juce::File() && loaded.exists())
        return { loaded, kOriginLoadedBundle };

    for (const auto& candidate : places.installed)
        if (versionMatches (candidate))
            return { candidate, kOriginInstalledBundle };

    return {};
}

Location resolve (Location found)
{
    // Success is logged only when the environment variable is set, failure in every case.
    if (hasContracts (found.folder))
    {
        if (juce::SystemStats::getEnvironmentVariable (kLogEnvironmentVariable, {}).isNotEmpty())
            log ("artwork from " + found.folder.getFullPathName() + " (" + found.origin + ")");

        return found;
    }

    const auto reason = found.folder != juce::File()
                            ? found.folder.getFullPathName() + " has none"
                            : juce::String ("looked beside the binary, in loaded Tesk bundles and in the standard plug-in folders");

    log ("the face's artwork was not found (" + reason + "); the face draws plain placeholders.");
    // Only the folder is cleared, so callers must judge success by the folder and not by the
    // origin.
    found.folder = juce::File();
    return found;
}

void loadArtFileFrom (juce::MemoryBlock& block, const juce::File& folder, const juce::String& name,
                      LoadNotices& notices)
{
    // Clearing first means that each early return leaves the block empty, not holding an earlier
    // file's bytes.
    block.reset();

    if (! folder.isDirectory())
        return;

    // Names come from contracts files and callers: "../x", "~/x" or an absolute path must not
    // reach a file outside the art folder.
    const auto file = folder.getChildFile (name);

    if (! file.isAChildOf (folder))
    {
        // The atomic exchange returns false to one caller only, so concurrent loads still log a
        // single line.
        if (! notices.refusalLogged.exchange (true))
            log ("artwork file name refused, it is not a file inside the art folder: " + name
                 + " (further refusals are not logged)");
        return;
    }

    // An empty file loads successfully but is treated as a miss.
    if (file.loadFileAsData (block) && block.getSize() > 0)
        return;

    block.reset();

    if (! notices.missLogged.exchange (true))
        log ("artwork file missing or unreadable: " + name + " in " + folder.getFullPathName()
             + " (further misses are not logged)");
}

juce::StringArray listArtFilesIn (const juce::File& folder)
{
    juce::StringArray names;

    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, kArtFileWildcard))
            names.add (file.getFileName());

    // Natural order puts "knob2" before "knob10"; the directory scan promises no order of its own.
    names.sortNatural();
    return names;
}

void log (const juce::String& message)
{
    juce::Logger::writeToLog ("Tesk: " + message);
}
} // namespace detail

namespace
{
const Location& location()
{
    // Initialising a local static is thread-safe in C++. Artwork installed later is not seen until
    // the process restarts.
    static const Location resolved = detail::resolve (detail::findArtFolder (detail::currentPlaces()));
    return resolved;
}

detail::LoadNotices& loadNotices()
{
    // One set of flags for the whole process: the first miss and the first refusal are logged,
    // whichever file they concern.
    static detail::LoadNotices notices;
    return notices;
}
} // namespace

const juce::File& artDirectory()
{
    return location().folder;
}

juce::MemoryBlock& loadArtFile (juce::MemoryBlock& block, const juce::String& name)
{
    detail::loadArtFileFrom (block, artDirectory(), name, loadNotices());
    return block;
}

const juce::StringArray& listArtFiles()
{
    static const juce::StringArray names = detail::listArtFilesIn (artDirectory());
    return names;
}
} // namespace ArtLocator
