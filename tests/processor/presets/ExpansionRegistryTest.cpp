/*
 * Runs the expansion registry over scratch folders of small packs written on the spot and checks
 * what a scan keeps, notes and logs. A typical test writes files, calls rescan, then compares
 * packs(), scanNotes() or allPresets(), often joined into one text so that a failure shows the
 * whole outcome. The logger that a scan writes to doubles as a hook: its callback runs in the
 * middle of a scan, which lets two tests check that other threads can still read the previous
 * result meanwhile.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/UserPresets.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

using tesk::test::packXml;
using tesk::test::presetXml;
using tesk::test::writeText;

namespace
{
// Collects the registry's log lines, and can act while a scan is writing one.
struct CapturingLogger : juce::Logger
{
    // The current logger is one global pointer that JUCE does not own, so the object installs
    // itself for its own lifetime and the destructor clears the pointer before it dangles.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    // onLine runs on the thread that logged and before the log call returns, so a callback that
    // blocks holds the scan at that very line.
    void logMessage (const juce::String& message) override
    {
        lines.add (message);
        if (onLine)
            onLine();
    }

    juce::StringArray lines;
    std::function<void()> onLine;
};

// One entry per pack, such as "a.b 1.2 b.xml", in the order packs() gives them, so comparing the
// text checks the sorting too.
juce::String listed (const tesk::ui::ExpansionRegistry& registry)
{
    juce::StringArray names;
    for (const auto& pack : registry.packs())
        names.add (pack->packId + " " + pack->packVersion + " " + pack->sourceFile.getFileName());
    return names.joinIntoString (", ");
}

// Paths are made relative because the scratch folder's own path cannot be written into an expected
// text.
juce::String notesOf (const tesk::ui::ExpansionRegistry& registry, const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& note : registry.scanNotes())
        lines.add (juce::File (note.file).getRelativePathFrom (folder) + (note.superseded ? " [superseded] " : " ") + note.message);
    return lines.joinIntoString ("\n");
}
} // namespace

TEST (ExpansionRegistry, KeepsTheNewestOfEachPackIdInNameOrderAndNotesTheRest)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    // One empty name and one of 81 characters are dropped and "Good" stays, which gives the
    // "skipped 2" in the log.
    const auto twoOfThreeBad = presetXml ("") + presetXml ("Good") + presetXml (juce::String::repeatedString ("n", 81));

    // a.b and A.B count as different ids. Within a.b, 1.2 beats 1.0; within A.B both versions are
    // 1.0, so the first file, c.xml, stays. The extension of f.XML matches despite its capitals,
    // while the dot file, the .txt file and the subfolder leave no trace in packs, notes or log.
    writeText (folder.getChildFile ("a.xml"), packXml ("a.b", "Pack 10", "1.0"));
    writeText (folder.getChildFile ("b.xml"), packXml ("a.b", "Pack 10", "1.2"));
    writeText (folder.getChildFile ("c.xml"), packXml ("A.B", "pack 9", "1.0", twoOfThreeBad));
    writeText (folder.getChildFile ("d.xml"), packXml ("A.B", "pack 9", "1.0", twoOfThreeBad)); // the same again
    writeText (folder.getChildFile ("e.xml"), packXml ("e.e", "Empty", "1", presetXml ("") + presetXml ("") + presetXml ("")));
    writeText (folder.getChildFile ("f.XML"), packXml ("f.f", "Alpha", "3"));
    writeText (folder.getChildFile (".hidden.xml"), packXml ("h.h", "Hidden", "1"));
    writeText (folder.getChildFile ("notes.txt"), packXml ("t.t", "Text", "1"));
    writeText (folder.getChildFile ("sub").getChildFile ("deeper.xml"), packXml ("s.s", "Sub", "1"));

    CapturingLogger logger;
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    registry.rescan();

    // The order ignores case and compares digits as numbers: Alpha, pack 9, Pack 10. Plain text
    // order would put 10 before 9.
    EXPECT_EQ (listed (registry), "f.f 3 f.XML, A.B 1.0 c.xml, a.b 1.2 b.xml");
    // The unusable file comes first, then the superseded ones, which appear in the notes but not
    // in the log.
    EXPECT_EQ (notesOf (registry, folder),
               "e.xml the pack holds no usable TESKPRESET\n"
               "a.xml [superseded] packId a.b version 1.0 is superseded by version 1.2 in b.xml\n"
               "d.xml [superseded] packId A.B version 1.0 is a second copy of the one in c.xml");
    EXPECT_EQ (logger.lines.joinIntoString ("\n"),
               "Tesk expansions: c.xml: skipped 2 unnamed, over-long, duplicate or over-cap presets\n"
               "Tesk expansions: d.xml: skipped 2 unnamed, over-long, duplicate or over-cap presets\n"
               "Tesk expansions: skipped " + folder.getChildFile ("e.xml").getFullPathName() + ": the pack holds no usable TESKPRESET");

    // Presets follow pack order: f.f gives index 0, A.B index 1 and a.b index 2.
    const auto presets = registry.allPresets();
    ASSERT_EQ (presets.size(), 3u);
    EXPECT_EQ (presets[1].presetName, "Good");
    EXPECT_EQ (presets[1].pack->packId, "A.B");
    EXPECT_EQ (presets[1].preset, presets[1].pack->presets[0].preset);
}

TEST (ExpansionRegistry, ReadsAtMost256FilesAndSaysSoOnce)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    // Padding to three digits makes name order equal number order, so p000 to p255 are read and
    // p256.xml, the first one left out, carries the single note for all 44.
    for (int i = 0; i < 300; ++i)
        writeText (folder.getChildFile ("p" + juce::String (i).paddedLeft ('0', 3) + ".xml"),
                   packXml ("p" + juce::String (i), "P" + juce::String (i), "1"));

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    registry.rescan();

    EXPECT_EQ (registry.packs().size(), 256u);
    EXPECT_EQ (notesOf (registry, folder), "p256.xml more than 256 files in the expansions folders; the rest were not read");
}

TEST (ExpansionRegistry, ReadsOnlyTheFilesThatChangedSinceTheLastScan)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    const auto first = writeText (folder.getChildFile ("one.xml"), packXml ("one", "One", "1"));
    writeText (folder.getChildFile ("two.xml"), packXml ("two", "Two", "1"));
    writeText (folder.getChildFile ("three.xml"), packXml ("three", "Three", "1"));

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    registry.rescan();
    // Comparing these entries later compares pack objects, not their contents, which is how a pack
    // that was kept is told from one that was read again.
    const auto before = registry.packs();
    ASSERT_EQ (before.size(), 3u);

    // Unchanged: the very same packs, nothing read.
    registry.rescan();
    EXPECT_EQ (registry.packs(), before);

    // A new time on one file reads that file again and keeps the others' packs.
    first.setLastModificationTime (first.getLastModificationTime() + juce::RelativeTime::seconds (5));
    // The time differs but the text does not, and a step of five seconds shows even where file
    // times are kept in whole seconds.
    registry.rescan();
    const auto after = registry.packs();
    ASSERT_EQ (after.size(), 3u);
    EXPECT_NE (after[0], before[0]); // One
    EXPECT_EQ (after[1], before[1]); // Three
    EXPECT_EQ (after[2], before[2]); // Two

    // A removed file's pack leaves the list but lives on for whoever still holds it.
    const auto held = registry.allPresets();
    ASSERT_TRUE (folder.getChildFile ("two.xml").deleteFile());
    registry.rescan();
    EXPECT_EQ (listed (registry), "one 1 one.xml, three 1 three.xml");
    // The packs were ordered One, Three, Two with one preset apiece, so index 2 is the sound of
    // the deleted file.
    EXPECT_EQ (held[2].preset->getStringAttribute ("presetName"), "A");
}

TEST (ExpansionRegistry, ReadersDoNotWaitForAScanInProgress)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    writeText (folder.getChildFile ("good.xml"), packXml ("good", "Good", "1"));

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    // This scan finds one pack, the result a reader should still see while the next scan runs.
    registry.rescan();

    writeText (folder.getChildFile ("refused.xml"), "<!DOCTYPE x><TESKBANK/>"); // logged while it is read

    CapturingLogger logger;
    std::future<size_t> reader; // outlives the scan, so a reader that waited cannot hold it up for good
    bool readerFinished = false;
    // Called inside rescan when refused.xml is logged. The reader gets a thread of its own; if
    // packs() waited for the scan, the five seconds would run out, since the scan cannot go on
    // until this callback returns.
    logger.onLine = [&]
    {
        reader = std::async (std::launch::async, [&registry] { return registry.packs().size(); });
        readerFinished = reader.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    };
    registry.rescan();
    // get needs the future that the callback assigned, so it depends on the scan having logged a
    // line.
    const auto packsSeen = reader.get();

    EXPECT_TRUE (readerFinished) << "a reader waited for the scan";
    EXPECT_EQ (packsSeen, 1u) << "the reader sees the previous scan whole";
    EXPECT_EQ (registry.scanNotes().size(), 1u);
}

TEST (ExpansionRegistry, ThePresetIndexNeverScansOnItsOwnThreadNorWaitsForAScan)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    writeText (folder.getChildFile ("good.xml"), packXml ("good", "Good", "1"));
    writeText (folder.getChildFile ("refused.xml"), "<!DOCTYPE x><TESKBANK/>"); // logged while it is read

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    CapturingLogger logger;
    // Guards readOn, which is filled on the scanning thread and read on this one.
    std::mutex seen;
    std::vector<juce::Thread::ThreadID> readOn;
    logger.onLine = [&] {
        const std::lock_guard<std::mutex> guard (seen);
        readOn.push_back (juce::Thread::getCurrentThreadId());
    };

    // Stepping through presets asks for a scan; the files are read elsewhere.
    tesk::collectAllPresets (registry);
    // Polls for up to ten seconds, 1000 times 10 ms, because the scan finishes at a time of its
    // own. good.xml ends the wait, and refused.xml supplies the log line that records the reading
    // thread.
    for (int i = 0; i < 1000 && registry.packs().empty(); ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (registry.packs().size(), 1u);
    {
        const std::lock_guard<std::mutex> guard (seen);
        ASSERT_FALSE (readOn.empty());
        for (const auto thread : readOn)
            EXPECT_NE (thread, juce::Thread::getCurrentThreadId()) << "a pack was read on the caller's thread";
    }

    // While a scan reads a file, the index is built without waiting for it.
    writeText (folder.getChildFile ("refused2.xml"), "<!DOCTYPE y><TESKBANK/>");
    // reading tells this thread that the scan is inside a file; indexBuilt lets the scan go on. A
    // promise can be fulfilled once, so this relies on a single log line in the scan, the one for
    // refused2.xml.
    std::promise<void> indexBuilt, reading;
    auto released = indexBuilt.get_future().share();
    logger.onLine = [released, &reading] {
        reading.set_value();
        // If the ASSERT below returns early, indexBuilt is never fulfilled, yet the future from
        // std::async still waits for the scan in its destructor. The limit lets that wait end.
        released.wait_for (std::chrono::seconds (10));
    };
    auto scan = std::async (std::launch::async, [&registry] { return registry.rescan(); });
    ASSERT_EQ (reading.get_future().wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto started = std::chrono::steady_clock::now();
    const auto index = tesk::collectAllPresets (registry);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Released before scan.wait(); the other way round the scan would sit out its ten seconds.
    indexBuilt.set_value();
    scan.wait();
    EXPECT_LT (waited, std::chrono::seconds (2)) << "the index waited for the scan";
    // The index is built from the earlier scan's result, so good is listed once although the new
    // scan had not finished.
    EXPECT_EQ (std::count_if (index.begin(), index.end(), [] (const tesk::PresetRef& r) { return r.packId == "good"; }), 1);
}

TEST (ExpansionRegistry, FoldersAndSignature)
{
    const auto folders = tesk::ui::expansionFolders();
    ASSERT_EQ (folders.size(), 1u);
    EXPECT_EQ (folders[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile (".config/Morvane Audio/Tesk/Expansions"));

    const auto folder = tesk::test::makeScratchFolder ("expansions");
    const auto pack = writeText (folder.getChildFile ("x.xml"), "12345");
    writeText (folder.getChildFile (".y.xml"), "hidden");
    // 1000000 ms is 1000 whole seconds, so the time survives a file system that drops fractions.
    // The expected text is folder, bar, name, size in bytes and time: x.xml has 5 bytes, and the
    // dot file is left out.
    pack.setLastModificationTime (juce::Time (1000000));
    EXPECT_EQ (tesk::ui::folderSignature ({ folder }), folder.getFullPathName() + "|x.xml:5:1000000;");

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder.getChildFile ("a/b") });
    // Neither a nor a/b exists yet, so the parent has to be created as well.
    registry.ensureFolder();
    EXPECT_TRUE (folder.getChildFile ("a/b").isDirectory());
}
