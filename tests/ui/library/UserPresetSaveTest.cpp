/*
 * Saves user presets through saveUserPreset with a real processor and real files, and checks the
 * message, the file and the processor state left behind. A save writes a work file first, calls an
 * optional callback, and then publishes the file under its final name; tests use that callback to
 * interfere between the two steps. The last steps of a successful save show in the processor's
 * patchName and patchPack properties, from which the sound list finds the current sound. The tests
 * share one preset folder on disk, so they must not run at the same time.
 */
#include <memory>

#include <gtest/gtest.h>

#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/UserPresets.h"
#include "processor/presets/SoundList.h"
#include "ui/library/SoundFilter.h"
#include "ui/library/UserPresetSave.h"

using tesk::ui::library::saveUserPreset;

namespace
{
// The texts are compared whole, so a change of wording in saveUserPreset has to be made here too.
// kSaved also serves as the mark of success in the case table.
const juce::String kTaken { "A user patch already has this name. Choose another name." };
const juce::String kBadName { "Use a name of up to 80 characters without file-path characters." };
const juce::String kSaved { "Saved under Your sounds." };

// Gives a test an empty preset folder and a new processor. The folder that userPresetFolder()
// names first is deleted with its contents before and after a test, so it must be one that holds
// nothing worth keeping.
struct SaveFixture : ::testing::Test
{
    void SetUp() override
    {
        folder().deleteRecursively();
        processor = std::make_unique<TeskAudioProcessor>();
        processor->initialisePatchSlots();
    }
    void TearDown() override { folder().deleteRecursively(); }

    static juce::File folder() { return tesk::userPresetFolder().front(); }

