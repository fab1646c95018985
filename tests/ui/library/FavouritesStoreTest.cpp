/*
 * Checks the file behind the favourites list: its exact bytes, and that writers sharing it keep
 * each other's changes. A toggle updates the list its caller shows and merges that one change into
 * whatever the file holds at the time. While someone else has the lock, the change stays pending
 * in the store until a flush succeeds. The contention grows from two stores on one thread to two
 * threads and then to separate processes.
 */
#include <thread>

#include <gtest/gtest.h>

#include "processor/presets/NewFile.h"
#include "processor/presets/SoundList.h"
#include "tests/support/ScratchFolder.h"
#include "ui/library/FavouritesStore.h"

using namespace tesk::ui::library;

namespace
{
// Reads the raw content, so that the comparisons also cover the line endings.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

// Must name the same lock file as the store does. With another name, the tests that hold the lock
// would no longer block the store.
juce::File lockOf (const juce::File& file)
{
    return file.getSiblingFile (".Favourites.lock");
}
} // namespace

TEST (FavouritesStore, FileHoldsOneKeyALineEndedByCrLfAndOneEmptyLineWhenNone)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    FavouritesStore store (file);
    // The caller's list decides the direction of a toggle: a key missing from it is starred, a key
    // in it is unstarred.
    juce::StringArray mine;

    store.toggle ("factory|Deep Sub", mine);
    EXPECT_EQ (bytesOf (file), "factory|Deep Sub\r\n");
    store.toggle ("norrid|Ice Keys", mine);
    EXPECT_EQ (bytesOf (file), "factory|Deep Sub\r\nnorrid|Ice Keys\r\n");
    store.toggle ("factory|Deep Sub", mine);
    EXPECT_EQ (bytesOf (file), "norrid|Ice Keys\r\n");
    store.toggle ("norrid|Ice Keys", mine);
    // An empty list is written as one line break, not as a file of no bytes, and reading skips
    // that blank line.
    EXPECT_EQ (bytesOf (file), "\r\n");
    EXPECT_TRUE (mine.isEmpty());
    EXPECT_FALSE (store.hasPending());
    EXPECT_TRUE (readFavourites (file).isEmpty());

    const auto names = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.txt");
    EXPECT_EQ (names.size(), 1); // no work file left
}

TEST (FavouritesStore, TwoInstancesKeepEachOthersToggles)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    // The doubled key is deliberate. Adding other keys has to leave both copies and their order
    // alone.
    ASSERT_TRUE (file.replaceWithText ("user|Twice\r\nfactory|Kept\r\nuser|Twice\r\n"));
    FavouritesStore standaloneStore (file), pluginStore (file);
    // Both lists are read before either store writes, so each lacks the star the other is about to
    // add.
    auto standalone = readFavourites (file);
    auto plugin = readFavourites (file);

    standaloneStore.toggle ("factory|A", standalone);
    pluginStore.toggle ("norrid|B", plugin);
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "user|Twice,factory|Kept,user|Twice,factory|A,norrid|B");
    // The toggle also refreshed the caller's list from the file, so it now holds factory|A as
    // well.
    EXPECT_EQ (plugin, readFavourites (file));

    // The standalone unstars a sound it shows; every copy goes, the plug-in's star stays.
    standaloneStore.toggle ("user|Twice", standalone);
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "factory|Kept,factory|A,norrid|B");

    // Starring what the other instance already starred does not list it twice.
    auto stale = juce::StringArray ("factory|Kept");
    // The stale list lacks norrid|B, so this toggle means "star", although the file has the key
    // already.
    pluginStore.toggle ("norrid|B", stale);
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "factory|Kept,factory|A,norrid|B");
}

