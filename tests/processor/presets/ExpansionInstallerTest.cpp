/*
 * Runs the expansion installer on real files in a scratch folder and compares its outcome as text.
 * InstallRig gives a test its own root, with inputs under `in` and installs going to `Expansions`.
 * describe() flattens the returned report into lines, so one string comparison covers packs,
 * problems and the error together. written() then lists what exists in the root outside `in`,
 * which shows a file in the wrong place as well as one that should not be there. The order of
 * installs matters, because a later call meets the files an earlier one left in the same folder.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/ExpansionRegistry.h"
#include "tests/processor/FactoryLibraryFiles.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

using tesk::test::bytesOf;
using tesk::test::packXml;
using tesk::test::presetXml;
using tesk::test::writeText;
using tesk::test::writeZip;

namespace
{
// An input folder, an expansions folder and a working folder inside one root, so that anything
// written outside the expansions folder shows up in the root.
struct InstallRig
{
    // The fields are initialised before this body runs, so previousWorkingFolder already holds the
    // caller's folder when the working directory changes. The folder has to be created first,
    // since a process cannot change into one that does not exist.
    InstallRig()
    {
        working.createDirectory();
        working.setAsCurrentWorkingDirectory();
    }
    // The working directory belongs to the whole process, so it is put back here; otherwise later
    // tests would start inside this root.
    ~InstallRig() { previousWorkingFolder.setAsCurrentWorkingDirectory(); }

    // Builds the path only and creates nothing, which lets a test name an input that does not
    // exist.
    juce::File input (const juce::String& name) const { return root.getChildFile ("in").getChildFile (name); }

    // Successive calls on one rig share the same target folder, so a second install sees the
    // results of the first.
    tesk::ui::InstallReport install (const juce::StringArray& paths) const
    {
        return tesk::ui::installExpansions (paths, expansions);
    }

    // Every file the installs wrote, relative to the root; inputs left out.
    juce::StringArray written() const
    {
        juce::StringArray files;
        // Only the `in/` prefix is filtered out. Files a test places elsewhere in the root itself,
        // such as `elsewhere/Outside.xml`, are listed too and belong in the expected text.
        for (const auto& path : tesk::test::filesBelow (root))
            if (! path.startsWith ("in/"))
                files.add (path);
        return files;
    }

    // Declaration order matters: the next two paths are derived from root, so it must stay first.
    const juce::File root = tesk::test::makeScratchFolder ("install");
    const juce::File expansions = root.getChildFile ("Expansions");
    const juce::File working = root.getChildFile ("cwd");
    const juce::File previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
};

// Gives one line per pack (id, name, version, file name, preset count, state), then the problems,
// then the error, for example `a.b Pack 1.0 Pack.xml 1 written`. An exact match therefore also
// proves that no further problem or error was reported. An empty report gives an empty string.
juce::String describe (const tesk::ui::InstallReport& report)
{
    juce::StringArray lines;
    for (const auto& pack : report.packs)
        lines.add (pack.packId + " " + pack.packName + " " + pack.version + " " + pack.fileName + " "
                   + juce::String (pack.presetCount) + (pack.alreadyInstalled ? " already" : " written"));
    for (const auto& problem : report.problems)
        lines.add ("problem: " + problem);
    if (report.error.isNotEmpty())
        lines.add ("error: " + report.error);
    return lines.joinIntoString ("\n");
}

// The bytes of `lead` overwrite the first zeros and do not lengthen the block, so the size stays
// exactly as asked.
juce::MemoryBlock zeros (size_t size, const juce::String& lead = {})
{
    juce::MemoryBlock block (size, true);
    block.copyFrom (lead.toRawUTF8(), 0, lead.getNumBytesAsUTF8());
    return block;
}

// Gives the sentence for a pack that was refused; the reason in brackets is the wording the pack
// reader returns.
juce::String readable (const juce::String& name, const juce::String& reason)
{
    return name + " is not a pack this Tesk can read (" + reason + ").";
}
} // namespace

// Each input is installed on its own, so its report must be exactly one problem line. The check
// for written files comes once at the end and covers all the cases.
TEST (ExpansionInstaller, RefusesHostilePacksWithTheirSentenceAndWritesNothing)
{
    InstallRig rig;

    const auto bigZip = rig.input ("big.zip");
    bigZip.getParentDirectory().createDirectory();
    bigZip.create();
    // Growing the file with truncate puts it one byte over the limit without writing any data. The
    // assertion stops the test if that fails, because a smaller file would exercise a different
    // case.
    ASSERT_EQ (::truncate (bigZip.getFullPathName().toRawUTF8(), tesk::ui::kMaxExpansionZipBytes + 1), 0);

    const auto bigPack = rig.input ("big.xml");
    bigPack.create();
    ASSERT_EQ (::truncate (bigPack.getFullPathName().toRawUTF8(), tesk::ui::kMaxPackFileBytes + 1), 0);

    const auto overEntry = writeZip (rig.input ("over.zip"),
                                     { { "Huge.xml", zeros (tesk::ui::kMaxPackFileBytes + 1, "<TESKBANK") } });
    // The entry holds 17 << 20 = 17,825,792 bytes but its declared size becomes 100. A check of
    // the declared size alone would let it through, so the expected refusal has to come from the
    // data itself.
    const auto liar = writeZip (rig.input ("liar.zip"), { { "packs/Liar.xml", zeros (17 << 20, "<TESKBANK") } });
    tesk::test::declareEntrySizes (liar, 100);

    // 65,535 of these plus the root and one preset make 65,537 elements, one more than a pack may
    // hold.
    juce::String manyElements;
    for (int i = 0; i < 65535; ++i)
        manyElements << "<X/>";

    // For an unsupported format version the installer does not quote the reader's reason; it tells
    // the user to update instead. Versions 0, 4 and x all get this same sentence.
    const auto unsupported = [] (const char* name) { return juce::String (name) + " needs a newer Tesk. Update Tesk from your Morvane account, then add the pack again."; };
    const auto badId = juce::String ("packId is missing or invalid (use 1-64 letters, digits, '.', '-' or '_')");

    struct Case
    {
        juce::File input;
        juce::String expected;
    };
    // A problem inside a zip is reported under the entry's path, as in `packs/Liar.xml`, not under
    // the zip's name. `FACTORY` has only permitted characters, yet it is refused with the same
    // sentence as a malformed id. `&#7;` decodes to a control character, so that packName is
    // refused although it is short.
    const Case cases[] = {
        { bigZip, "big.zip is too large to be a Tesk expansion." },
        { bigPack, "big.xml is larger than a Tesk pack can be." },
        { overEntry, "Huge.xml is larger than a Tesk pack can be." },
        { liar, "packs/Liar.xml is larger than a Tesk pack can be." },
        { writeText (rig.input ("Doc.xml"), "<!DOCTYPE x [<!ENTITY e \"e\">]>" + packXml ("d.d", "D", "1")),
          readable ("Doc.xml", "DTD or entity declarations are not allowed in a pack file") },
        { writeText (rig.input ("Many.xml"), packXml ("m.m", "M", "1", presetXml ("A") + manyElements)),
          readable ("Many.xml", "the file has 5 attributes and 65537 elements; a pack file may hold at most 65,536 of each (about 500 presets). Split the pack into several files") },
        { writeText (rig.input ("Id.xml"), packXml ("../escape", "Id", "1")), readable ("Id.xml", badId) },
        { writeText (rig.input ("Factory.teskpack"), packXml ("FACTORY", "F", "1")), readable ("Factory.teskpack", badId) },
        { writeText (rig.input ("Name.teskpack"), "<TESKBANK version=\"1\" packId=\"n.n\">" + presetXml ("A") + "</TESKBANK>"),
          readable ("Name.teskpack", "packName is missing or longer than 80 characters") },
        { writeText (rig.input ("Nul.xml"), packXml ("n.n", "Bell&#7;", "1")), readable ("Nul.xml", "packName is missing or longer than 80 characters") },
        { writeText (rig.input ("V0.xml"), packXml ("v.v", "V", "1", presetXml ("A"), "0")), unsupported ("V0.xml") },
        { writeText (rig.input ("V4.xml"), packXml ("v.v", "V", "1", presetXml ("A"), "4")), unsupported ("V4.xml") },
        { writeText (rig.input ("Vx.xml"), packXml ("v.v", "V", "1", presetXml ("A"), "x")), unsupported ("Vx.xml") },
    };

    for (const auto& c : cases)
    {
        const auto report = rig.install ({ c.input.getFullPathName() });
        EXPECT_EQ (describe (report), "problem: " + c.expected) << c.input.getFileName();
    }
    EXPECT_TRUE (rig.written().isEmpty()) << rig.written().joinIntoString (", ");
}

// Covers three ways a pack could reach outside the target folder: entry names that climb, links,
// and a version that ends up in a file name.
TEST (ExpansionInstaller, ContainsHostileNamesLinksAndVersionsInsideTheExpansionsFolder)
{
    InstallRig rig;

    // The link target is a valid pack, so following either link below would add an `outside.pack`
    // line to the report.
    const auto linkTarget = writeText (rig.root.getChildFile ("elsewhere").getChildFile ("Outside.xml"),
                                       packXml ("outside.pack", "Outside", "1"));
    const auto linkedFolder = rig.root.getChildFile ("elsewhere");

    // A link entry whose bytes would read as a whole pack.
    const auto zip = writeZip (rig.input ("hostile.zip"), {
        { "Link.xml", bytesOf (packXml ("link.pack", "Link", "1")) },
        { "../../Escape.xml", bytesOf (packXml ("p.escape", "Escape", "1")) },
        { "..\\..\\Back.teskpack", bytesOf (packXml ("p.back", "Back", "1")) },
        { "deep/~Home.xml", bytesOf (packXml ("p.home", "Home", "1")) },
    });
    // Only the first entry is marked, so `Link.xml` must stay at the head of the list above. It is
    // then left out without a problem line.
    tesk::test::markFirstEntryAsLink (zip);

    const auto folder = rig.input ("folder");
    writeText (folder.getChildFile ("Real.xml"), packXml ("p.real", "Real", "1"));
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("Linked.xml"), linkTarget.getFullPathName(), true));
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("loop"), linkedFolder.getFullPathName(), true));

    // A version that would climb out of the folder once it names the second copy.
    writeText (rig.expansions.getChildFile ("Ver.xml"), packXml ("p.ver", "Ver", "0"));
    // `Ver.xml` is already taken by version 0, so the version joins the new file's name. Its
    // slashes are dropped there: `1/../../../x` becomes `1......x`, giving `Ver-1......x.xml`,
    // while the report keeps the version as written in the pack.
    const auto hostileVersion = writeText (rig.input ("Ver.xml"), packXml ("p.ver", "Ver", "1/../../../x"));

    const auto report = rig.install ({ zip.getFullPathName(), folder.getFullPathName(), hostileVersion.getFullPathName() });
    EXPECT_EQ (describe (report),
               "p.escape Escape 1 Escape.xml 1 written\n"
               "p.back Back 1 Back.xml 1 written\n"
               "p.home Home 1 Home.xml 1 written\n"
               "p.real Real 1 Real.xml 1 written\n"
               "p.ver Ver 1/../../../x Ver-1......x.xml 1 written");

    // `Ver.xml` and `Outside.xml` were put there by the test itself; the other five files come
    // from the install.
    EXPECT_EQ (rig.written().joinIntoString (", "),
               "Expansions/Back.xml, Expansions/Escape.xml, Expansions/Home.xml, Expansions/Real.xml, "
               "Expansions/Ver-1......x.xml, Expansions/Ver.xml, elsewhere/Outside.xml");

    juce::MemoryBlock written;
    rig.expansions.getChildFile ("Escape.xml").loadFileAsData (written);
    EXPECT_EQ (written, bytesOf (packXml ("p.escape", "Escape", "1"))) << "bytes are copied as found";
}

// The steps build on each other: 1.0 takes the plain name, its repeat finds it there, and 1.2 then
// needs a name with its version because the older file is kept.
TEST (ExpansionInstaller, InstallsANewerVersionBesideTheOlderAndNothingTwice)
{
    InstallRig rig;
    // Both inputs are called `Pack.teskpack` in separate folders, so the two versions compete for
    // the same installed name.
    const auto v10 = writeText (rig.input ("1.0/Pack.teskpack"), packXml ("a.b", "Pack", "1.0"));
    const auto v12 = writeText (rig.input ("1.2/Pack.teskpack"), packXml ("a.b", "Pack", "1.2", presetXml ("A") + presetXml ("B")));

    EXPECT_EQ (describe (rig.install ({ v10.getFullPathName() })), "a.b Pack 1.0 Pack.xml 1 written");
    EXPECT_EQ (describe (rig.install ({ v10.getFullPathName() })), "a.b Pack 1.0 Pack.xml 1 already");
    EXPECT_EQ (describe (rig.install ({ v12.getFullPathName() })), "a.b Pack 1.2 Pack-1.2.xml 2 written");

    // Joins each path with its modification time, so a new file and a rewritten one both change
    // the text.
    const auto times = [&rig]
    {
        juce::StringArray stamps;
        for (const auto& path : rig.written())
            stamps.add (path + "@" + juce::String (rig.root.getChildFile (path).getLastModificationTime().toMilliseconds()));
        return stamps.joinIntoString (", ");
    };
    const auto before = times();
    EXPECT_EQ (describe (rig.install ({ v12.getFullPathName() })), "a.b Pack 1.2 Pack-1.2.xml 2 already");
    // Offering 1.0 again reports the newer copy already present, hence version 1.2 and two presets
    // although the input holds one.
    EXPECT_EQ (describe (rig.install ({ v10.getFullPathName() })), "a.b Pack 1.2 Pack-1.2.xml 2 already");
    EXPECT_EQ (times(), before) << "a second install writes nothing";

    // Reads the folder back through the registry: both files are still on disk, but only the
    // highest version is listed and the other becomes a scan note.
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { rig.expansions });
    registry.rescan();
    const auto packs = registry.packs();
    ASSERT_EQ (packs.size(), 1u);
    EXPECT_EQ (packs[0]->packVersion, "1.2");
    ASSERT_EQ (registry.scanNotes().size(), 1u);
    EXPECT_EQ (registry.scanNotes()[0].message, "packId a.b version 1.0 is superseded by version 1.2 in Pack-1.2.xml");
}

TEST (ExpansionInstaller, LooksInsideZipsAndFoldersAsTheUserExpects)
{
    InstallRig rig;
    // The id doubles as the pack name, which is why these packs show the same word twice in the
    // report.
    const auto pack = [] (const char* id, const char* version) { return bytesOf (packXml (id, id, version)); };

    // The `__MACOSX` entry and the one whose name starts with a dot are passed over without a
    // problem line, though both hold valid packs.
    const auto mac = writeZip (rig.input ("mac.zip"), { { "__MACOSX/._Pack.xml", pack ("mac.meta", "1") },
                                                         { "Pack/Pack.xml", pack ("mac.pack", "1") },
                                                         { "Pack/.hidden.xml", pack ("mac.hidden", "1") } });
    const auto onlyText = writeZip (rig.input ("text.zip"), { { "readme.txt", bytesOf ("hello") } });
    const auto notZip = writeText (rig.input ("fake.zip"), "not a zip");
    // The inner zip earns a problem line, yet the pack beside it is still installed.
    const auto nested = writeZip (rig.input ("nested.zip"), { { "inner/Inner.zip", bytesOf ("PK") }, { "Beside.xml", pack ("beside", "1") } });
    // The older zip is passed first, but the report has only 1.1 under the plain `Two.xml`. The
    // highest version is thus chosen before anything is written; writing 1.0 first would have led
    // to `Two-1.1.xml`.
    const auto newer = writeZip (rig.input ("newer.zip"), { { "Two.xml", pack ("two", "1.1") } });
    const auto older = writeZip (rig.input ("older.zip"), { { "Two.xml", pack ("two", "1.0") } });
    const auto plain = writeText (rig.input ("plain.xml"), "<settings/>");
    // Unsuitable files found while searching a folder are ignored, whereas the same `plain.xml`
    // passed directly is a problem. `Three.xml` lies three folders down and is found; `Four.xml`
    // lies four down and is not.
    const auto folder = rig.input ("tree");
    writeText (folder.getChildFile ("plain.xml"), "<settings/>");
    writeText (folder.getChildFile ("notes.txt"), "x");
    writeText (folder.getChildFile ("a/b/c/Three.xml"), packXml ("three", "Three", "1"));
    writeText (folder.getChildFile ("a/b/c/d/Four.xml"), packXml ("four", "Four", "1"));
    const auto other = writeText (rig.input ("song.wav"), "RIFF");

    const auto report = rig.install ({ mac.getFullPathName(), onlyText.getFullPathName(), notZip.getFullPathName(),
                                       nested.getFullPathName(), older.getFullPathName(), newer.getFullPathName(),
                                       plain.getFullPathName(), folder.getFullPathName(), other.getFullPathName(),
                                       rig.input ("gone.zip").getFullPathName(), "relative.zip" });
    EXPECT_EQ (describe (report),
               "mac.pack mac.pack 1 Pack.xml 1 written\n"
               "beside beside 1 Beside.xml 1 written\n"
               "two two 1.1 Two.xml 1 written\n"
               "three Three 1 Three.xml 1 written\n"
               "problem: text.zip holds no Tesk expansion.\n"
               "problem: fake.zip could not be opened as a zip. Download it again from your Morvane account.\n"
               "problem: Inner.zip is a zip inside the zip; unzip it and add that instead.\n"
               "problem: plain.xml is not a Tesk expansion.\n"
               "problem: song.wav is not a Tesk expansion. Choose the .zip you downloaded from your Morvane account.\n"
               "problem: gone.zip could not be found.\n"
               "problem: relative.zip could not be found.");
}

TEST (ExpansionInstaller, NamesFilesSafelyAndStopsAt64Packs)
{
    struct Case
    {
        const char* displayName;
        const char* packId;
        const char* expected;
    };
    // A last extension other than .xml is replaced, and an existing one keeps its case. When no
    // usable character is left the pack id serves as the name, so `pack.id` gives `pack.xml`; when
    // that leaves nothing either, the result is `Pack.xml`. Only the last part of a path counts.
    const Case cases[] = {
        { "Pack.teskpack", "a", "Pack.xml" },       { "My.Pack.beta", "a", "My.Pack.xml" },
        { "Pack.XML", "a", "Pack.XML" },            { "Plain", "a", "Plain.xml" },
        { "<>|?*", "pack.id", "pack.xml" },         { "..", "...", "Pack.xml" },
        { "~root", "a", "root.xml" },               { " \t Pad.xml ", "a", "Pad.xml" },
        { "../../x.xml", "a", "x.xml" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tesk::ui::packFileNameFor (c.displayName, c.packId), c.expected) << c.displayName;

    InstallRig rig;
    juce::StringArray paths;
    // The ids all differ, so none of the inputs can be merged as versions of one pack. Numbering
    // runs from p00 to p64, which makes `p64.xml` the 65th.
    for (int i = 0; i < 65; ++i)
        paths.add (writeText (rig.input ("p" + juce::String (i).paddedLeft ('0', 2) + ".xml"),
                              packXml ("p" + juce::String (i), "P", "1")).getFullPathName());
    const auto report = rig.install (paths);
    EXPECT_EQ (report.packs.size(), 64u);
    // Reaching the limit is not reported as a problem; the pack past it is just not installed.
    EXPECT_TRUE (report.problems.isEmpty());
    EXPECT_FALSE (rig.expansions.getChildFile ("p64.xml").exists());
}

TEST (ExpansionInstaller, ReportsAFolderItCannotMakeOrWriteAndStops)
{
    InstallRig rig;
    const auto one = writeText (rig.input ("One.xml"), packXml ("one", "One", "1"));
    const auto two = writeText (rig.input ("Two.xml"), packXml ("two", "Two", "1"));

    // A plain file as the parent makes creating the folder fail even for root, so this half runs
    // before the skip below.
    const auto blocker = writeText (rig.root.getChildFile ("blocker"), "a file where a folder should be");
    const auto cannotMake = tesk::ui::installExpansions ({ one.getFullPathName() }, blocker.getChildFile ("Expansions"));
    EXPECT_TRUE (cannotMake.error.startsWith ("Tesk could not make its Expansions folder ("
                                              + blocker.getChildFile ("Expansions").getFullPathName() + "): "))
        << cannotMake.error;
    EXPECT_TRUE (cannotMake.packs.empty());

    // Root is not held back by permission bits, so the read-only folder would not make the write
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";

    rig.expansions.createDirectory();
    rig.expansions.setReadOnly (true);
    const auto report = rig.install ({ one.getFullPathName(), two.getFullPathName() });
    // Write access is restored before the checks, so the folder is usable again whatever they
    // find.
    rig.expansions.setReadOnly (false);
    // Two packs were offered but only the first is named: the first failed write ends the install,
    // and the second appears neither as a pack nor as a problem.
    EXPECT_EQ (describe (report), "error: Tesk could not write One.xml to " + rig.expansions.getFullPathName()
                                      + ". Check that the folder is not read-only and the disk is not full.");
}

// Installs a full-size generated pack. Version and preset count are literals here, so they must
// follow any change to that pack.
TEST (ExpansionInstaller, InstallsTheGeneratedNorridPack)
{
    InstallRig rig;
    const auto report = rig.install ({ tesk::test::norridPackFile().getFullPathName() });
    EXPECT_EQ (describe (report), "morvane.tesk.norrid Norrid 2.1.0 Norrid.xml 143 written");

    juce::MemoryBlock source, installed;
    tesk::test::norridPackFile().loadFileAsData (source);
    rig.expansions.getChildFile ("Norrid.xml").loadFileAsData (installed);
    EXPECT_EQ (installed, source);
}