    // Lists hidden files as well, so that a leftover work file cannot go unnoticed. Where a
    // leading dot means hidden, the first pass skips such names and the second adds them. Sorting
    // makes the result independent of the order in which the disk returns them.
    static juce::StringArray filesInFolder()
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.add (f.getFileName());
        for (const auto& f : folder().findChildFiles (juce::File::findFiles, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<TeskAudioProcessor> processor;
};
} // namespace

TEST_F (SaveFixture, NameRulesGiveTheirMessagesInOrder)
{
    struct Case
    {
        juce::String name;
        int type;
        juce::String message;
    };
    // The cases run in order against one folder: "Spaced" is taken only because "  Spaced  " was
    // saved under its trimmed name just before. Its different type makes no difference, since the
    // name alone decides. 80 characters pass and 81 fail.
    const std::vector<Case> cases {
        { "", 0, "Enter a patch name." },
        { "   \t ", 0, "Enter a patch name." },
        { juce::String::repeatedString ("a", 80), 0, kSaved },
        { juce::String::repeatedString ("b", 81), 0, kBadName },
        { ".", 0, kBadName },
        { "..", 0, kBadName },
        { ".hidden sound", 0, kSaved },
        { "Warm (take 2) - rev! & more", 0, kSaved },
        { "a:b", 0, kBadName }, { "a/b", 0, kBadName }, { "a\\b", 0, kBadName }, { "a?b", 0, kBadName },
        { "a*b", 0, kBadName }, { "a\"b", 0, kBadName }, { "a#b", 0, kBadName }, { "a@b", 0, kBadName },
        { "a,b", 0, kBadName }, { "a;b", 0, kBadName }, { "a<b", 0, kBadName }, { "a>b", 0, kBadName },
        { "a^b", 0, kBadName }, { "a|b", 0, kBadName },
        { "  Spaced  ", 3, kSaved },
        { "Spaced", 0, kTaken },
    };
    for (const auto& c : cases)
    {
        const auto result = saveUserPreset (*processor, c.name, c.type);
        EXPECT_EQ (result.message, c.message) << "[" << c.name << "]";
        // The flag has to agree with the message: whatever is not the saved text counts as a
        // failure.
        EXPECT_EQ (result.failed, c.message != kSaved) << "[" << c.name << "]";
    }
    EXPECT_TRUE (folder().getChildFile ("Spaced.teskpreset").existsAsFile());
    EXPECT_EQ (processor->parameters.state.getProperty ("patchName").toString(), "Spaced");
}

TEST_F (SaveFixture, SavedFileCarriesNameTagAndTypeAndNoPack)
{
    // Loads a preset as part of a pack first, so the state has a patchPack that the save must
    // remove. Without it the later checks for a missing pack would prove nothing.
    auto preset = juce::parseXML ("<TESKPRESET presetName=\"Ice\"/>");
    tesk::applyPresetTree (*processor, *preset, "norrid");
    ASSERT_EQ (processor->parameters.state.getProperty ("patchPack").toString(), "norrid");

    // Type 3 counts from zero through Bass, 808, Lead, Pad, hence the "Pad" tag and type below.
    // The blanks around the name are dropped from both the file name and the stored name.
    const auto result = saveUserPreset (*processor, "  My Pad ", 3);
    ASSERT_FALSE (result.failed) << result.message;
    EXPECT_EQ (result.file, folder().getChildFile ("My Pad.teskpreset"));

    const auto text = result.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("TESK"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Pad");
    EXPECT_EQ (xml->getStringAttribute ("presetTag"), "Pad");
    EXPECT_EQ (xml->getStringAttribute ("presetType"), "Pad");
    const auto* params = xml->getChildByName ("PARAMETERS");
    ASSERT_NE (params, nullptr);
    // The pack must be gone from the file and, as checked below, from the live state. Otherwise
    // the saved sound would still be looked up as a pack sound.
    EXPECT_FALSE (params->hasAttribute ("patchPack"));

    EXPECT_EQ (processor->parameters.state.getProperty ("patchName").toString(), "My Pad");
    EXPECT_FALSE (processor->parameters.state.hasProperty ("patchPack"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("My Pad.teskpreset"));
}

TEST_F (SaveFixture, ExistingOrRacingFileIsNeverReplacedAndNoWorkFileStays)
{
    // SetUp removed the folder, and the file of another writer needs it before the first save has
    // had a chance to create it.
    ASSERT_TRUE (tesk::ensureUserPresetFolder().isDirectory());
    const auto taken = folder().getChildFile ("Taken.teskpreset");
    ASSERT_TRUE (taken.replaceWithText ("theirs"));
    EXPECT_EQ (saveUserPreset (*processor, "Taken", 0).message, kTaken);
    EXPECT_EQ (taken.loadFileAsString(), "theirs");

    const auto racing = folder().getChildFile ("Racing.teskpreset");
    juce::StringArray seenMidWrite, listedMidWrite;
    // The callback runs once the work file is written and before the final name exists. It records
    // the folder first and only then creates the competing file, so the name is free when the save
    // begins and taken when it publishes.
    const auto result = saveUserPreset (*processor, "Racing", 0, [&] {
        seenMidWrite = filesInFolder();
        for (const auto& f : tesk::listUserPresetFiles())
            listedMidWrite.add (f.getFileName());
        racing.replaceWithText ("second writer");
    });
    EXPECT_EQ (result.message, kTaken);
    EXPECT_TRUE (result.failed);
    EXPECT_EQ (racing.loadFileAsString(), "second writer");
    // A failed save must not rename the current patch to a name whose file belongs to someone
    // else.
    EXPECT_NE (processor->parameters.state.getProperty ("patchName").toString(), "Racing");

    // Mid-write the only new file is the work file, which no preset listing takes for a sound.
    ASSERT_EQ (seenMidWrite.size(), 2) << seenMidWrite.joinIntoString (",");
    EXPECT_FALSE (seenMidWrite.joinIntoString (",").contains ("Racing.teskpreset"));
    EXPECT_EQ (listedMidWrite, juce::StringArray ("Taken.teskpreset"));

    EXPECT_EQ (filesInFolder(), juce::StringArray ("Racing.teskpreset", "Taken.teskpreset"));
}

TEST_F (SaveFixture, FolderThatCannotExistIsReported)
{
    // The parent has to exist for the plain file to be written. That file then occupies the
    // folder's path, so no directory can be made there.
    folder().getParentDirectory().createDirectory();
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    const auto result = saveUserPreset (*processor, "Any", 0);
    EXPECT_EQ (result.message, "The user preset folder is not writable.");
    EXPECT_TRUE (result.failed);
    folder().deleteFile();
}

TEST_F (SaveFixture, LinkThatFailsWithoutATakenNameSaysSoAndLeavesNothing)
{
    // Deleting the work file makes publishing fail while the final name is still free. The message
    // must then differ from the one for a taken name, as choosing another name would not help.
    const auto result = saveUserPreset (*processor, "Vanishing", 0, [&] {
        for (const auto& f : folder().findChildFiles (juce::File::findFiles, false, "*.partial"))
            f.deleteFile();
    });
    EXPECT_EQ (result.message, "Could not publish the user patch. Check the preset folder supports saving new files.");
    EXPECT_TRUE (result.failed);
    EXPECT_TRUE (filesInFolder().isEmpty()) << filesInFolder().joinIntoString (",");
}

TEST_F (SaveFixture, SavedSoundIsTheCurrentSoundOfTheRebuiltListUnderYourSounds)
{
    // Type 5 is Pluck, counting from zero.
    ASSERT_FALSE (saveUserPreset (*processor, "Night Drive", 5).failed);
    tesk::ui::library::SoundList list;
    tesk::ui::library::buildSoundList (list);

    tesk::ui::library::SoundFilter filter (list);
    filter.shelf = tesk::ui::library::SoundFilter::allSounds;
    filter.packFilter = "Your sounds";
    // Looks the sound up by what the save left in the state. patchPack has been removed and reads
    // as empty text, which is how a sound outside a pack is found.
    const auto* current = filter.currentSound (processor->parameters.state.getProperty ("patchName").toString(),
                                               processor->parameters.state.getProperty ("patchPack").toString());
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->kind, tesk::ui::library::kindUser);
    EXPECT_EQ (current->type, "Pluck");
    const auto rows = filter.buildRows();
    // SetUp emptied the folder, so the new preset is the one sound under this pack.
    ASSERT_EQ (rows.size(), 1u);
    // Comparing addresses works because the filter hands out pointers into this list and not
    // copies. The list must therefore outlive the filter and keep its size while current is in
    // use.
    EXPECT_EQ (&list.sounds[(size_t) rows[0]], current);

    // Over the whole built list every sound is on All sounds, and the seven type counts add up to
    // every sound of the seven types.
    filter.packFilter.clear();
    int typed = 0;
    for (const auto& item : filter.shelfItems())
        if (item.kind == tesk::ui::library::ShelfItem::typeItem)
            typed += filter.countFor (item);
    // typeOrder is negative for a type outside the seven. Such sounds appear in no type count but
    // still belong to All sounds, as the next check shows.
    EXPECT_EQ (typed, tesk::ui::library::countSounds (list, [] (const auto& s) { return tesk::ui::library::typeOrder (s) >= 0; }));
    EXPECT_EQ (filter.buildRows().size(), list.sounds.size());
    EXPECT_EQ (filter.countFor ({ tesk::ui::library::ShelfItem::shelfItem, "2", {} }), (int) list.sounds.size());
}

TEST_F (SaveFixture, NamesTheFileSystemCannotHoldWholeAreCutAndLeadingTildesAndDotsAreKept)
{
    const auto cjk = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 80);     // 240 bytes
    const auto emoji = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 80); // 320 bytes
    // An emoji takes 4 bytes and the extension 11. 61 of them make 244 + 11 = 255 bytes, which
    // just fits, while 62 would make 259. The 80 character limit alone does not catch this,
    // because it counts characters and not bytes.
    const auto emoji61 = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 61);

