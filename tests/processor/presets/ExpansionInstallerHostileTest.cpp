/*
 * Gives the expansion installer input that could block it, swell in memory, fill the disk or clash
 * over file names, then checks both the report and the files left in the folder. The awkward input
 * is made by hand: FIFOs, symbolic links, a zip whose entries share one stream, and a process-wide
 * cap on file size. Calls that might never return run on another thread under a time limit. A
 * report is flattened to text by summary(), so one comparison covers its packs, problems and
 * error. The system calls used need a POSIX platform.
 */
#include <chrono>
#include <csignal>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/ExpansionRegistry.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/HeapSampler.h"
#include "tests/support/ScratchFolder.h"

using tesk::test::bytesOf;
using tesk::test::filesBelow;
using tesk::test::packXml;
using tesk::test::presetXml;
using tesk::test::writeText;
using tesk::test::writeZip;

namespace
{
// Twice the 10 seconds the first test allows a finished install, so a slow install and a stuck one
// fail with different messages.
constexpr auto kBlockedAfter = std::chrono::seconds (20);

// Opening a FIFO for reading normally waits until someone opens it for writing, and here nobody
// does. mkfifo does not create missing folders, so the parent is made first.
void makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
}

// Runs the install on a thread of its own, so that one that blocks fails the test instead of
// hanging it (the stuck thread is left behind).
std::optional<tesk::ui::InstallReport> installWithin (const juce::StringArray& paths, const juce::File& folder)
{
    // The thread shares ownership of the job, and the paths and folder are captured by value,
    // because a stuck install outlives this call and must not refer to its locals.
    auto job = std::make_shared<std::packaged_task<tesk::ui::InstallReport()>> (
        [paths, folder] { return tesk::ui::installExpansions (paths, folder); });
    auto result = job->get_future();
    // Detached, as joining a blocked thread would hang the test. The future of a packaged_task
    // does not wait when it is destroyed, so giving up returns at once.
    std::thread ([job] { (*job)(); }).detach();
    if (result.wait_for (kBlockedAfter) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// Written packs come first, then problems, then the error, one to a line; the expected texts in
// the tests depend on that order.
juce::String summary (const tesk::ui::InstallReport& report)
{
    juce::StringArray lines;
    for (const auto& pack : report.packs)
        lines.add (pack.fileName + (pack.alreadyInstalled ? " already" : " written"));
    for (const auto& problem : report.problems)
        lines.add ("problem: " + problem);
    if (report.error.isNotEmpty())
        lines.add ("error: " + report.error);
    return lines.joinIntoString ("\n");
}

// A zip whose central directory lists copies times the one entry of a zip made by JUCE: every
// copy points at the same compressed stream.
juce::File overlappingZip (const juce::File& file, const juce::String& packText, int copies)
{
    // The name is eight bytes long, the same as the names patched in below, so the length stored
    // in the entry stays right. That holds for up to 1000 copies, p000 to p999.
    writeZip (file, { { "p000.xml", bytesOf (packText) } });
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    // A zip without a comment ends in a 22-byte record whose bytes 16 to 19 give the offset of the
    // central directory. Between that offset and the record lies the single entry to be copied.
    const auto directory = juce::ByteOrder::littleEndianInt (bytes + size - 22 + 16);
    const juce::MemoryBlock entry (bytes + directory, size - 22 - directory);

    juce::MemoryOutputStream out;
    out.write (bytes, directory);
    for (int i = 0; i < copies; ++i)
    {
        juce::MemoryBlock copy (entry);
        const auto name = "p" + juce::String (i).paddedLeft ('0', 3) + ".xml";
        // The fixed part of a central directory entry is 46 bytes and the name follows it. Only
        // the name changes, so each copy keeps the offset of the same local header.
        copy.copyFrom (name.toRawUTF8(), 46, 8);
        out << copy;
    }
    juce::MemoryBlock end (bytes + size - 22, 22);
    auto* e = static_cast<char*> (end.getData());
    // The end record holds the number of entries twice, at 8 and at 10, and the directory's size
    // at 12. The directory's offset at 16 stays valid because the bytes before it were written
    // unchanged.
    const auto entries = static_cast<juce::uint16> (copies);
    std::memcpy (e + 8, &entries, 2);
    std::memcpy (e + 10, &entries, 2);
    const auto directorySize = static_cast<juce::uint32> (entry.getSize() * static_cast<size_t> (copies));
    std::memcpy (e + 12, &directorySize, 4);
    out << end;
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// Caps the size of files this process writes, failing writes past it as a full disk would.
struct FileSizeCap
{
    // By default SIGXFSZ ends the process, so it is ignored before the limit drops; a write past
    // the cap then fails with an error. Only the soft limit is lowered: with the hard limit
    // untouched, the destructor may raise it again without privileges.
    explicit FileSizeCap (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previous = std::signal (SIGXFSZ, SIG_IGN);
        const rlimit capped { bytes, before.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &capped);
    }
    // Lifts the limit before the signal's old handling returns, so no write can meet the cap with
    // the default action in force.
    ~FileSizeCap()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previous);
    }
    rlimit before {};
    void (*previous) (int) = nullptr;
};

// File systems limit a name in bytes, not characters: 80 emoji of four bytes each are 320 bytes.
int utf8Bytes (const juce::String& text)
{
    return static_cast<int> (text.getNumBytesAsUTF8());
}
} // namespace

