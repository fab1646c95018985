#include "ui/art/ArtLocatorPlatform.h"

#include <link.h>

#include "ui/art/ArtLocatorSearch.h"

namespace ArtLocator::platform
{
namespace
{
// A bound on the module walk, so that a host with a runaway plug-in list cannot stall the search.
constexpr int kMaxModules = 1024;

struct ModuleWalk
{
    juce::StringArray paths;
    int seen = 0;
};

int visitModule (dl_phdr_info* info, size_t, void* context)
{
    auto& walk = *static_cast<ModuleWalk*> (context);

    if (walk.seen >= kMaxModules)
        return 1;

    const auto isMainProgram = walk.seen == 0;
    ++walk.seen;

    const auto* name = info->dlpi_name;

    if (name != nullptr && *name != 0)
        walk.paths.add (juce::String::fromUTF8 (name));
    else if (isMainProgram)
        // The loader leaves the program's own name empty; the module list should still hold it.
        walk.paths.add (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());

    return 0;
}
} // namespace

juce::File moduleFile()
{
    // On Linux this asks dladdr about an address in our own code: the plug-in's .so inside a plug-in.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::StringArray loadedModulePaths()
{
    ModuleWalk walk;
    dl_iterate_phdr (visitModule, &walk);
    walk.paths.removeEmptyStrings();
    return walk.paths;
}

juce::Array<juce::File> installedBundles()
{
    const auto bundleName = juce::String (detail::kProductName) + ".vst3";

    // Machine-wide folders first, then the user's own, as the installers place the plug-in.
    juce::Array<juce::File> bundles { juce::File ("/usr/local/lib/vst3").getChildFile (bundleName),
                                      juce::File ("/usr/lib/vst3").getChildFile (bundleName) };

    if (const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory); home != juce::File())
        bundles.add (home.getChildFile (".vst3").getChildFile (bundleName));

    return bundles;
}

juce::File applicationFolder()
{
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    return program != juce::File() ? program.getParentDirectory() : juce::File();
}
} // namespace ArtLocator::platform
