/*
 * Writes small art folders and checks the store that reads them: how contracts are merged and
 * read, which picture file fits a display scale, where a knob frame is drawn, what the caches
 * keep, and how pictures are decoded and shrunk. A test normally fills an ArtFixture first and
 * then makes a store from it, setting limits at that point. Each store has its own caches, which
 * later calls in the same test fill and evict, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "ui/art/Draw.h"

namespace
{
using tesk::test::ArtFixture;
using tesk::ui::art::Store;

TEST (ArtStoreContracts, LaterFilesOverrideEarlierOnesAndOnlyObjectsCount)
{
    ArtFixture art;
    // Covers both layouts: here the contracts sit under "assets", while in contracts_extra.json
    // they stand at the top level. The broken file and the list must be passed over.
    art.text ("contracts.json", R"({ "assets": { "knob_small": { "size_1x": [40, 40], "frames": 64 },
                                                 "plate": { "margin1xPx": 3 } } })")
        .text ("contracts_extra.json", R"({ "knob_small": { "size_1x": [30, 20] }, "_note": { "size_1x": [1, 1] },
                                            "scalar": 5 })")
        .text ("contracts_zz_broken.json", "{ not json")
        .text ("contracts_list.json", "[1, 2]");

    auto store = art.makeStore();

    const auto& knob = store.contract ("knob_small");
    EXPECT_TRUE (knob.hasSize);
    EXPECT_EQ (knob.size, juce::Point<float> (30, 20));
    // The first file gave 64 frames and the later one gives none. A merge key by key would have
    // kept the 64.
    EXPECT_EQ (knob.frames, 0) << "a later contract replaces the earlier one whole";
    EXPECT_FLOAT_EQ (store.contract ("plate").margin, 3.0f) << "a broken or non-object file leaves the others loaded";
    // Its value is a valid object, so it is the leading underscore that keeps it out; "scalar" is
    // left out because 5 is not an object.
    EXPECT_FALSE (store.hasContract ("_note"));
    EXPECT_FALSE (store.hasContract ("scalar"));
    // An unknown name gives a contract with nothing set, so callers need no separate check before
    // reading it.
    EXPECT_FALSE (store.contract ("missing").hasSize);
}

TEST (ArtStoreContracts, KeysApplyInTheirOrder)
{
    const auto read = [] (const char* json) { return Store::readContract (juce::JSON::parse (json)); };

    // The master alone would give 100 / 2 = 50 a side, so 40 shows that size_1x has the last word.
    auto c = read (R"({ "size_1x": [40, 40], "masters": { "x2": { "px": [100, 100] } } })");
    EXPECT_EQ (c.size, juce::Point<float> (40, 40)) << "size_1x comes after the master";

    c = read (R"({ "masters": { "x2": { "px": [100, 60] } } })");
    EXPECT_EQ (c.size, juce::Point<float> (50, 30));

    c = read (R"({ "slitRect1xPx": [1, 2, 3, 4], "margin1xPx": 3 })");
    EXPECT_FALSE (c.hasInner) << "a slit only counts without a margin";

    c = read (R"({ "slitRect1xPx": [1, 2, 3, 4] })");
    EXPECT_EQ (c.inner, juce::Rectangle<float> (1, 2, 3, 4));

    // The diameter becomes a square centred in the size: (40 - 30) / 2 = 5 for left and top.
    c = read (R"({ "size_1x": [40, 40], "outerDiameter1xPx": 30 })");
    EXPECT_EQ (c.inner, juce::Rectangle<float> (5, 5, 30, 30));

    c = read (R"({ "cutRect1xPx": [1, 1, 1, 1], "thumbRect1xPx": [2, 2, 2, 2], "outerDiameter1xPx": 30, "size_1x": [9, 9] })");
    EXPECT_EQ (c.inner, juce::Rectangle<float> (2, 2, 2, 2)) << "the last rectangle key wins, the diameter is not used";

    // The share is knobPx / frame1xPx = 40 / 80 = 0.5, which takes precedence over the skirt
    // value. The frame also gives a square size of 80.
    c = read (R"({ "frame1xPx": 80, "knobPx": 40, "skirtRadiusFrac": 0.4 })");
    EXPECT_FLOAT_EQ (c.contentFrac, 0.5f);
    EXPECT_EQ (c.size, juce::Point<float> (80, 80));

    // Zero must count as a given value, not as a missing key, or the skirt value would remain in
    // force.
    c = read (R"({ "skirtRadiusFrac": 0.4, "content_frac": 0 })");
    EXPECT_FLOAT_EQ (c.contentFrac, 0.0f) << "content_frac applies even when 0";

    c = read (R"({ "anchor": [0.25, 0.75], "size_1x": "wide" })");
    EXPECT_EQ (c.anchor, juce::Point<float> (0.25f, 0.75f));
    EXPECT_FALSE (c.hasSize) << "an array key of another kind changes nothing";
}

TEST (ArtStoreVariants, DisplayScalePicksTheResolution)
{
    // The two knob spellings differ in case only, so the lookup of "Knob" below shows that names
    // must match exactly.
    ArtFixture art;
    art.png ("knob_2x.png", 4, 4).png ("knob_3p6x.png", 8, 8).png ("dial.png", 10, 6).png ("KNOB_2x.png", 2, 2)
        .png ("lens@3.6x.png", 9, 9);
    auto store = art.makeStore();

    struct Case
    {
        const char* name;
        float scale;
        const char* file;
        float variantScale;
    };

    // The smallest resolution that reaches the display scale is taken, with a little tolerance:
    // 2.001 still uses 2x, 2.5 needs 3.6x. If none reaches it, as with dial at 3, the largest
    // there is serves.
    for (const auto& c : { Case { "knob", 2.0f, "knob_2x.png", 2.0f }, Case { "knob", 2.001f, "knob_2x.png", 2.0f },
                           Case { "knob", 2.5f, "knob_3p6x.png", 3.6f }, Case { "knob", 1.0f, "knob_2x.png", 2.0f },
                           Case { "dial", 3.0f, "dial.png", 2.0f }, Case { "lens", 1.0f, "lens@3.6x.png", 3.6f },
                           Case { "Knob", 2.0f, "", 2.0f } })
    {
        const auto picked = store.pickVariant (c.name, c.scale);
        EXPECT_EQ (picked.file, c.file) << c.name << " at " << c.scale;
        // When no file was picked there is no variant to speak of, so its scale is not checked.
        if (picked.file.isNotEmpty())
        {
            EXPECT_FLOAT_EQ (picked.scale, c.variantScale) << c.name;
        }
    }

    EXPECT_EQ (store.sizeOf ("dial"), juce::Point<float> (5, 3)) << "a plain name is a 2x picture";
    // 9 pixels / 3.6 = 2.5 a side, so the logical size follows from the scale in the file name.
    EXPECT_EQ (store.sizeOf ("lens"), juce::Point<float> (2.5f, 2.5f));
    EXPECT_EQ (store.sizeOf ("nothing"), juce::Point<float>());
    EXPECT_FALSE (store.has ("Knob"));
}

TEST (ArtStoreVariants, EverySpellingIsFound)
{
    // Each spelling gets a folder of its own, so no other file can answer for it. At scale 3 the
    // 2x files must be picked too, as the sole choice.
    for (const auto* file : { "k_x2.png", "k@2x.png", "k_2x.png", "k_x36.jpg", "k@3.6x.png", "k_3.6x.png", "k_3p6x.jpeg" })
    {
        ArtFixture art;
        art.png (file, 2, 2);
        EXPECT_EQ (art.makeStore().pickVariant ("k", 3.0f).file, file);
    }
}

TEST (ArtStoreFrames, SeriesNamesAndFramePicks)
{
    // The index is padded to at least three digits and is never cut, as 1000 shows.
    EXPECT_EQ (tesk::ui::art::frameName ("knob_hero", 0), "knob_hero_000");
    EXPECT_EQ (tesk::ui::art::frameName ("knob_hero", 17), "knob_hero_017");
    EXPECT_EQ (tesk::ui::art::frameName ("knob_hero", 1000), "knob_hero_1000");

    ArtFixture art;
    art.text ("contracts.json", R"({ "knob_hero": { "frames": 64, "content_frac": 0.5, "anchor": [0.5, 0.25] } })");
    // Only the first, middle and last of the 64 frames exist, which leaves gaps for the
    // missing-frame case.
    for (const auto index : { 0, 32, 63 })
        art.png (tesk::ui::art::frameName ("knob_hero", index) + "_2x.png", 80, 40);

    auto store = art.makeStore();
    // frameRect takes no store, so this makes ours the one it uses; it must stay alive until the
    // last call.
    const Store::ScopedUse use (store);
    EXPECT_TRUE (store.has ("knob_hero")) << "frame 0 stands for the series";

    struct Case
    {
        float value;
        int frame;
    };

    // The value is clamped to 0..1, multiplied by 63 and rounded: 0.5 gives 31.5 and so 32, while
    // 0.49 gives 30.87 and so 31.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.5f, 32 }, Case { 1.0f, 63 }, Case { -3.0f, 0 }, Case { 7.0f, 63 },
                           Case { 0.49f, 31 } })
    {
        // Starts at an impossible index so that a call that failed to set it would show.
        int frame = -1;
        const auto r = tesk::ui::art::frameRect ("knob_hero", c.value, { 100, 100 }, 20, frame);
        EXPECT_EQ (frame, c.frame) << c.value;

        if (c.frame == 31)
        {
            EXPECT_TRUE (r.isEmpty()) << "a missing frame gives an empty rectangle";
        }
        else
        {
            // Content of half the width spans 20, so the picture is 20 / 0.5 = 40 wide and, at 80
            // x 40 pixels, 20 high. The anchor puts its left at 100 - 20 = 80 and its top at 100 -
            // 5 = 95.
            EXPECT_EQ (r, juce::Rectangle<float> (80, 95, 40, 20)) << "content spans the diameter, anchor on the point";
        }
    }
}

TEST (ArtStoreCaches, DecodedCacheEvictsTheLeastRecentlyUsed)
{
    ArtFixture art;
    // One picture more than the cache has slots, so the last one forces a single eviction.
    for (int i = 0; i < Store::kDecodedSlots + 1; ++i)
        art.png ("p" + juce::String (i) + ".png", 2, 2);

    auto store = art.makeStore();

    for (int i = 0; i < Store::kDecodedSlots; ++i)
        store.decoded ("p" + juce::String (i), 2.0f);

    store.decoded ("p0", 2.0f); // found again: stamped, so p1 is now the oldest
    store.decoded ("p" + juce::String (Store::kDecodedSlots), 2.0f);

    EXPECT_EQ (store.occupancy (Store::Cache::decoded).pictures, Store::kDecodedSlots);
    EXPECT_TRUE (store.isCached (Store::Cache::decoded, "p0.png"));
    EXPECT_FALSE (store.isCached (Store::Cache::decoded, "p1.png"));
    EXPECT_TRUE (store.isCached (Store::Cache::decoded, "p32.png"));
}

TEST (ArtStoreCaches, SizedCacheKeepsSlotsAndBudget)
{
    ArtFixture art;
    art.png ("plate_2x.png", 64, 64);

    // 72 slots with the normal budget; a budget of 10 pictures of 32 x 32 with a small one.
    auto store = art.makeStore();
    // Each width is a separate entry, so 73 sizes of one picture go into 72 slots and the oldest,
    // 1x1, must leave.
    for (int w = 1; w <= Store::kSizedSlots + 1; ++w)
        store.image ("plate", w, 1, 2.0f);

    EXPECT_EQ (store.occupancy (Store::Cache::sized).pictures, Store::kSizedSlots);
    EXPECT_FALSE (store.isCached (Store::Cache::sized, "plate|1x1"));
    EXPECT_TRUE (store.isCached (Store::Cache::sized, "plate|73x1"));

    Store::Limits tight;
    // Four bytes a pixel makes this 40960 bytes. The twenty pictures below would fit the slots, so
    // it is the byte budget that evicts: heights 31 to 39 add up to 40320 bytes, and one more
    // would exceed it.
    tight.sizedBudget = 10 * 32 * 32 * 4;
    auto small = art.makeStore (tight);
    for (int h = 20; h < 40; ++h)
        small.image ("plate", 32, h, 2.0f);

    EXPECT_LE (small.occupancy (Store::Cache::sized).bytes, tight.sizedBudget);
    EXPECT_TRUE (small.isCached (Store::Cache::sized, "plate|32x39"));
    EXPECT_FALSE (small.isCached (Store::Cache::sized, "plate|32x20"));

    // A zero side and an unknown name both give an invalid image, which callers can test for.
    EXPECT_FALSE (store.image ("plate", 0, 10, 2.0f).isValid());
    EXPECT_FALSE (store.image ("missing", 10, 10, 2.0f).isValid());
}

TEST (ArtStoreCaches, PicturesPastTheSizedLimitAreKeptWithinTheirOwnBound)
{
    ArtFixture art;
    art.png ("chassis_2x.png", 256, 172);

    Store::Limits limits;
    // A 200 x 200 picture takes 160000 bytes, above this limit of 40000, so it goes to the large
    // cache, whose budget holds three of them.
    limits.sizedMaxPicture = 100 * 100 * 4;
    limits.largeBudget = 3 * 200 * 200 * 4;
    auto store = art.makeStore (limits);

    const auto first = store.image ("chassis", 200, 200, 2.0f);
    const auto again = store.image ("chassis", 200, 200, 2.0f);
    ASSERT_TRUE (first.isValid());
    // Equal pixel addresses mean both images share the same data, so the second call came from the
    // cache.
    EXPECT_EQ (first.getPixelData(), again.getPixelData()) << "asked for every paint, resampled once";
    EXPECT_EQ (store.occupancy (Store::Cache::sized).pictures, 0);

    // Ten more large sizes at 152000 bytes or more each: four would pass the budget of 480000, so
    // older ones must go.
    for (int w = 190; w < 200; ++w)
        store.image ("chassis", w, 200, 2.0f);

    const auto large = store.occupancy (Store::Cache::large);
    EXPECT_LE (large.pictures, Store::kLargeSlots);
    EXPECT_LE (large.bytes, limits.largeBudget);

    // 90000 bytes is less than the 160000 asked for. Limits are given when a store is made, so a
    // new one is needed.
    limits.largeMaxPicture = 150 * 150 * 4;
    EXPECT_FALSE (art.makeStore (limits).image ("chassis", 200, 200, 2.0f).isValid())
        << "a size past the largest resample is refused";
}

TEST (ArtStoreDecoding, TheHeaderIsCheckedBeforeDecoding)
{
    ArtFixture art;

    // Our own largest picture, a 3.6x chassis, is admitted.
    art.png ("chassis_3p6x.png", 4608, 3096, juce::Colour (0xFF141519u));

    // A header that declares a huge picture over a few bytes: refused without decoding.
    juce::MemoryOutputStream hostile;
    // The length is passed explicitly because the literal contains zero bytes, at which a C string
    // would end.
    hostile.write ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // PNG stores width and height in big-endian order. Decoded at four bytes a pixel, this size
    // would need 1.6 GB.
    for (const auto v : { 20000u, 20000u })
        hostile.writeIntBigEndian (static_cast<int> (v));
    hostile.write ("\x08\x06\0\0\0", 5);
    art.folder.getChildFile ("hostile_2x.png").replaceWithData (hostile.getData(), hostile.getDataSize());

    // Both have just 36000 pixels, so they are refused for the length of one side and not for
    // their area.
    art.png ("tall_2x.png", 4, 9000).png ("wide_2x.png", 9000, 4);
    art.text ("text_2x.png", "not a picture at all");

    auto store = art.makeStore();
    const auto [chassis, variant] = store.decoded ("chassis", 3.0f);
    EXPECT_EQ (chassis.getWidth(), 4608);
    EXPECT_EQ (chassis.getHeight(), 3096);

    // Both ways in are tried, since image must not return a picture that decoded refuses.
    for (const auto* name : { "hostile", "tall", "wide", "text" })
    {
        EXPECT_FALSE (store.decoded (name, 2.0f).first.isValid()) << name;
        EXPECT_FALSE (store.image (name, 10, 10, 2.0f).isValid()) << name;
    }

    // Only the chassis remains, so failed pictures take up no slot.
    EXPECT_EQ (store.occupancy (Store::Cache::decoded).pictures, 1);
}

TEST (ArtStoreResample, LargeMastersHalveBeforeTheFinalSize)
{
    // One-pixel stripes shrink to an even grey only when every step averages neighbours.
    juce::Image stripes (juce::Image::ARGB, 400, 160, true, juce::SoftwareImageType());
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 160; ++y)
            stripes.setPixelAt (x, y, (x % 2 == 0) ? juce::Colours::white : juce::Colours::black);

    ArtFixture art;
    art.png ("stripes_2x.png", stripes);
    auto store = art.makeStore();

    // Each side shrinks to a quarter, so a result pixel covers two white and two black columns,
    // about 127 on average. Skipping columns would give values near 0 or 255.
    const auto result = store.image ("stripes", 100, 40, 2.0f);
    ASSERT_EQ (result.getWidth(), 100);
    ASSERT_EQ (result.getHeight(), 40);

    // Both start at the opposite end of the range, so the first pixel read sets them.
    int lowest = 255, highest = 0;
    // Two columns at each side are left out, because pixels at the border may blend differently.
    for (int x = 2; x < 98; ++x)
    {
        const auto v = static_cast<int> (result.getPixelAt (x, 20).getRed());
        lowest = juce::jmin (lowest, v);
        highest = juce::jmax (highest, v);
    }

    EXPECT_GT (lowest, 100);
    EXPECT_LT (highest, 155);
    EXPECT_LE (highest - lowest, 12);
}

TEST (ArtStoreTables, ColourTablesFollowTheSrgbCurve)
{
    ArtFixture art;
    // The folder holds no pictures: the tables do not depend on the art.
    auto store = art.makeStore();
    EXPECT_FLOAT_EQ (store.srgbToLinear()[0], 0.0f);
    EXPECT_FLOAT_EQ (store.srgbToLinear()[255], 1.0f);
    // From the sRGB formula: ((128 / 255 + 0.055) / 1.055) ^ 2.4 is about 0.21586.
    EXPECT_NEAR (store.srgbToLinear()[128], 0.2158605f, 1e-6f);
    EXPECT_EQ (store.linearToSrgb()[0], 0);
    EXPECT_EQ (store.linearToSrgb()[4095], 255);
    // The reverse of the check above: 884 / 4095 is about 0.2159, which must lead back to 128.
    EXPECT_EQ (store.linearToSrgb()[884], 128); // 0.2158 of full scale
}
} // namespace
