/*
 * Checks how the sound list is put together from factory banks, expansion packs, user preset
 * files, the catalogue and the favourites file. SmallLibrary builds a tiny set of these inputs,
 * sources() hands them to buildSoundList, and describe() turns each resulting sound into one
 * comparable line of text. The last two tests also call buildSoundList without sources; it then
 * works from the real preset and expansion folders, so what lies in those folders decides the
 * result. The type lookup and the reading of favourites are tested on their own as well.
 */
#include <chrono>
#include <future>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/SoundList.h"
#include "tests/processor/FactoryLibraryFiles.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

using tesk::test::presetXml;
using tesk::test::writeText;
using tesk::ui::library::Sound;
using tesk::ui::library::SoundList;

namespace
{
tesk::FactoryBank bankOf (const juce::String& presets)
{
    tesk::FactoryBank bank;
    const auto text = "<TESKBANK version=\"1\">" + presets + "</TESKBANK>";
    // The length is counted in UTF-8 bytes, not characters, and leaves out the terminating zero. A
    // mistake in a fixture's own XML shows up here rather than in a later comparison.
    EXPECT_TRUE (tesk::readFactoryBank (bank, text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    return bank;
}

// An empty description or macro list adds nothing to the line, while the tag brackets stay even
// when there are no tags. The pack pointer, packName and file are not part of the text and need
// assertions of their own.
juce::String describe (const Sound& s)
{
    return s.key() + " kind " + juce::String (s.kind) + " " + s.type + " [" + s.tags.joinIntoString (",") + "] "
           + s.packLabel + "/" + juce::String (s.groupOrder) + " rank " + juce::String (s.rank) + " index "
           + juce::String (s.index) + " featured " + juce::String (s.featuredOrder)
           + (s.desc.isNotEmpty() ? " \"" + s.desc + "\"" : juce::String())
           + (s.macroNames.isEmpty() ? juce::String() : " macros " + s.macroNames.joinIntoString (","));
}

// A small library: two banks, one pack, three user files and a catalogue that knows some of them.
struct SmallLibrary
{
    SmallLibrary()
    {
        // Old Bass and Kept Bass differ only in their catalogue group. Glass Bare has just its
        // tag, which gives type Keys and the tag Glass, while Glass Known takes Pluck and its tags
        // from the catalogue. Meta carries its own type, which beats the Keys tag, and a tag list
        // whose blank entry is dropped.
        main = bankOf (presetXml ("Old Bass", "presetTag=\"Bass\"") + presetXml ("Kept Bass", "presetTag=\"Bass\"")
                       + presetXml ("Glass Bare", "presetTag=\"Glass\"") + presetXml ("Glass Known", "presetTag=\"Glass\"")
                       + presetXml ("Meta", "presetTag=\"Keys\" presetType=\"FX\" presetTags=\" Dark, ,Warm \" presetDesc=\"Own words\" "
                                            "macroName1=\"Tone\" macroName3=\"Space\""));
        additions = bankOf (presetXml ("New Bass", "presetTag=\"Bass\"") + presetXml ("Learn Me", "presetTag=\"Learn\""));
        factory = tesk::buildFactorySounds (main.presets, additions.presets);

        EXPECT_EQ (tesk::ui::parsePackXml (tesk::test::packXml ("ice.pack", "Ice", "1", presetXml ("Floe", "presetTag=\"Pad\" macroName2=\"Melt\"")), *pack), "");

        const auto folder = tesk::test::makeScratchFolder ("sounds");
        // Typed has a type of its own, which beats its Bass tag. The lower-case "pad" is not
        // accepted as a type, so Lower falls back to its tag and becomes Bass. "Legacy Bass"
        // yields both the type Bass and the Legacy group. Broken never closes its elements, so its
        // Pad tag goes unused and it is listed as Lead.
        user = {
            writeText (folder.getChildFile ("Typed.teskpreset"), "<TESK presetType=\"Pad\" presetTag=\"Bass\"/>"),
            writeText (folder.getChildFile ("Lower.teskpreset"), "<TESK presetType=\"pad\" presetTag=\"Bass\"/>"),
            writeText (folder.getChildFile ("Old Mine.teskpreset"), "<TESK presetTag=\"Legacy Bass\"/>"),
            writeText (folder.getChildFile ("Broken.teskpreset"), "<TESK presetTag=\"Pad\"><X>"),
        };
        // Mixes all three line endings, blank lines, outer spaces and a repeated key. Four keys
        // come out in file order, with the duplicate kept.
        favourites = writeText (folder.getChildFile ("Favourites.txt"), " factory|Meta \r\n\r\n   \ruser|Typed\nfactory|Meta\r\ninit|Init");

        // "Not Installed" matches no sound and uses up no featured place: Floe gets 0 and Glass
        // Known gets 1 although it stands third. The entry for Typed has an empty pack, as the
        // factory sounds do, so the user file of that name stays Pad under "Your sounds". Soft and
        // Wide are absent from the top-level tags, so they appear on their sounds but not in
        // allTags.
        tesk::readCatalogue (catalogue, R"({
          "tags": ["Dark", "Bright"],
          "featured": [{ "pack": "ice.pack", "name": "Floe" }, { "pack": "", "name": "Not Installed" }, { "pack": "", "name": "Glass Known" }],
          "presets": [
            { "pack": "", "name": "Old Bass", "type": "Bass", "group": "legacy", "rank": 4 },
            { "pack": "", "name": "Kept Bass", "type": "Bass", "group": "factory", "rank": 2, "desc": "Kept" },
            { "pack": "", "name": "Glass Known", "type": "Pluck", "tags": ["Bright", "Soft"], "group": "factory", "rank": 1 },
            { "pack": "ice.pack", "name": "Floe", "type": "Keys", "tags": ["Wide"], "group": "factory", "rank": 3, "desc": "Cold" },
            { "pack": "", "name": "Typed", "type": "808", "group": "legacy" }
          ]
        })");
    }

    // The order of insertion fixes each sound's index: factory 0 to 6, the pack sound 7, user
    // files 8 to 11. The result points into this object, so the library must outlive every use of
    // it.
    tesk::ui::library::SoundSources sources() const
    {
        tesk::ui::library::SoundSources s;
        for (const auto& preset : factory)
            s.index.push_back ({ preset.presetName, {}, preset.preset, nullptr, {} });
        s.index.push_back ({ "Floe", "ice.pack", pack->presets[0].preset, pack, {} });
        for (const auto& file : user)
            s.index.push_back ({ tesk::presetNameOfFile (file), {}, nullptr, nullptr, file.getFullPathName() });
        s.catalogue = &catalogue;
        s.factorySounds = &factory;
        s.additions = &additions.presets;
        s.favourites = favourites;
        return s;
    }

    tesk::FactoryBank main, additions;
    std::vector<tesk::FactoryPreset> factory;
    // Created by the member initialiser, which runs before the constructor body, so the body can
    // parse straight into *pack.
    std::shared_ptr<tesk::ui::ExpansionPack> pack = std::make_shared<tesk::ui::ExpansionPack>();
    std::vector<juce::File> user;
    juce::File favourites;
    tesk::SoundCatalogue catalogue;
};
} // namespace

TEST (SoundList, ListsEverySoundWithItsKeyTypeTagsGroupAndPlace)
{
    SmallLibrary library;
    SoundList list;
    tesk::ui::library::buildSoundList (list, library.sources());

    juce::StringArray lines;
    for (const auto& sound : list.sounds)
        lines.add (describe (sound));

    // The init sound comes first without an index entry, hence -1, and each other sound stands one
    // place later in the list than its index. 1048576 is the rank of a sound that the catalogue
    // does not rank. Macro names close up over gaps: Meta names macros 1 and 3 and shows
    // "Tone,Space".
    EXPECT_EQ (lines.joinIntoString ("\n"),
               "init|Init kind 3 Lead [] Factory/0 rank 0 index -1 featured -1 \"Start from scratch: one saw, everything else off.\"\n"
               "factory|Old Bass kind 0 Bass [] Legacy/9 rank 4 index 0 featured -1\n"
               "factory|Kept Bass kind 0 Bass [] Factory/0 rank 2 index 1 featured -1 \"Kept\"\n"
               "factory|Glass Bare kind 0 Keys [Glass] Factory/0 rank 1048576 index 2 featured -1\n"
               "factory|Glass Known kind 0 Pluck [Bright,Soft] Factory/0 rank 1 index 3 featured 1\n"
               "factory|Meta kind 0 FX [Dark,Warm] Factory/0 rank 1048576 index 4 featured -1 \"Own words\" macros Tone,Space\n"
               "factory|New Bass kind 0 Bass [] Factory/0 rank 1048576 index 5 featured -1\n"
               "factory|Learn Me kind 0 Lead [] Factory/0 rank 1048576 index 6 featured -1\n"
               "ice.pack|Floe kind 1 Keys [Wide] Ice/1 rank 3 index 7 featured 0 \"Cold\" macros Melt\n"
               "user|Typed kind 2 Pad [] Your sounds/7 rank 1048576 index 8 featured -1\n"
               "user|Lower kind 2 Bass [] Your sounds/7 rank 1048576 index 9 featured -1\n"
               "user|Old Mine kind 2 Bass [] Legacy/9 rank 1048576 index 10 featured -1\n"
               "user|Broken kind 2 Lead [] Your sounds/7 rank 1048576 index 11 featured -1");

    EXPECT_EQ (list.sounds[8].pack, library.pack) << "a pack sound keeps its pack alive";
    EXPECT_EQ (list.sounds[8].packName, "Ice");
    EXPECT_EQ (list.sounds[9].file, library.user[0]);
    EXPECT_EQ (list.favourites.joinIntoString ("|"), "factory|Meta|user|Typed|factory|Meta|init|Init");
    EXPECT_EQ (list.allTags.joinIntoString (","), "Dark,Bright");
    // Old Bass, Kept Bass, New Bass, Lower and Old Mine.
    EXPECT_EQ (tesk::ui::library::countSounds (list, [] (const Sound& s) { return s.type == "Bass"; }), 5);
}

TEST (SoundList, FallsBackToTheFirstSixteenAdditionsAndTheSoundsOwnTags)
{
    juce::String presets;
    // Eighteen presets are two more than can be featured, and i % 3 repeats three tags so that
    // duplicates have to be merged.
    for (int i = 0; i < 18; ++i)
        presets << presetXml ("Add " + juce::String (i), "presetTags=\"T" + juce::String (i % 3) + "\"");

    SmallLibrary library;
    library.additions = bankOf (presets);
    // The factory list was built from the previous additions, so without this rebuild it would
    // still hold New Bass and Learn Me.
    library.factory = tesk::buildFactorySounds (library.main.presets, library.additions.presets);
    library.catalogue = {};
    tesk::readCatalogue (library.catalogue, "not json");

    SoundList list;
    tesk::ui::library::buildSoundList (list, library.sources());

    juce::StringArray featured;
    for (const auto& sound : list.sounds)
        if (sound.featuredOrder >= 0)
            featured.add (juce::String (sound.featuredOrder) + "=" + sound.name);
    EXPECT_EQ (featured.size(), 16);
    EXPECT_EQ (featured[0], "0=Add 0");
    EXPECT_EQ (featured[15], "15=Add 15");
    // With no catalogue tags, the list is gathered from the sounds in order of first appearance:
    // Glass from the Glass presets, Dark and Warm from Meta, then T0 to T2.
    EXPECT_EQ (list.allTags.joinIntoString (","), "Glass,Dark,Warm,T0,T1,T2");
}

TEST (SoundList, TypeOfTheCurrentPatch)
{
    SmallLibrary library;
    const auto& catalogue = library.catalogue;
    const auto* meta = library.main.presets[4].preset;

    // The catalogue's type wins over the tag here; on the next line the name is unknown, so the
    // same Glass tag decides and gives Keys.
    EXPECT_EQ (tesk::ui::library::soundTypeOf ({}, "Glass Known", nullptr, "Glass", catalogue), "Pluck");
    EXPECT_EQ (tesk::ui::library::soundTypeOf ({}, "Unknown", nullptr, "Glass", catalogue), "Keys");
    EXPECT_EQ (tesk::ui::library::soundTypeOf ({}, "Meta", meta, "Bass", catalogue), "FX");
    EXPECT_EQ (tesk::ui::library::soundTypeOf ({}, "Unknown", nullptr, "808", catalogue), "808");
    // Catalogue entries match on pack and name together. Kept Bass is entered under the empty
    // pack, so for pack "x" only the Learn tag is left, and that gives Lead.
    EXPECT_EQ (tesk::ui::library::soundTypeOf ("x", "Kept Bass", nullptr, "Learn", catalogue), "Lead") << "another pack's key";
}

TEST (SoundList, FavouritesFileIsReadLineByLine)
{
    const auto folder = tesk::test::makeScratchFolder ("favourites");
    EXPECT_TRUE (tesk::ui::library::readFavourites (folder.getChildFile ("none.txt")).isEmpty());
    const auto file = writeText (folder.getChildFile ("Favourites.txt"), "  a|b c  \n\n\r\nx|y\rx|y\r\n");
    EXPECT_EQ (tesk::ui::library::readFavourites (file).joinIntoString ("/"), "a|b c/x|y/x|y");

    EXPECT_EQ (tesk::ui::library::favouritesFile(), tesk::ensureUserPresetFolder().getChildFile ("Favourites.txt"));
}

TEST (SoundList, FavouritesAndUserPresetsAreReadFromRegularFilesOnlyAndInOnePass)
{
    const auto folder = tesk::test::makeScratchFolder ("favourites");
    const auto fifo = folder.getChildFile ("Fifo.txt");
    // Opening a FIFO for reading normally blocks until a writer opens the other end, and no writer
    // ever comes here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    juce::MemoryOutputStream many;
    for (int i = 0; i < 200000; ++i)
        many << "factory|Sound " << i << "\r\n";
    const auto big = folder.getChildFile ("Many.txt");
    ASSERT_TRUE (big.replaceWithData (many.getData(), many.getDataSize()));

    struct Case
    {
        juce::File file;
        int keys;
    };
    for (const auto& c : { Case { fifo, 0 }, Case { big, 200000 } })
    {
        const auto started = std::chrono::steady_clock::now();
        // The read runs on its own thread so that a hang can be reported instead of stalling the
        // test. Capturing c by reference holds because get() finishes before the loop moves on.
        auto read = std::async (std::launch::async, [&c] { return tesk::ui::library::readFavourites (c.file).size(); });
        ASSERT_EQ (read.wait_for (std::chrono::seconds (30)), std::future_status::ready) << c.file.getFileName() << " blocked";
        EXPECT_EQ (read.get(), c.keys);
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << c.file.getFileName();
    }

    // A FIFO named like a user preset is listed by its name and never opened for good.
    const auto pipe = tesk::ensureUserPresetFolder().getChildFile ("Pipe.teskpreset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    auto build = std::async (std::launch::async, [] {
        tesk::ui::library::SoundList list;
        tesk::ui::library::buildSoundList (list);
        // User sounds end the list, so back() is the pipe as long as no other file in the folder
        // sorts after it.
        return list.sounds.back().name;
    });
    ASSERT_EQ (build.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "the list blocked on a FIFO";
    EXPECT_EQ (build.get(), "Pipe");
    // mkfifo fails on a path that exists, so a pipe left here would break the next run in the same
    // folder.
    pipe.deleteFile();
}

TEST (SoundList, TheNorridPackJoinsWithItsCatalogueData)
{
    const auto expansions = tesk::ui::expansionFolders().front();
    // Other packs or user presets would upset the exact count below: the init sound, the factory
    // sounds and 143 from the pack.
    expansions.deleteRecursively();
    tesk::userPresetFolder().front().deleteRecursively();

    const auto report = tesk::ui::installExpansions ({ tesk::test::norridPackFile().getFullPathName() }, expansions);
    ASSERT_TRUE (report.error.isEmpty() && report.problems.isEmpty());
    tesk::ui::ExpansionRegistry::instance().rescan();

    SoundList list;
    tesk::ui::library::buildSoundList (list);
    // The list is already in memory, so the folder can go now, before an ASSERT below could return
    // early and leave the pack installed.
    expansions.deleteRecursively();

    const auto factoryCount = tesk::factorySounds().size();
    ASSERT_EQ (list.sounds.size(), 1 + factoryCount + 143);

    // Position 0 is the init sound and the factory sounds follow, so the first pack sound stands
    // at 1 + factoryCount while its index is factoryCount.
    const auto& cairn = list.sounds[1 + factoryCount];
    EXPECT_EQ (describe (cairn), "morvane.tesk.norrid|Cairn Run kind 1 Bass [Glide,Growl,Driven,Warm] Norrid/1 rank 68 index "
                                     + juce::String (factoryCount) + " featured -1 \"Gliding bass with a filter snap\" macros Cutoff,Envelope,Shape,Drive");

    int featured = 0, featuredNorrid = 0, uncatalogued = 0;
    for (const auto& sound : list.sounds)
    {
        featured += sound.featuredOrder >= 0 ? 1 : 0;
        if (sound.kind == tesk::ui::library::kindPack)
        {
            featuredNorrid += sound.featuredOrder >= 0 ? 1 : 0;
            uncatalogued += sound.rank == tesk::kUnrankedCatalogueRank ? 1 : 0;
            EXPECT_EQ (sound.packLabel, "Norrid");
        }
    }
    // Of these 52, 16 belong to the pack, which leaves 36 among the other sounds.
    EXPECT_EQ (featured, 52);
    EXPECT_EQ (featuredNorrid, 16);
    EXPECT_EQ (uncatalogued, 0);
    EXPECT_EQ (list.allTags.size(), 16);
}
