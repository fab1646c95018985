/*
 * Tests user presets from the file on disk to the running processor: what loading changes or
 * leaves alone, which files are refused and with what sentence, and how the folder listing and the
 * combined preset index are ordered. The UserFolders fixture gives each test empty preset and
 * expansion folders, and the helpers read and write parameters, mappings and the patch name of a
 * real TeskAudioProcessor. Most checks follow one pattern: put known values into the processor,
 * load or apply a preset, then compare what changed with what had to stay.
 */
#include <memory>

#include <gtest/gtest.h>

#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/UserPresets.h"
#include "tests/processor/presets/PackFixtures.h"

using tesk::test::packXml;
using tesk::test::presetXml;
using tesk::test::writeText;

namespace
{
// The real folders under the test's own HOME, emptied around each test.
struct UserFolders : ::testing::Test
{
    // Clearing before the test as well as after it keeps files from an aborted run out of the
    // listings and counts.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear()
    {
        tesk::userPresetFolder().front().deleteRecursively();
        tesk::ui::expansionFolders().front().deleteRecursively();
    }

    static juce::File preset (const juce::String& fileName)
    {
        return tesk::userPresetFolder().front().getChildFile (fileName);
    }
};

std::unique_ptr<TeskAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TeskAudioProcessor>();
    p->initialisePatchSlots();
    p->prepareToPlay (48000.0, 256);
    return p;
}

