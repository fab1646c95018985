/*
 * Builds small plug-in bundles and art folders on disk and checks how the locator finds and reads
 * them. The fixture gives each test a scratch folder, and its helpers write bundles, contracts and
 * version files there, so a test decides what a search can find by what it creates first. The
 * search functions get their places as arguments in most tests; the last three tests also ask the
 * real process, its home folder and its loaded modules. Log lines are checked through a logger
 * that stands in for JUCE's current one, and environment variables are changed by guards that undo
 * the change at scope end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <dlfcn.h>
#include <link.h>

#include "ui/art/ArtLocatorPlatform.h"
#include "ui/art/ArtLocatorSearch.h"
#include "tests/support/ScratchFolder.h"

namespace
{
namespace detail = ArtLocator::detail;
namespace platform = ArtLocator::platform;

const juce::String bundleName = "Tesk Synthesizer.vst3";

// Collects what the locator writes through JUCE's logger.
class CapturedLog : private juce::Logger
{
public:
    // JUCE keeps one current logger for the whole process, so two of these must not overlap: the
    // destructor sets none rather than the one before.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    // A copy's destructor would clear the current logger while the first object is still meant to
    // be collecting.
    CapturedLog (const CapturedLog&) = delete;
    CapturedLog& operator= (const CapturedLog&) = delete;

    juce::StringArray lines;

private:
    // JUCE calls this through the base class, so it can stay private; each message becomes one
    // entry, which lets tests compare the whole list.
    void logMessage (const juce::String& message) override { lines.add (message); }
};

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, std::optional<juce::String> value) : name (nameToSet)
    {
        // The old value is copied before apply runs, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);

        apply (value);
    }

    // If the variable did not exist before, previous is still empty, and apply then removes the
    // variable instead of leaving an empty one behind.
    ~ScopedEnvironment() { apply (previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void apply (const std::optional<juce::String>& value)
    {
        // An empty optional and an empty string differ here: the first removes the variable, the
        // second sets it to "". The HOME test relies on the second.
        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // guard; the tests pass string literals.
    const char* name;
    std::optional<juce::String> previous;
};

// Where the dynamic loader finds a library of that name.
juce::File systemLibraryPath (const char* soname)
{
    // The library is opened just to ask the loader for its path; RTLD_LOCAL keeps its symbols out
    // of later lookups.
    auto* handle = dlopen (soname, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return {};

    link_map* map = nullptr;
    // The name belongs to the loader's own record of the library, so it is copied into a String
    // before dlclose, which may free that record.
    const auto path = dlinfo (handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr ? juce::String::fromUTF8 (map->l_name)
                                                                                     : juce::String();
    dlclose (handle);
    // A failed query leaves an empty path, and a loader name may be relative; both give an empty
    // File, which the caller tests with existsAsFile.
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

// Owns the scratch folder that the other helpers build in; each test gets a new fixture object, so
// no bundle carries over to the next test through it.
class ArtLocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = tesk::test::makeScratchFolder ("tesk-art-");
        ASSERT_TRUE (root.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // Creates missing parent folders, so callers can name deep paths directly. A failed ASSERT
    // marks the test failed but returns from this helper only, and the calling test goes on.
    static void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // An art folder with its contracts and, unless told otherwise, a version file with that text.
    static juce::File makeArt (const juce::File& folder, std::optional<juce::String> version = juce::String ("1.1.7"))
    {
        // An empty JSON object is enough, as these tests need the contracts file to exist and
        // never look at its content.
        write (folder.getChildFile ("contracts.json"), "{}");

        if (version.has_value())
            write (folder.getChildFile ("tesk-art-version.txt"), *version);

        // Returns the folder it was given, so a test can create the art and keep its expected path
        // in one statement.
        return folder;
    }

    static juce::File artOf (const juce::File& bundle) { return bundle.getChildFile ("Contents/Resources/ui"); }

    // A plug-in bundle with its library, as the VST3 build lays it out on Linux.
    juce::File makeBundle (const juce::String& where) const
    {
        const auto bundle = root.getChildFile (where).getChildFile (bundleName);
        // Plain text stands in for the library because the path searches never load it. No art is
        // added, so a bundle counts as artless until a test calls makeArt on artOf.
        write (libraryOf (bundle), "not really a library");
        return bundle;
    }

    static juce::File libraryOf (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux/Tesk Synthesizer.so");
    }

    juce::File root;
};

TEST_F (ArtLocatorTest, VersionFileMustReadTheProductVersionExactly)
{
    const struct
    {
        std::optional<juce::String> version;
        bool matches;
    } cases[] {
        { juce::String ("1.1.7"), true },   { juce::String ("1.1.7\n"), true },  { juce::String ("  1.1.7 \r\n"), true },
        { juce::String ("1.1.70"), false }, { juce::String ("1.1.7.2"), false }, { juce::String ("v1.1.7"), false },
        { juce::String ("1.1.8"), false },  { juce::String (""), false },        { std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        // Each case needs a new folder: in a shared one, the last case, which writes no version
        // file, would read the one left by the case before it.
        const auto folder = makeArt (root.getNonexistentChildFile ("ui", ""), c.version);
        EXPECT_TRUE (detail::hasContracts (folder));
        EXPECT_EQ (detail::versionMatches (folder), c.matches) << c.version.value_or ("<no file>");
    }

    // The version alone does not make an art folder: the contracts must be there, as a file.
    const auto noContracts = root.getChildFile ("no-contracts");
    write (noContracts.getChildFile ("tesk-art-version.txt"), "1.1.7");
    EXPECT_FALSE (detail::versionMatches (noContracts));

    const auto contractsFolder = root.getChildFile ("contracts-folder");
    // This makes a directory named contracts.json, so a check for mere existence would wrongly
    // accept the folder.
    ASSERT_TRUE (contractsFolder.getChildFile ("contracts.json").createDirectory());
    write (contractsFolder.getChildFile ("tesk-art-version.txt"), "1.1.7");
    EXPECT_FALSE (detail::hasContracts (contractsFolder));
    EXPECT_FALSE (detail::hasContracts (juce::File()));
}

TEST_F (ArtLocatorTest, BundleRootIsTheNearestProductBundleEnteredThroughContents)
{
    // An empty root means no bundle was found. The name is matched without regard to case, and
    // Contents must come directly below the bundle. In the nested case the inner bundle wins,
    // since it is nearer to the library.
    const struct
    {
        const char* path;
        const char* root;
    } cases[] {
        { "/p/Tesk Synthesizer.vst3/Contents/x86_64-linux/Tesk Synthesizer.so", "/p/Tesk Synthesizer.vst3" },
        { "/p/tesk synthesizer.VST3/Contents/x86_64-linux/lib.so", "/p/tesk synthesizer.VST3" },
        { "/p/Tesk Synthesizer.app/Contents/MacOS/Tesk Synthesizer", "/p/Tesk Synthesizer.app" },
        { "/p/Tesk Synthesizer.component/Contents/lib.so", "/p/Tesk Synthesizer.component" },
        { "/p/Tesk Synthesizer.aaxplugin/Contents/x/lib.so", "/p/Tesk Synthesizer.aaxplugin" },
        { "/a/Tesk Synthesizer.vst3/Contents/b/Tesk Synthesizer.vst3/Contents/lib.so", "/a/Tesk Synthesizer.vst3/Contents/b/Tesk Synthesizer.vst3" },
        { "/p/Tesk Synthesizer/Contents/x86_64-linux/lib.so", "" },
        { "/p/Tesk Synthesizer.vst3/x86_64-linux/lib.so", "" },
        { "/p/Other Synth.vst3/Contents/x86_64-linux/lib.so", "" },
        { "/p/Tesk Synthesizer.vst3", "" },
        { "/", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detail::bundleRoot (juce::File (c.path)).getFullPathName(), juce::String (c.root)) << c.path;
}

TEST_F (ArtLocatorTest, BesideTheBinaryTakesTheBundlesOwnArtFirstAndNeedsNoVersion)
{
    const auto bundle = makeBundle ("plugin");
    const auto library = libraryOf (bundle);
    // The bundle holds only its library so far, so this shows that a bundle without art gives an
    // empty File and not a path that does not exist.
    EXPECT_EQ (detail::besideBinary (library), juce::File());

    // An application folder with its own Resources beside the program.
    const auto inContents = makeArt (library.getParentDirectory().getChildFile ("Resources/ui"), std::nullopt);
    // This art lies in Contents/x86_64-linux/Resources/ui, next to the library, and is found while
    // the bundle's own Contents/Resources/ui is still missing.
    EXPECT_EQ (detail::besideBinary (library), inContents);

    // The bundle's own art, one folder up, wins over it, version file or not.
    const auto bundleArt = makeArt (artOf (bundle), std::nullopt);
    // Both folders exist now, so this result shows the order of preference and not just which one
    // is there.
    EXPECT_EQ (detail::besideBinary (library), bundleArt);

    EXPECT_EQ (detail::besideBinary (juce::File()), juce::File());
}

TEST_F (ArtLocatorTest, LoadedBundlesAreWalkedInOrderAndNeedTheVersion)
{
    // The bundles that must be passed over are listed before the good ones below, so accepting any
    // of them would change the result.
    const auto wrongVersion = makeBundle ("old");
    makeArt (artOf (wrongVersion), juce::String ("1.1.6"));
    const auto noVersion = makeBundle ("unversioned");
    makeArt (artOf (noVersion), std::nullopt);
    const auto first = makeBundle ("first");
    makeArt (artOf (first));
    const auto second = makeBundle ("second");
    makeArt (artOf (second));

    // A module name that is not a full path is never taken relative to the working folder.
    const auto relative = makeBundle ("relative");
    makeArt (artOf (relative));
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // With root as the working folder, the relative module path below would resolve to a bundle
    // with valid art, so the test can tell refusing such a name from failing to find it.
    ASSERT_TRUE (root.setAsCurrentWorkingDirectory());

    // Five entries must be skipped in turn: a bare name, a relative path, a bundle that does not
    // exist, one with version 1.1.6 and one with no version. Of the two good ones the earlier must
    // win.
    const juce::StringArray modules {
        "linux-vdso.so.1",
        "relative/" + bundleName + "/Contents/x86_64-linux/Tesk Synthesizer.so",
        root.getChildFile ("gone").getChildFile (bundleName).getChildFile ("Contents/x/lib.so").getFullPathName(),
        libraryOf (wrongVersion).getFullPathName(),
        libraryOf (noVersion).getFullPathName(),
        libraryOf (first).getFullPathName(),
        libraryOf (second).getFullPathName(),
    };

    EXPECT_EQ (detail::fromLoadedBundles (modules), artOf (first));
    // Put back before TearDown deletes root, which would otherwise still be the process's working
    // folder.
    previousFolder.setAsCurrentWorkingDirectory();
    EXPECT_EQ (detail::fromLoadedBundles ({ libraryOf (wrongVersion).getFullPathName() }), juce::File());
    EXPECT_EQ (detail::fromLoadedBundles ({}), juce::File());
}

TEST_F (ArtLocatorTest, SearchPrefersBesideThenLoadedThenTheFirstInstalledWithTheVersion)
{
    const auto own = makeBundle ("own");
    const auto loaded = makeBundle ("loaded");
    const auto installedOld = makeArt (artOf (makeBundle ("installed-old")), juce::String ("1.0.0"));
    const auto installedMissingVersion = makeArt (artOf (makeBundle ("installed-bare")), std::nullopt);
    const auto installedA = makeArt (artOf (makeBundle ("installed-a")));
    const auto installedB = makeArt (artOf (makeBundle ("installed-b")));

    // The three members are the binary, the loaded module paths and the installed art folders.
    // They stay the same for the next three searches; only the files on disk change.
    detail::SearchPlaces places { libraryOf (own),
                                  { libraryOf (loaded).getFullPathName() },
                                  { root.getChildFile ("nowhere/ui"), installedOld, installedMissingVersion, installedA, installedB } };

    // Neither own nor loaded has art yet, so the search falls through to the installed list, skips
    // a missing folder, an old version and an unversioned one, and stops at installedA before
    // installedB.
    auto found = detail::findArtFolder (places);
    EXPECT_EQ (found.folder, installedA);
    EXPECT_EQ (found.origin, "an installed bundle");

    // Adding art to a loaded bundle must change the answer of the next call, so the search has to
    // look at the disk each time.
    makeArt (artOf (loaded));
    found = detail::findArtFolder (places);
    EXPECT_EQ (found.folder, artOf (loaded));
    EXPECT_EQ (found.origin, "a loaded Tesk bundle");

    // No version file is written here: art beside the binary is taken without one, although loaded
    // and installed bundles need it.
    makeArt (artOf (own), std::nullopt);
    found = detail::findArtFolder (places);
    EXPECT_EQ (found.folder, artOf (own));
    EXPECT_EQ (found.origin, "beside the binary");

    // When all candidates fail, both members are empty, and resolve is given such a Location
    // further down to report the failure.
    found = detail::findArtFolder ({ juce::File(), {}, { installedOld, installedMissingVersion } });
    EXPECT_EQ (found.folder, juce::File());
    EXPECT_TRUE (found.origin.isEmpty());
}

TEST_F (ArtLocatorTest, ResolutionLogsFailuresAlwaysAndTheSourceOnlyWhenAsked)
{
    const auto art = makeArt (root.getChildFile ("ui"));
    const ArtLocator::Location found { art, "beside the binary" };

    {
        // The variable is removed explicitly, so a value set in the shell that runs the tests
        // cannot change the result.
        const ScopedEnvironment logOff ("TESK_ART_LOG", std::nullopt);
        CapturedLog log;
        EXPECT_EQ (detail::resolve (found).folder, art);
        EXPECT_TRUE (log.lines.isEmpty());
    }
    {
        const ScopedEnvironment logOn ("TESK_ART_LOG", juce::String ("1"));
        CapturedLog log;
        EXPECT_EQ (detail::resolve (found).folder, art);
        EXPECT_EQ (log.lines, juce::StringArray ("Tesk: artwork from " + art.getFullPathName() + " (beside the binary)"));
    }

    // Holds for both failure cases below. Each must log exactly one line, so a failure adds no
    // line about the source even when that is asked for.
    const ScopedEnvironment logOn ("TESK_ART_LOG", juce::String ("1"));
    {
        CapturedLog log;
        const auto none = detail::resolve ({});
        EXPECT_EQ (none.folder, juce::File());
        EXPECT_EQ (log.lines, juce::StringArray ("Tesk: the face's artwork was not found (looked beside the binary, in loaded "
                                                 "Tesk bundles and in the standard plug-in folders); the face draws plain "
                                                 "placeholders."));
    }
    {
        // The folder was good when found was filled in but has lost its contracts since. The
        // resolution checks again, clears the folder, keeps the origin and names the folder in its
        // message.
        ASSERT_TRUE (art.getChildFile ("contracts.json").deleteFile());
        CapturedLog log;
        const auto lost = detail::resolve (found);
        EXPECT_EQ (lost.folder, juce::File());
        EXPECT_EQ (lost.origin, "beside the binary");
        EXPECT_EQ (log.lines, juce::StringArray ("Tesk: the face's artwork was not found (" + art.getFullPathName()
                                                 + " has none); the face draws plain placeholders."));
    }
}

TEST_F (ArtLocatorTest, LoadingGivesWholeFilesAndLogsOnlyTheFirstMiss)
{
    const auto art = makeArt (root.getChildFile ("ui"));
    write (art.getChildFile ("knob_body.png"), "png bytes");
    write (art.getChildFile ("fonts/face.ttf"), "font bytes");
    ASSERT_TRUE (art.getChildFile ("empty.png").create());

    // Shared by the loads that follow, so it carries the memory of what was already reported from
    // one call to the next.
    detail::LoadNotices notices;
    CapturedLog log;
    // Starts with old bytes to show that a load replaces the block's content instead of adding to
    // it.
    juce::MemoryBlock block ("stale", 5);

    detail::loadArtFileFrom (block, art, "knob_body.png", notices);
    EXPECT_EQ (block.toString(), "png bytes");
    detail::loadArtFileFrom (block, art, "fonts/face.ttf", notices);
    EXPECT_EQ (block.toString(), "font bytes");
    EXPECT_TRUE (log.lines.isEmpty());

    // An absent file, a file of zero bytes and a directory all count as misses. The first one
    // finds "font bytes" still in the block and must empty it.
    for (const auto* name : { "missing.png", "empty.png", "other.png", "fonts" })
    {
        detail::loadArtFileFrom (block, art, name, notices);
        EXPECT_EQ (block.getSize(), 0u) << name;
    }

    EXPECT_EQ (log.lines, juce::StringArray ("Tesk: artwork file missing or unreadable: missing.png in " + art.getFullPathName()
                                             + " (further misses are not logged)"));

    // Without an art folder nothing is read and nothing more is said: the resolution told why.
    detail::LoadNotices fresh;
    // New notices are used so that the silence cannot come from the miss already reported above;
    // the log still holds just that one line.
    detail::loadArtFileFrom (block, juce::File(), "knob_body.png", fresh);
    detail::loadArtFileFrom (block, root.getChildFile ("absent"), "knob_body.png", fresh);
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_EQ (log.lines.size(), 1);
}

TEST_F (ArtLocatorTest, NamesThatLeadOutOfTheArtFolderAreRefused)
{
    // The art sits one level down so that "../secret.png" leads to a real file. A load that
    // followed the name would return bytes, not an empty block.
    const auto art = makeArt (root.getChildFile ("bundle/ui"));
    const auto outside = root.getChildFile ("bundle/secret.png");
    write (outside, "not art");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    write (home.getChildFile ("secret.png"), "not art either");

    detail::LoadNotices notices;
    CapturedLog log;
    juce::MemoryBlock block;

    // The names cover climbing out, absolute and home paths, and names of no file.
    // "sub/../../secret.png" enters sub, returns to ui and then climbs to bundle, where the file
    // exists.
    for (const auto& name : { juce::String ("../secret.png"), juce::String ("./../secret.png"), juce::String ("sub/../../secret.png"),
                              outside.getFullPathName(), juce::String ("~/secret.png"), juce::String (""), juce::String ("."),
                              juce::String ("..") })
    {
        // The block is filled again for each name, since a refusal must clear it and not merely
        // leave it as it was.
        block.append ("stale", 5);
        detail::loadArtFileFrom (block, art, name, notices);
        EXPECT_EQ (block.getSize(), 0u) << name;
    }

    // Eight names were refused but one line is logged, and it quotes the first of them.
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].startsWith ("Tesk: artwork file name refused")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("../secret.png"));

    // A refusal is not a miss: the first real miss is still reported.
    detail::loadArtFileFrom (block, art, "missing.png", notices);
    // The same notices object still reports this miss, so refusals and misses are remembered
    // separately.
    EXPECT_EQ (log.lines.size(), 2);
    home.getChildFile ("secret.png").deleteFile();
}

TEST_F (ArtLocatorTest, ListingHoldsTheArtFilesDirectlyInTheFolderInNaturalOrder)
{
    const auto art = makeArt (root.getChildFile ("ui"));

    // The names are written out of order. Natural order compares digits as numbers, so a2 comes
    // before a10; notes.txt and the file in sub must be left out.
    for (const auto* name : { "a10.png", "a.png", "a2.png", "b.jpg", "c.jpeg", "font.ttf", "notes.txt", "sub/d.png" })
        write (art.getChildFile (name), "x");

    // A directory with a picture's extension must not be listed as a file.
    ASSERT_TRUE (art.getChildFile ("e.png").createDirectory());

    EXPECT_EQ (detail::listArtFilesIn (art),
               juce::StringArray ({ "a.png", "a2.png", "a10.png", "b.jpg", "c.jpeg", "contracts.json", "font.ttf" }));
    EXPECT_TRUE (detail::listArtFilesIn (root.getChildFile ("absent")).isEmpty());
    EXPECT_TRUE (detail::listArtFilesIn (juce::File()).isEmpty());
}

TEST_F (ArtLocatorTest, InstalledPlacesAreTheVst3FoldersThenTheApplicationFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Computed from the running program, since the last candidate is a Resources/ui folder beside
    // whichever executable is hosting.
    const auto applicationArt = juce::File::getSpecialLocation (juce::File::hostApplicationPath)
                                    .getParentDirectory()
                                    .getChildFile ("Resources/ui");

    EXPECT_EQ (detail::installedCandidates(),
               juce::Array<juce::File> ({ juce::File ("/usr/local/lib/vst3/Tesk Synthesizer.vst3/Contents/Resources/ui"),
                                          juce::File ("/usr/lib/vst3/Tesk Synthesizer.vst3/Contents/Resources/ui"),
                                          artOf (home.getChildFile (".vst3").getChildFile (bundleName)),
                                          applicationArt }));

    {
        // HOME is set to empty and not removed, because JUCE looks up the user's home elsewhere
        // when the variable is missing. The home entry is then dropped, leaving three of the four
        // candidates.
        const ScopedEnvironment noHome ("HOME", juce::String());
        EXPECT_EQ (detail::installedCandidates().size(), 3);
    }

    // A bundle installed in the user's own folder is what this test program, with no art of its
    // own, finds.
    const auto userArt = makeArt (artOf (home.getChildFile (".vst3").getChildFile (bundleName)));
    const auto found = detail::findArtFolder (detail::currentPlaces());
    home.getChildFile (".vst3").deleteRecursively();

    EXPECT_EQ (found.folder, userArt);
    EXPECT_EQ (found.origin, "an installed bundle");
}

TEST_F (ArtLocatorTest, AProcessModuleInsideABundleLeadsToItsArt)
{
    const auto modules = platform::loadedModulePaths();
    ASSERT_FALSE (modules.isEmpty());
    // The running program must come first and by its full path, which the search needs because it
    // ignores names that are not full paths.
    EXPECT_EQ (modules[0], juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
    EXPECT_EQ (platform::moduleFile(), juce::File::getSpecialLocation (juce::File::hostApplicationPath));

    // Load a real library from inside a bundle, as a host loads the plug-in; a copy of the C
    // library's empty compatibility stub serves, since loading it runs nothing.
    const auto stub = systemLibraryPath ("libutil.so.1");
    // If the loader could not find the library, the path is an empty File and the test stops here.
    ASSERT_TRUE (stub.existsAsFile());
    const auto bundle = makeBundle ("host-folder");
    makeArt (artOf (bundle));
    // Replaces the placeholder text from makeBundle with a library that can really be loaded.
    ASSERT_TRUE (stub.copyFileTo (libraryOf (bundle)));
    auto* handle = dlopen (libraryOf (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    // Must be read while the handle is open, as the copy may leave the module list once it is
    // closed.
    const auto withPlugin = platform::loadedModulePaths();
    // The binary and the installed list are left empty, so only the loaded modules can lead to the
    // art.
    const auto found = detail::findArtFolder ({ juce::File(), withPlugin, {} });
    dlclose (handle);

    EXPECT_TRUE (withPlugin.contains (libraryOf (bundle).getFullPathName()));
    EXPECT_EQ (found.folder, artOf (bundle));
    EXPECT_EQ (found.origin, "a loaded Tesk bundle");
}

TEST_F (ArtLocatorTest, WithoutArtEveryLoadIsEmptyAndNothingIsListed)
{
    // This asks for the real art folder of the machine, so the checks below make sense only where
    // none is found.
    if (ArtLocator::artDirectory() != juce::File())
        GTEST_SKIP() << "this machine has the plug-in's art installed";

    // Two calls must return a reference to the same object, not a new result each time.
    EXPECT_EQ (&ArtLocator::artDirectory(), &ArtLocator::artDirectory());

    juce::MemoryBlock block ("stale", 5);
    // Created after artDirectory was first called, so a message from that search is not collected;
    // the load itself must add none.
    CapturedLog log;
    EXPECT_EQ (ArtLocator::loadArtFile (block, "contracts.json").getSize(), 0u);
    EXPECT_TRUE (log.lines.isEmpty());
    EXPECT_TRUE (ArtLocator::listArtFiles().isEmpty());
}
} // namespace