TEST (ExpansionInstallerHostile, NeverWaitsOnAFifoAndRefusesOverlappingZipsBeforeInflating)
{
    const auto root = tesk::test::makeScratchFolder ("hostile");
    const auto expansions = root.getChildFile ("Expansions");

    // A chosen folder holding a FIFO named like a pack and one named like a zip, beside a real pack.
    const auto chosen = root.getChildFile ("in");
    writeText (chosen.getChildFile ("Good.xml"), packXml ("good", "Good", "1"));
    makeFifo (chosen.getChildFile ("Pipe.xml"));
    makeFifo (chosen.getChildFile ("Pipe.zip"));
    makeFifo (root.getChildFile ("Chosen.xml"));

    // 400 entries over one stream of a 4 MB pack: 1.6 GB to inflate.
    const auto big = packXml ("big", "Big", "1", presetXml ("A", "presetDesc=\"" + juce::String::repeatedString ("x", 4 << 20) + "\""));
    const auto overlapping = overlappingZip (root.getChildFile ("Overlap.zip"), big, 400);

    struct Case
    {
        juce::String path;
        juce::String expected;
    };
    // Unreadable and damaged files are reported as problems, which do not end the run: the good
    // pack beside the two FIFOs is still written.
    const Case cases[] = {
        { chosen.getFullPathName(), "Good.xml written\nproblem: Pipe.xml could not be read.\nproblem: Pipe.zip could not be read." },
        { root.getChildFile ("Chosen.xml").getFullPathName(), "problem: Chosen.xml could not be read." },
        { overlapping.getFullPathName(),
          "problem: Overlap.zip is damaged: its entries overlap or lie outside it. Download it again from your Morvane account." },
    };
    for (const auto& c : cases)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto report = installWithin ({ c.path }, expansions);
        ASSERT_TRUE (report.has_value()) << c.path << " blocked the install";
        EXPECT_EQ (summary (*report), c.expected) << c.path;
        // Also catches an install that does answer correctly but inflates the whole zip first.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (10)) << c.path;
    }

    // A FIFO in the expansions folder under a pack's name: the scan passes over it.
    makeFifo (expansions.getChildFile ("Stuck.xml"));
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { expansions });
    auto scan = std::async (std::launch::async, [&registry] { return registry.rescan(); });
    ASSERT_EQ (scan.wait_for (kBlockedAfter), std::future_status::ready) << "the scan blocked on a FIFO";
    // The one pack is Good.xml from the first case above; the FIFO shows up as a scan note
    // instead.
    ASSERT_EQ (registry.packs().size(), 1u);
    ASSERT_EQ (registry.scanNotes().size(), 1u);
    EXPECT_EQ (registry.scanNotes()[0].message, "not a regular file");
}