    struct Case
    {
        juce::String typed;
        juce::String saved; // the sound's name, which is its file's name
    };
    const Case cases[] = {
        { cjk, cjk },          // 251 bytes with the extension: whole
        { emoji, emoji61 },    // cut after the 61st emoji, never inside one
        { "~Pad", "~Pad" },    // not a home folder
        { ".Pad", ".Pad" },    // listed like any other sound
        { "~", "~" },
    };
    for (const auto& c : cases)
    {
        const auto result = saveUserPreset (*processor, c.typed, 0);
        EXPECT_EQ (result.message, kSaved) << c.typed;
        // A path that starts with a tilde can be read as one in the home folder, so the parent
        // shows that the name was taken literally.
        EXPECT_EQ (result.file.getParentDirectory(), folder()) << c.typed;
        EXPECT_EQ (result.file.getFileName(), c.saved + ".teskpreset") << c.typed;
        EXPECT_TRUE (result.file.existsAsFile()) << c.typed;
        EXPECT_LE (result.file.getFileName().getNumBytesAsUTF8(), 255u);
        // The state has to hold the cut name, since the current sound is looked up by the name of
        // its file.
        EXPECT_EQ (processor->parameters.state.getProperty ("patchName").toString(), c.saved);

        const auto listed = tesk::listUserPresetFiles();
        EXPECT_TRUE (std::any_of (listed.begin(), listed.end(), [&] (const juce::File& f) { return tesk::presetNameOfFile (f) == c.saved; }))
            << c.typed << " is not listed";
        // The same long name is cut the same way again, so the check for a taken name has to use
        // the cut form.
        EXPECT_EQ (saveUserPreset (*processor, c.typed, 0).message, kTaken) << c.typed;
    }
    // Looks in the real home folder, so a file of this name already there fails the test.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Pad.teskpreset").exists());
    // One file per case: the refused second saves added nothing, and the name with a leading dot
    // is counted thanks to the hidden pass.
    EXPECT_EQ (filesInFolder().size(), static_cast<int> (std::size (cases))) << "a work file was left";
}
