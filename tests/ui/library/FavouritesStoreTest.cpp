#include <thread>

#include <gtest/gtest.h>

#include "processor/presets/SoundList.h"
#include "tests/support/ScratchFolder.h"
#include "ui/library/FavouritesStore.h"

using namespace tesk::ui::library;

namespace
{
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}
} // namespace

TEST (FavouritesStore, FileHoldsOneKeyALineEndedByCrLfAndOneEmptyLineWhenNone)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    juce::StringArray mine;

    ASSERT_TRUE (toggleFavourite (file, "factory|Deep Sub", mine));
    EXPECT_EQ (bytesOf (file), "factory|Deep Sub\r\n");
    ASSERT_TRUE (toggleFavourite (file, "norrid|Ice Keys", mine));
    EXPECT_EQ (bytesOf (file), "factory|Deep Sub\r\nnorrid|Ice Keys\r\n");
    ASSERT_TRUE (toggleFavourite (file, "factory|Deep Sub", mine));
    EXPECT_EQ (bytesOf (file), "norrid|Ice Keys\r\n");
    ASSERT_TRUE (toggleFavourite (file, "norrid|Ice Keys", mine));
    EXPECT_EQ (bytesOf (file), "\r\n");
    EXPECT_TRUE (mine.isEmpty());
    EXPECT_TRUE (readFavourites (file).isEmpty());

    const auto names = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.txt");
    EXPECT_EQ (names.size(), 1); // no work file left
}

TEST (FavouritesStore, TwoInstancesKeepEachOthersToggles)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    ASSERT_TRUE (file.replaceWithText ("user|Twice\r\nfactory|Kept\r\nuser|Twice\r\n"));
    auto standalone = readFavourites (file);
    auto plugin = readFavourites (file);

    ASSERT_TRUE (toggleFavourite (file, "factory|A", standalone));
    ASSERT_TRUE (toggleFavourite (file, "norrid|B", plugin));
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "user|Twice,factory|Kept,user|Twice,factory|A,norrid|B");
    EXPECT_EQ (plugin, readFavourites (file));

    // The standalone unstars a sound it shows; every copy goes, the plug-in's star stays.
    ASSERT_TRUE (toggleFavourite (file, "user|Twice", standalone));
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "factory|Kept,factory|A,norrid|B");

    // Starring what the other instance already starred does not list it twice.
    auto stale = juce::StringArray ("factory|Kept");
    ASSERT_TRUE (toggleFavourite (file, "norrid|B", stale));
    EXPECT_EQ (readFavourites (file).joinIntoString (","), "factory|Kept,factory|A,norrid|B");
}

TEST (FavouritesStore, ConcurrentWritersLoseNoToggle)
{
    const auto file = tesk::test::makeScratchFolder ("favs").getChildFile ("Favourites.txt");
    constexpr int perWriter = 25;
    const auto writer = [&file] (const juce::String& prefix) {
        juce::StringArray own;
        for (int i = 0; i < perWriter; ++i)
            toggleFavourite (file, prefix + juce::String (i), own);
    };
    std::thread a (writer, juce::String ("factory|A")), b (writer, juce::String ("factory|B"));
    a.join();
    b.join();
    EXPECT_EQ (readFavourites (file).size(), 2 * perWriter);
}
