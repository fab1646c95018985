/*
 * Feeds JSON text to readCatalogue and checks the tags, packs, featured keys and presets it
 * stores. The first test fixes the defaults and conversions for absent, null or wrongly typed
 * values, and the others check that unusable text leaves the catalogue empty. Presets and featured
 * sounds share one key form, pack id, bar, name, so a featured key can be used to look up a
 * preset.
 */
#include <string>

#include <gtest/gtest.h>

#include "processor/presets/SoundCatalogue.h"

TEST (SoundCatalogue, ReadsTagsPacksFeaturedAndEntriesWithTheirDefaults)
{
    tesk::SoundCatalogue catalogue;
    tesk::readCatalogue (catalogue, R"({
      "format": 1, "types": ["ignored"], "groups": [{ "id": "ignored" }], "init": { "name": "ignored" },
      "tags": ["Dark", "Bright", 7],
      "packs": { "morvane.tesk.norrid": { "name": "Norrid", "latest": "2.1.0" }, "other.pack": { "name": "Other" } },
      "featured": [{ "pack": "", "name": "Slow Pour" }, { "pack": "morvane.tesk.norrid", "name": "Ice" }, { "name": "No Pack" }, {}],
      "presets": [
        { "pack": "", "name": "Slow Pour", "type": "Pad", "tags": ["Warm", "Wide"], "group": "factory", "rank": 1, "desc": "Pours" },
        { "pack": "morvane.tesk.norrid", "name": "Ice", "type": "Keys", "tags": ["Glass"], "group": "norrid", "desc": "No rank" },
        { "pack": "", "name": "Null Rank", "type": "Bass", "rank": null, "tags": "not a list", "desc": 5 },
        { "pack": "", "name": "Twice", "type": "Lead", "tags": ["Dark"], "group": "legacy", "rank": 3, "desc": "first" },
        { "pack": "", "name": "Twice", "type": "Pluck", "rank": 9 }
      ]
    })");

    // The number 7 in the list is kept as text.
    EXPECT_EQ (catalogue.tags.joinIntoString (","), "Dark,Bright,7");
    ASSERT_EQ (catalogue.packs.size(), 2u);
    EXPECT_EQ (catalogue.packs.at ("morvane.tesk.norrid").name, "Norrid");
    EXPECT_EQ (catalogue.packs.at ("morvane.tesk.norrid").latest, "2.1.0");
    EXPECT_EQ (catalogue.packs.at ("other.pack").latest, "");

    // A missing pack or name counts as empty, so the empty object becomes a lone bar.
    EXPECT_EQ (catalogue.featured, (std::vector<juce::String> { "|Slow Pour", "morvane.tesk.norrid|Ice", "|No Pack", "|" }));

    // Five entries give four presets because the two named Twice share the key "|Twice".
    ASSERT_EQ (catalogue.presets.size(), 4u);
    const auto& pour = catalogue.presets.at (tesk::soundKey ({}, "Slow Pour"));
    EXPECT_EQ (pour.type, "Pad");
    EXPECT_EQ (pour.group, "factory");
    EXPECT_EQ (pour.desc, "Pours");
    EXPECT_EQ (pour.tags.joinIntoString (","), "Warm,Wide");
    EXPECT_EQ (pour.rank, 1);

    // An absent rank gets the unranked value, but a rank of null is present and converts to 0.
    // Tags given as a string yield no tags, and a desc of 5 becomes text.
    EXPECT_EQ (catalogue.presets.at ("morvane.tesk.norrid|Ice").rank, tesk::kUnrankedCatalogueRank);
    const auto& nullRank = catalogue.presets.at ("|Null Rank");
    EXPECT_EQ (nullRank.rank, 0);
    EXPECT_TRUE (nullRank.tags.isEmpty());
    EXPECT_EQ (nullRank.desc, "5");

    // The later entry replaces every field of the earlier one.
    const auto& twice = catalogue.presets.at ("|Twice");
    EXPECT_EQ (twice.type, "Pluck");
    EXPECT_EQ (twice.rank, 9);
    EXPECT_TRUE (twice.tags.isEmpty());
    EXPECT_EQ (twice.group, "");
    EXPECT_EQ (twice.desc, "");
}

TEST (SoundCatalogue, TextThatIsNotAJsonObjectLeavesItEmpty)
{
    // The last text is cut off after its first tag, so an empty result shows that nothing from an
    // unfinished object is kept.
    for (const auto* text : { "not json at all", "[{\"name\": \"Slow Pour\"}]", "", "{\"tags\": [\"Dark\"" })
    {
        tesk::SoundCatalogue catalogue;
        tesk::readCatalogue (catalogue, text);
        EXPECT_TRUE (catalogue.presets.empty() && catalogue.featured.empty() && catalogue.tags.isEmpty()
                     && catalogue.packs.empty())
            << text;
    }
}

TEST (SoundCatalogue, NestingPastTheCapOrMalformedUtf8LeavesItEmpty)
{
    // The root object is level one and the brackets add depth - 1 more, so nested (64) opens 63
    // arrays. tags comes before the deep part, so a reader that stored as it went would leave it
    // filled.
    const auto nested = [] (int depth)
    {
        return "{\"tags\": [\"Dark\"], \"deep\": " + juce::String::repeatedString ("[", depth - 1)
               + juce::String::repeatedString ("]", depth - 1) + "}";
    };
    // Two bytes of a three-byte sequence, with the closing bracket of the list's string where the
    // third belongs.
    const std::string cut = "{\"tags\": [\"Dark\xe2\x82\"]}";

    struct Case
    {
        const char* what;
        juce::String text;
        bool read;
    };
    // In the case with brackets inside strings, 2000 of them stand in a double-quoted string and
    // 100 in a single-quoted one that begins with an escaped quote, so the real depth stays small
    // and the text is read.
    const Case cases[] = {
        { "at the cap", nested (64), true },
        { "one level over", nested (65), false },
        { "deep enough to exhaust the stack", nested (200000), false },
        { "brackets inside strings, escaped quotes too",
          "{\"tags\": [\"" + juce::String::repeatedString ("[{", 1000) + "\"], \"x\": '\\' " + juce::String::repeatedString ("[", 100) + "'}",
          true },
        { "a sequence cut inside a string", juce::String (juce::CharPointer_UTF8 (cut.data()), juce::CharPointer_UTF8 (cut.data() + cut.size())), false },
    };

    for (const auto& c : cases)
    {
        tesk::SoundCatalogue catalogue;
        tesk::readCatalogue (catalogue, c.text);
        // Every text here contains a tag, so whether tags arrived tells whether the text was
        // accepted.
        EXPECT_EQ (! catalogue.tags.isEmpty(), c.read) << c.what;
    }
}