// Installs three packs in order, with the middle one too large for the cap. The expected report
// ends with the error and says nothing of the third pack: a failed write stops the run, while what
// was written before it stays.
TEST (ExpansionInstallerHostile, AFailedWriteIsReportedLeavesNoFileAndKeepsEarlierPacks)
{
    const auto root = tesk::test::makeScratchFolder ("hostile");
    const auto expansions = root.getChildFile ("Expansions");
    const auto small = writeText (root.getChildFile ("in/Small.xml"), packXml ("small", "Small", "1"));
    const auto large = writeText (root.getChildFile ("in/Large.xml"),
                                  packXml ("large", "Large", "1", presetXml ("A", "presetDesc=\"" + juce::String::repeatedString ("y", 1 << 20) + "\"")));
    const auto later = writeText (root.getChildFile ("in/Later.xml"), packXml ("later", "Later", "1"));
    expansions.createDirectory();

    tesk::ui::InstallReport report;
    {
        // 256 KiB lies between the small packs and the 1 MiB description in the large one. The
        // scope ends the cap before the checks, as it applies to every file the process writes.
        const FileSizeCap cap (256 * 1024); // the large pack fails part way, as on a full disk
        report = tesk::ui::installExpansions ({ small.getFullPathName(), large.getFullPathName(), later.getFullPathName() },
                                             expansions);
    }
    EXPECT_EQ (summary (report), "Small.xml written\nerror: Tesk could not write Large.xml to " + expansions.getFullPathName()
                                     + ". Check that the folder is not read-only and the disk is not full.");
    EXPECT_EQ (filesBelow (expansions), juce::StringArray ("Small.xml")) << "a cut file or a work file was left";
}