// The host-facing setter takes a value from 0 to 1, so the parameter's own range does the
// conversion. The id must exist, because getParameter returns null for an unknown one.
void setOwnUnits (TeskAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float ownUnits (TeskAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

morvane::midi::MidiLearn::Mapping mapping (const char* parameter, int cc)
{
    morvane::midi::MidiLearn::Mapping m;
    m.parameter = parameter;
    m.cc = cc;
    return m;
}

juce::String mappingsOf (TeskAudioProcessor& p)
{
    juce::StringArray list;
    for (const auto& m : p.midiLearn.getMappings())
        list.add (m.parameter + "@" + juce::String (m.cc));
    return list.joinIntoString (", ");
}

juce::String patchName (TeskAudioProcessor& p)
{
    return p.parameters.state.getProperty ("patchName").toString();
}

// What the Library saves: the whole state document, with attributes of its own on the root.
juce::String savedPreset (TeskAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // The state block is XML in JUCE's binary wrapping. It is unwrapped first, because a preset
    // file holds the plain XML text.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->setAttribute ("presetTag", "Pad");
    return xml->toString();
}
} // namespace

TEST_F (UserFolders, ASavedPresetLoadsBackWithItsNameAndKeepsTheLiveMappings)
{
    auto source = makeProcessor();
    setOwnUnits (*source, "flt1Cutoff", 1234.0f);
    ASSERT_TRUE (source->midiLearn.setMapping (mapping ("outGain", 20)));
    const auto withMappings = writeText (preset ("Warm Pad.old.teskpreset"), savedPreset (*source));

    // The second file is saved from the same processor after the mapping is gone, so the two files
    // cover a preset with mappings and one without.
    source->midiLearn.removeMapping ("outGain");
    const auto withoutMappings = writeText (preset ("Bare.teskpreset"), savedPreset (*source));

    auto target = makeProcessor();
    ASSERT_TRUE (target->midiLearn.setMapping (mapping ("flt1Reso", 21)));
    // The pack mark and the revision are set before loading, so the checks below can tell a value
    // that was cleared or kept from one that was never there.
    target->parameters.state.setProperty ("patchPack", "some.pack", nullptr);
    target->engine.params.reverbDspRev.store (1);

    ASSERT_TRUE (target->loadPresetFile (withMappings));
    // Only the last extension is cut off, so the dot inside "Warm Pad.old" survives.
    EXPECT_EQ (patchName (*target), "Warm Pad.old");
    EXPECT_FALSE (target->parameters.state.hasProperty ("patchPack"));
    // The value goes through the 0 to 1 range and back as a float, so it is compared with a
    // tolerance.
    EXPECT_NEAR (ownUnits (*target, "flt1Cutoff"), 1234.0f, 0.5f);
    EXPECT_EQ (mappingsOf (*target), "flt1Reso@21") << "the preset's own mappings never arrive";
    EXPECT_EQ (target->engine.params.reverbDspRev.load(), 1) << "a file without a revision keeps the live one";

    ASSERT_TRUE (target->loadPresetFile (withoutMappings));
    EXPECT_EQ (patchName (*target), "Bare");
    EXPECT_EQ (mappingsOf (*target), "flt1Reso@21") << "a preset without mappings removes none";

    // The state round trip keeps the name too.
    auto copy = makeProcessor();
    juce::MemoryBlock block;
    target->getStateInformation (block);
    copy->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (patchName (*copy), "Bare");
}

// One processor goes through all the refused files in turn. Its name, cutoff and mapping must
// still be the starting ones after each, so a change that slips through one refusal also fails the
// cases after it.
TEST_F (UserFolders, RefusesWhatIsNotAStateDocumentWithASentenceAndChangesNothing)
{
    auto p = makeProcessor();
    setOwnUnits (*p, "flt1Cutoff", 777.0f);
    // The live mappings go in after whatever the file's parameter element holds.
    ASSERT_TRUE (p->midiLearn.setMapping (mapping ("outGain", 20)));
    const auto nameBefore = patchName (*p);
    // The value 100 differs from the 777 set above, so a document that was applied in part before
    // being refused would show in the cutoff.
    const juce::String parameters = "<PARAMETERS><PARAM id=\"flt1Cutoff\" value=\"100\"/></PARAMETERS>";
    const juce::String damaged = "is damaged: text stands between its elements.";

    struct Case
    {
        juce::File file;
        juce::String sentence; // after the quoted name
    };
    // The refusals come from different stages: no regular file at the path, XML that cannot be
    // read, a readable document of the wrong kind, and a preset with stray text between its
    // elements. The undefined entity counts as such text. The writeText calls run while this array
    // is being built, so all the files exist before the loop starts.
    const Case cases[] = {
        { preset ("missing.teskpreset"), "is missing or is not a file." },
        { tesk::userPresetFolder().front(), "is missing or is not a file." },
        { writeText (preset ("Bank.teskpreset"), packXml ("a.b", "A", "1")), "is not a Tesk preset." },
        { writeText (preset ("Broken.teskpreset"), "<TESK><PARAMETERS>"), "cannot be read: not well-formed XML (unmatched tags)." },
        { writeText (preset ("Doctype.teskpreset"), "<!DOCTYPE TESK [<!ENTITY e \"x\">]><TESK>&e;</TESK>"),
          "cannot be read: DTD or entity declarations are not allowed in this document." },
        { writeText (preset ("Text.teskpreset"), "just words"), "cannot be read: not well-formed XML." },
        { writeText (preset ("Text first.teskpreset"), "<TESK>x" + parameters + "</TESK>"), damaged },
        { writeText (preset ("Stray entity.teskpreset"), "<TESK stateVersion=\"4\">&undefined;" + parameters + "</TESK>"), damaged },
        { writeText (preset ("Text last.teskpreset"), "<TESK><PARAMETERS><PARAM id=\"flt1Cutoff\" value=\"100\"/>x</PARAMETERS></TESK>"), damaged },
        { writeText (preset ("Instruction.teskpreset"), "<TESK><?x ?>x" + parameters + "</TESK>"),
          "cannot be read: processing instructions are not allowed inside the document." },
    };
    for (const auto& c : cases)
    {
        // The missing file and the folder have no text to compare, so they get an empty string and
        // skip the comparison at the end of the loop.
        const auto before = c.file.existsAsFile() ? c.file.loadFileAsString() : juce::String();
        juce::String problem;
        EXPECT_FALSE (p->loadPresetFile (c.file, problem)) << c.file.getFileName();
        EXPECT_EQ (problem, "The preset file \"" + c.file.getFileNameWithoutExtension() + "\" " + c.sentence);
        EXPECT_EQ (patchName (*p), nameBefore);
        EXPECT_NEAR (ownUnits (*p, "flt1Cutoff"), 777.0f, 0.5f);
        EXPECT_EQ (mappingsOf (*p), "outGain@20");
        if (c.file.existsAsFile())
        {
            EXPECT_EQ (c.file.loadFileAsString(), before) << c.file.getFileName();
        }
    }

    // Text after the last element is harmless and loads as before.
    const auto trailing = writeText (preset ("Trailing.teskpreset"), "<TESK>" + parameters + "x</TESK>");
    EXPECT_TRUE (p->loadPresetFile (trailing));
    EXPECT_EQ (patchName (*p), "Trailing");
}

TEST_F (UserFolders, ListsThePresetFilesOfTheFolderAlone)
{
    // The fixture has just removed the folder, so the next check proves that this call creates it.
    EXPECT_TRUE (tesk::listUserPresetFiles().empty());
    EXPECT_TRUE (tesk::userPresetFolder().front().isDirectory()) << "listing creates the folder";

    // The extension matches in any letter case, so Loud.TESKPRESET is listed, while other
    // extensions and files in subfolders are not. Pad and pad need a case-sensitive file system;
    // on another kind both writes would land in one file. The order ignores case, which puts b
    // before Loud.
    for (const auto* name : { "b.teskpreset", "Pad.teskpreset", "pad.teskpreset", "Loud.TESKPRESET", "notes.txt",
                              "sub/c.teskpreset", ".hidden.teskpreset", "Favourites.txt" })
        writeText (preset (name), "<TESK/>");

    juce::StringArray names;
    for (const auto& file : tesk::listUserPresetFiles())
        names.add (file.getFileName());
    // A name that begins with "." is a sound saved under that name, listed like the others.
    EXPECT_EQ (names.joinIntoString (", "), ".hidden.teskpreset, b.teskpreset, Loud.TESKPRESET, Pad.teskpreset, pad.teskpreset")
        << "names that differ in letter case are two files here";

    EXPECT_EQ (tesk::ensureUserPresetFolder(), tesk::userPresetFolder().front());
}

TEST_F (UserFolders, ThePresetIndexHoldsFactoryThenPackThenUserSounds)
{
    // The pack's source file lies beside the preset folder, not in it, and reaches the index only
    // by being installed.
    const auto packFile = writeText (tesk::userPresetFolder().front().getSiblingFile ("in").getChildFile ("Two.xml"),
                                     packXml ("two.pack", "Two", "1",
                                             presetXml ("First", {}, "<P id=\"flt1Cutoff\" v=\"1e999\"/><P id=\"flt1Reso\" v=\"nan\"/>")
                                                 + presetXml ("Second")));
    tesk::ui::installExpansions ({ packFile.getFullPathName() }, tesk::ui::expansionFolders().front());
    tesk::ui::ExpansionRegistry::instance().rescan(); // as the installer's caller does
    writeText (preset ("Mine.v2.teskpreset"), "<TESK/>");

    const auto index = tesk::collectAllPresets();
    const auto& factory = tesk::factorySounds();
    // The three extra entries are First and Second from the pack and the one user file.
    ASSERT_EQ (index.size(), factory.size() + 3);

    EXPECT_EQ (index.front().name, factory.front().presetName);
    EXPECT_EQ (index.front().preset, factory.front().preset);
    EXPECT_TRUE (index.front().packId.isEmpty() && index.front().file.isEmpty() && index.front().pack == nullptr);

    const auto& first = index[factory.size()];
    EXPECT_EQ (first.name, "First");
    EXPECT_EQ (first.packId, "two.pack");
    ASSERT_NE (first.pack, nullptr);
    // The entry points at the very element the pack holds, not at a copy, and carries the pack
    // along with it.
    EXPECT_EQ (first.preset, first.pack->presets[0].preset);
    EXPECT_EQ (index[factory.size() + 1].name, "Second");

    const auto& mine = index.back();
    EXPECT_EQ (mine.name, "Mine.v2");
    EXPECT_EQ (mine.file, preset ("Mine.v2.teskpreset").getFullPathName());
    // A user entry holds only a path; its document is not parsed for the index.
    EXPECT_EQ (mine.preset, nullptr);

    // A pack preset applies through the patch path and names its pack; values that are not finite
    // numbers leave their parameters at the default.
    auto p = makeProcessor();
    // Moves the cutoff away from its default first, so finding the default afterwards shows that
    // applying the preset reset it. "1e999" is too large for a double and becomes infinite, which
    // counts as not finite just as "nan" does.
    setOwnUnits (*p, "flt1Cutoff", 321.0f);
    tesk::applyPresetTree (*p, *first.preset, first.packId);
    EXPECT_EQ (patchName (*p), "First");
    EXPECT_EQ (p->parameters.state.getProperty ("patchPack").toString(), "two.pack");
    for (const auto* id : { "flt1Cutoff", "flt1Reso" })
    {
        auto* parameter = p->parameters.getParameter (id);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
}
