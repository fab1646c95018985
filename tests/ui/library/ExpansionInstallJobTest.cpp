/*
 * Checks the background installation of expansion packs and the wording of its report. A job is
 * given files or looks for leftovers in its folder, returns whether it started, and later hands an
 * Outcome to a callback on the message thread, so the tests pump the message loop instead of
 * blocking. They then compare the report with the registry and the scratch folder. The table test
 * needs no job and feeds hand-built reports to describeInstall.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/processor/FactoryLibraryFiles.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "ui/library/ExpansionInstallJob.h"
#include "ui/library/InstallReportLine.h"

using namespace tesk::ui::library;
using tesk::test::packXml;
using tesk::test::presetXml;
using tesk::test::writeText;

namespace
{
// Pumps the message loop in slices of 10 ms, at most 500 of them, so about five seconds, until the
// callback has filled outcome. Returns nullopt when the job did not start or the time ran out, so
// callers assert has_value before reading. The outcome must be empty on entry, or the loop ends at
// once with the previous result.
std::optional<ExpansionInstallJob::Outcome> waitFor (ExpansionInstallJob& job, bool started,
                                                     std::optional<ExpansionInstallJob::Outcome>& outcome)
{
    if (! started)
        return std::nullopt;
    for (int i = 0; i < 500 && ! outcome.has_value(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // A job that has reported must be idle again, or the next install would be refused.
    EXPECT_FALSE (job.isRunning());
    return outcome;
}

// Fills the fields the table does not vary, the id and the file name, with fixed text.
tesk::ui::InstalledPack pack (const char* name, const char* version, int sounds, bool already)
{
    return { "id", name, version, "f.xml", sounds, already };
}
} // namespace

TEST (ExpansionInstallJob, InstallsOnAWorkerRescansAndReportsOnTheMessageThread)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    ExpansionInstallJob job (registry, folder);

    std::optional<ExpansionInstallJob::Outcome> outcome;
    bool onMessageThread = false;
    // Shared by the installs below. It overwrites the same two locals, which is why outcome is
    // reset between waits.
    const auto record = [&] (const ExpansionInstallJob::Outcome& o) {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        outcome = o;
    };

    const bool started = job.addFiles ({ tesk::test::norridPackFile().getFullPathName() }, record);
    EXPECT_FALSE (job.addFiles ({ tesk::test::norridPackFile().getFullPathName() }, record)); // one at a time
    const auto added = waitFor (job, started, outcome);
    ASSERT_TRUE (added.has_value());
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (added->changedAnything);
    ASSERT_EQ (added->report.packs.size(), 1u);
    EXPECT_FALSE (added->report.packs[0].alreadyInstalled);
    ASSERT_EQ (registry.packs().size(), 1u); // rescanned before the report came
    EXPECT_TRUE (describeInstall (added->report).succeeded);

    // A folder left in the expansions folder is read once; the pack in it is not news.
    const auto dropped = folder.getChildFile ("Downloaded");
    // Holds the same pack that was installed above, so the leftover run finds a pack but has
    // nothing to add.
    dropped.createDirectory();
    ASSERT_TRUE (tesk::test::norridPackFile().copyFileTo (dropped.getChildFile ("Norrid.teskpack")));
    folder.getChildFile ("__MACOSX").createDirectory();
    folder.getChildFile ("loose.xml").replaceWithText ("<x/>");
    // Neither the __MACOSX folder nor the loose xml file counts as a leftover; the one path listed
    // is the dropped folder.
    EXPECT_EQ (ExpansionInstallJob::leftoversIn (folder), juce::StringArray (dropped.getFullPathName()));

    outcome.reset();
    const auto leftover = waitFor (job, job.installLeftovers (record), outcome);
    ASSERT_TRUE (leftover.has_value());
    EXPECT_FALSE (leftover->changedAnything);
    // A leftover that is already installed is left out of the report, whereas a file added by hand
    // is listed with alreadyInstalled set.
    EXPECT_TRUE (leftover->report.packs.empty());

    outcome.reset();
    EXPECT_FALSE (job.installLeftovers (record)); // nothing new at the next opening
}

TEST (ExpansionInstallJob, DestroyingTheLibraryMidJobDropsTheReport)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    bool called = false;
    {
        ExpansionInstallJob job (registry, folder);
        // The job dies at the end of this block before any message is dispatched, so a report
        // posted by the worker could arrive only in the loop below.
        ASSERT_TRUE (job.addFiles ({ tesk::test::norridPackFile().getFullPathName() }, [&] (const auto&) { called = true; }));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (called);
}

TEST (ExpansionInstallJob, ClosingTheLibraryNeverWaitsForTheWorkerAndStopsItBeforeTheNextPack)
{
    const auto root = tesk::test::makeScratchFolder ("closing");
    const auto folder = root.getChildFile ("Expansions");
    const auto input = root.getChildFile ("in");
    // 2 << 20 is 2,097,152 characters, so the forty packs hold about 84 million and keep the
    // worker busy long enough to be closed midway.
    const auto large = presetXml ("A", "presetDesc=\"" + juce::String::repeatedString ("q", 2 << 20) + "\"");
    for (int i = 0; i < 40; ++i)
        writeText (input.getChildFile ("p" + juce::String (i).paddedLeft ('0', 2) + ".xml"), packXml ("p" + juce::String (i), "P", "1", large));

    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    bool called = false;
    auto job = std::make_unique<ExpansionInstallJob> (registry, folder);
    // One path, the folder, stands for all forty files.
    ASSERT_TRUE (job->addFiles ({ input.getFullPathName() }, [&] (const auto&) { called = true; }));
    // Gives the worker time to begin, so that the reset hits it at work and not before it starts.
    juce::Thread::sleep (50);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    job.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 250.0) << "closing waited for the worker";

    // Cancelled while it read the packs, it writes none of them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
    EXPECT_FALSE (called);
    // The search is not recursive, and a folder that was never created gives an empty list too.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*.xml").isEmpty());
}

TEST (InstallReportLine, HeadlineAndDetailForEachOutcome)
{
    // The report is filled by position: the packs, the messages for files that held no pack, then
    // the copy error.
    struct Case
    {
        tesk::ui::InstallReport report;
        const char* headline;
        const char* detail;
        bool succeeded;
    };
    // A copy error supplies the detail itself, while of several rejected files the first message
    // is shown. " 2.1.0 " is trimmed and cut to 2.1, 2.0 stays 2.0, and 12.0 becomes 12. Two packs
    // are listed by name without versions, their sounds are added up (2 + 3 = 5), and one new pack
    // among them is enough for "installed" instead of "already installed".
    const Case cases[] = {
        { { {}, {}, "disk full" }, "Tesk could not copy the pack.", "disk full", false },
        { { {}, { "a.zip is not a pack", "b" }, {} }, "No Tesk expansion found in that file.", "a.zip is not a pack", false },
        { {}, "No Tesk expansion found in that file.", "Choose the .zip you downloaded from your Morvane account.", false },
        { { { pack ("Norrid", " 2.1.0 ", 1, false) }, {}, {} }, "Norrid 2.1 is installed.", "1 sound is in the Library now.", true },
        { { { pack ("Norrid", "2.0", 5, true) }, {}, {} }, "Norrid 2.0 is already installed.", "5 sounds are in the Library now.", true },
        { { { pack ("Vale", "12.0", 2, false) }, {}, {} }, "Vale 12 is installed.", "2 sounds are in the Library now.", true },
        { { { pack ("Vale", "1.0", 2, false), pack ("Norrid", "3", 3, true) }, {}, {} }, "Vale, Norrid are installed.",
          "5 sounds are in the Library now.", true },
    };
    for (const auto& c : cases)
    {
        const auto line = describeInstall (c.report);
        EXPECT_EQ (line.headline, c.headline);
        EXPECT_EQ (line.detail, c.detail);
        EXPECT_EQ (line.succeeded, c.succeeded) << c.headline;
    }
    EXPECT_EQ (shortVersion ("3.0.0"), "3.0");
    // Row 6 holds Vale and then Norrid, so the label comes from the first pack in the report.
    EXPECT_EQ (describeInstall (cases[6].report).firstPackLabel, "Vale");
}

TEST (ExpansionInstallJob, ALeftoverHandledByOneEditorIsNotInstalledAgainByTheNext)
{
    const auto folder = tesk::test::makeScratchFolder ("expansions");
    tesk::ui::ExpansionRegistry registry (std::vector<juce::File> { folder });
    const auto dropped = folder.getChildFile ("Downloaded");
    dropped.createDirectory();
    ASSERT_TRUE (tesk::test::norridPackFile().copyFileTo (dropped.getChildFile ("Norrid.teskpack")));

    std::optional<ExpansionInstallJob::Outcome> outcome;
    const auto record = [&] (const ExpansionInstallJob::Outcome& o) { outcome = o; };
    {
        ExpansionInstallJob first (registry, folder);
        const auto installed = waitFor (first, first.installLeftovers (record), outcome);
        ASSERT_TRUE (installed.has_value());
        EXPECT_TRUE (installed->changedAnything);
    }
    // The first job is gone and the dropped folder is still there, so the record that it was
    // handled must live outside the job object.
    ExpansionInstallJob next (registry, folder);
    EXPECT_FALSE (next.installLeftovers (record));
}