TEST (ExpansionInstallerHostile, AnEntryOfAnyKindKeepsItsNameAndLongNamesFitTheFileSystem)
{
    const auto root = tesk::test::makeScratchFolder ("hostile");
    const auto expansions = root.getChildFile ("Expansions");
    expansions.createDirectory();
    const auto elsewhere = root.getChildFile ("elsewhere.xml");

    // A link that leads nowhere, and one to a file outside, under the names packs would take.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), expansions.getChildFile ("Dangling.xml").getFullPathName().toRawUTF8()), 0);
    // A name can be taken by something that is not a regular file, and a dangling link even looks
    // absent to a test that follows links. Packs must not replace either of them.
    makeFifo (expansions.getChildFile ("Fifo.xml"));

    const auto cjk = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 80);     // 240 bytes
    const auto emoji = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 80); // 320 bytes

    struct Case
    {
        juce::String displayName;
        juce::String packId;
        juce::String expectedFile; // empty: a long name, checked for its length and its characters
    };
    // The plain name is taken, so the pack's version, 1 in both, is appended to it.
    const Case files[] = {
        { "Dangling.xml", "dangling", "Dangling-1.xml" },
        { "Fifo.teskpack", "fifo", "Fifo-1.xml" },
    };
    // Long names arrive as zip entries, which have no cap of their own.
    const Case entries[] = {
        { cjk + ".teskpack", "cjk", {} },
        { emoji + ".xml", "emoji", {} },
        { "~" + emoji + ".teskpack", "tilde", {} },
    };

    juce::StringArray paths;
    // Keeps the cases in the order their packs are passed in, files first and zip entries after,
    // because the report is matched to them by index below.
    std::vector<Case> all;
    for (const auto& c : files)
    {
        paths.add (writeText (root.getChildFile ("in").getChildFile (c.packId).getChildFile (c.displayName),
                              packXml (c.packId, "P " + c.packId, "1"))
                       .getFullPathName());
        all.push_back (c);
    }
    std::vector<tesk::test::ZipItem> items;
    for (const auto& c : entries)
    {
        items.push_back ({ "Pack/" + c.displayName, bytesOf (packXml (c.packId, "P " + c.packId, "1")) });
        all.push_back (c);
    }
    paths.add (writeZip (root.getChildFile ("in/Long.zip"), items).getFullPathName());

    const auto report = tesk::ui::installExpansions (paths, expansions);
    ASSERT_TRUE (report.error.isEmpty()) << report.error;
    ASSERT_EQ (report.packs.size(), all.size()) << summary (report);

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& name = report.packs[i].fileName;
        EXPECT_FALSE (report.packs[i].alreadyInstalled) << name;
        if (all[i].expectedFile.isNotEmpty())
            EXPECT_EQ (name, all[i].expectedFile);
        else
            EXPECT_GT (utf8Bytes (name), 240) << "cut further than it had to be: " << name;
        // With .xml added, the 240-byte name comes to 244 and fits whole. The emoji name has to be
        // cut between characters: 62 of them and .xml make 252 bytes, and one more would make 256.
        EXPECT_LE (utf8Bytes (name), 255) << name;
        EXPECT_TRUE (name.endsWith (".xml")) << name;
        EXPECT_FALSE (name.startsWithChar ('~')) << name;
        EXPECT_TRUE (expansions.getChildFile (name).existsAsFile()) << name;
        EXPECT_EQ (juce::String::fromUTF8 (name.toRawUTF8()), name) << "cut inside a character";
    }
    EXPECT_FALSE (elsewhere.exists()) << "the link was followed";
    EXPECT_TRUE (juce::File (expansions.getChildFile ("Dangling.xml")).isSymbolicLink());

    // Taken again at another version, the cut name still has room for it.
    const auto again = tesk::ui::installExpansions (
        { writeZip (root.getChildFile ("in/Again.zip"), { { emoji + ".xml", bytesOf (packXml ("emoji", "P emoji", "2")) } })
              .getFullPathName() },
        expansions);
    ASSERT_EQ (again.packs.size(), 1u) << summary (again);
    EXPECT_TRUE (again.packs[0].fileName.endsWith ("-2.xml")) << again.packs[0].fileName;
    EXPECT_LE (utf8Bytes (again.packs[0].fileName), 255);
}

// Installs six packs of about 15 MiB from one zip and bounds how far the heap grows meanwhile,
// which shows whether each pack is let go before the next.
TEST (ExpansionInstallerHostile, ReadsChecksAndWritesLargePacksOneAtATime)
{
    const auto root = tesk::test::makeScratchFolder ("hostile");
    const auto expansions = root.getChildFile ("Expansions");
    constexpr int kPacks = 6;
    constexpr int kPackBytes = 15 << 20;

    {
        // Scoped so that the packs' source bytes are freed before the measurement begins.
        std::vector<tesk::test::ZipItem> items;
        for (int i = 0; i < kPacks; ++i)
        {
            const auto id = "big" + juce::String (i);
            items.push_back ({ id + ".xml", bytesOf (packXml (id, "Big " + juce::String (i), "1",
                                                              presetXml ("A", "presetDesc=\"" + juce::String::repeatedString ("z", kPackBytes) + "\""))) });
        }
        writeZip (root.getChildFile ("Many.zip"), items);
    }

    tesk::ui::InstallReport report;
    long long growth = 0;
    {
        // Alive only around the install, and read before it goes out of scope, so building the zip
        // does not count.
        const tesk::test::HeapSampler heap;
        report = tesk::ui::installExpansions ({ root.getChildFile ("Many.zip").getFullPathName() }, expansions);
        growth = heap.peakGrowth();
    }
    ASSERT_TRUE (report.error.isEmpty()) << report.error;
    EXPECT_EQ (report.packs.size(), static_cast<size_t> (kPacks));
    // One pack in flight is its bytes, its text and its document; six at once would be far more.
    EXPECT_LT (growth, 120ll << 20) << "peak heap growth " << (growth >> 20) << " MB";
}