TEST (FavouritesStore, AToggleWaitsForTheLockAndMergesIntoWhatTheFileHoldsThen)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    ASSERT_TRUE (file.replaceWithText ("factory|Old\r\n"));
    FavouritesStore store (file);
    auto shown = readFavourites (file);
    {
        // Another instance holds the file for longer than any wait, and writes under its lock.
        const ExclusiveFileLock other (lockOf (file), 0);
        ASSERT_TRUE (other.isHeld());
        const auto before = juce::Time::getMillisecondCounter();
        // Neither toggle gets the lock. The shown list changes at once all the same, and the store
        // keeps one star and one unstar for later.
        store.toggle ("factory|Mine", shown);
        store.toggle ("factory|Old", shown);
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "the message thread waited";
        EXPECT_EQ (bytesOf (file), "factory|Old\r\n") << "written without the lock";
        EXPECT_TRUE (store.hasPending());
        EXPECT_EQ (shown.joinIntoString (","), "factory|Mine");
        ASSERT_TRUE (replaceFileContent (file, "factory|Old\r\nfactory|Theirs\r\n"));
        // A failed flush must keep the pending changes, because the flush after this block still
        // has to write them.
        EXPECT_FALSE (store.flush (10));
    }

    // The file now holds Old and Theirs; the pending unstar removes Old and the pending star
    // appends Mine.
    auto rebuilt = readFavourites (file);
    store.applyPending (rebuilt);
    EXPECT_EQ (rebuilt.joinIntoString (","), "factory|Theirs,factory|Mine"); // a list rebuilt meanwhile still shows them

    ASSERT_TRUE (store.flush (1000));
    EXPECT_EQ (bytesOf (file), "factory|Theirs\r\nfactory|Mine\r\n");
    EXPECT_FALSE (store.hasPending());
}

TEST (FavouritesStore, ConcurrentWritersLoseNoToggle)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    constexpr int perWriter = 25;
    const auto writer = [&file] (const juce::String& prefix) {
        FavouritesStore store (file);
        juce::StringArray own;
        for (int i = 0; i < perWriter; ++i)
            store.toggle (prefix + juce::String (i), own);
        // Toggles that missed the lock are still pending, and the store dies with this lambda, so
        // the thread repeats the flush until it succeeds.
        while (! store.flush (50))
            ;
    };
    std::thread a (writer, juce::String ("factory|A")), b (writer, juce::String ("factory|B"));
    a.join();
    b.join();
    EXPECT_EQ (readFavourites (file).size(), 2 * perWriter);
}

TEST (FavouritesStore, TwoProcessesTogglingAgainstOneFileKeepEveryToggle)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    constexpr int perProcess = 200;

    juce::ChildProcess first, second;
    {
        // A third instance holds the file through a slow change of its own while both start:
        // whatever they write meanwhile without the lock, its write would undo.
        const ExclusiveFileLock slow (lockOf (file), 0);
        ASSERT_TRUE (slow.isHeld());
        // Read under the lock and written back whole with one more key, so a write that slipped in
        // between would be lost and show up in the counts below.
        const auto before = readFavourites (file);
        for (auto* process : { &first, &second })
        {
            const auto prefix = process == &first ? "a" : "b";
            // The helper program gets the file, a prefix and a count; its keys are expected to run
            // from a|0 to a|199 and from b|0 to b|199.
            ASSERT_TRUE (process->start (juce::StringArray { TESK_FAVOURITES_WRITER_PATH, "toggle", file.getFullPathName(), prefix,
                                                             juce::String (perProcess) }));
        }
        // Leaves both processes 2.5 seconds to start and run into the held lock.
        juce::Thread::sleep (2500);
        auto mine = before;
        mine.add ("c|slow");
        ASSERT_TRUE (replaceFileContent (file, favouritesText (mine)));
    }

    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    const auto keys = readFavourites (file);
    // 2 * 200 + 1 = 401. Together with the lookups below, the exact size rules out doubled keys as
    // well as lost ones.
    EXPECT_EQ (keys.size(), 2 * perProcess + 1);
    for (int i = 0; i < perProcess; ++i)
        for (const auto* prefix : { "a|", "b|" })
            EXPECT_TRUE (keys.contains (prefix + juce::String (i))) << prefix << i;
    EXPECT_TRUE (keys.contains ("c|slow"));
}
