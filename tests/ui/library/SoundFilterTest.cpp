/*
 * Checks how SoundFilter searches, counts, sorts and selects over a small hand-made SoundList, and
 * then the texts that expansionNotice and addExpansionTooltip build. A test sets the filter's
 * public fields (shelf, type, pack, tags, search text, sort mode) and asks for rows, counts or
 * selection, which follow the fields as they stand at that moment. Rows are positions in the sound
 * list, so the helpers turn them into names before comparing. The expected strings depend on the
 * ranks, group orders and positions of the shared sample list.
 */
#include <gtest/gtest.h>

#include "ui/library/SoundFilter.h"

using namespace tesk::ui::library;

namespace
{
Sound sound (int kind, const char* name, const char* type, const char* packLabel, int group, int rank, int index,
             int featured, juce::StringArray tags = {}, const char* desc = "", const char* packId = "")
{
    Sound s;
    s.kind = kind;
    s.name = name;
    s.type = type;
    s.packLabel = packLabel;
    s.groupOrder = group;
    s.rank = rank;
    s.index = index;
    s.featuredOrder = featured;
    s.tags = tags;
    s.desc = desc;
    s.packId = packId;
    return s;
}

// Init, six factory sounds (one of a type outside the seven), a pack sound, a legacy bass and a
// user preset, with two favourites.
SoundList library()
{
    SoundList list;
    // Tests address these sounds by position: 0 is Init, 6 is Ice Keys and 8 is the user preset.
    // Inserting a sound in the middle shifts those positions, and a new sound anywhere changes
    // expected counts and orders. The index field is the position less one, so Init has -1.
    list.sounds = {
        sound (kindInit, "Init", "Lead", "Factory", 0, 0, -1, -1),
        sound (kindFactory, "Deep Sub", "Bass", "Factory", 0, 2, 0, 1, { "Dark", "Warm" }, "round low end"),
        sound (kindFactory, "Acid Line", "Bass", "Factory", 0, 1, 1, 0, { "Bright" }),
        sound (kindFactory, "Glass Lead", "Lead", "Factory", 0, 1, 2, -1, { "Bright" }),
        sound (kindFactory, "Slow Pad 10", "Pad", "Factory", 0, 1, 3, -1, { "Warm" }),
        sound (kindFactory, "Slow Pad 9", "Pad", "Factory", 0, 2, 4, -1),
        sound (kindPack, "Ice Keys", "Keys", "Norrid", 3, 1, 5, 2, {}, "", "norrid"),
        sound (kindFactory, "Old Bass", "Bass", "Legacy", 9, 1, 6, -1),
        sound (kindUser, "Mine", "Lead", "Your sounds", 7, tesk::kUnrankedCatalogueRank, 7, -1),
        sound (kindFactory, "Weird", "Choir", "Factory", 0, 1, 8, -1),
    };
    // A favourite is keyed by its kind and name joined with a bar, so sounds of different kinds
    // can share a name without sharing the mark.
    list.favourites = { "user|Mine", "factory|Glass Lead" };
    return list;
}

// Keeps the order of rows, so comparing the joined result checks sorting as well as membership.
juce::StringArray namesOf (const SoundFilter& filter, const std::vector<int>& rows)
{
    juce::StringArray names;
    for (const int row : rows)
        names.add (filter.soundList.sounds[(size_t) row].name);
    return names;
}

// The id of a shelf item is the shelf number as text: "0" is Featured, "1" Favourites and "2" All
// sounds. Type and pack items use their name for both id and label.
ShelfItem shelfItem (const char* id) { return { ShelfItem::shelfItem, id, {} }; }
ShelfItem typeItem (const char* type) { return { ShelfItem::typeItem, type, type }; }
ShelfItem packItem (const char* label) { return { ShelfItem::packItem, label, label }; }
} // namespace

TEST (SoundFilter, SearchLooksThroughEveryFieldAndPickedTagsMustAllBeCarried)
{
    const auto list = library();
    struct Case
    {
        const char* search;
        juce::StringArray tags;
        const char* found; // A-Z over All sounds
    };
    // Search text is trimmed and ignores case, and it also looks in tags and description: "dark
    // warm" matches two tags of Deep Sub in a row, "low end" its description. Picked tags must
    // match exactly, so "bright" finds nothing where "Bright" finds two sounds. Slow Pad 9 comes
    // before Slow Pad 10 because A-Z compares the digits as numbers.
    const Case cases[] = {
        { "deep", {}, "Deep Sub" },
        { "PAD", {}, "Slow Pad 9,Slow Pad 10" },
        { "norrid", {}, "Ice Keys" },
        { "Legacy Bass", {}, "Old Bass" }, // only the joined pack label and type hold it
        { "dark warm", {}, "Deep Sub" },
        { "low end", {}, "Deep Sub" },
        { "  glass  ", {}, "Glass Lead" },
        { "zzz", {}, "" },
        { "", { "Bright" }, "Acid Line,Glass Lead" },
        { "acid", { "Bright" }, "Acid Line" },
        { "", { "Bright", "Warm" }, "" },
        { "", { "bright" }, "" },
        { "", { "Nowhere" }, "" },
    };
    for (const auto& c : cases)
    {
        SoundFilter filter (list);
        filter.shelf = SoundFilter::allSounds;
        filter.sortMode = SoundFilter::sortAtoZ;
        filter.searchText = c.search;
        filter.selectedTags = c.tags;
        EXPECT_EQ (namesOf (filter, filter.buildRows()).joinIntoString (","), juce::String (c.found))
            << c.search << " / " << c.tags.joinIntoString (",");
    }
}

TEST (SoundFilter, CountsApplyEachItemsOwnFiltersAndSelectionFollowsTheShelf)
{
    const auto list = library();
    SoundFilter filter (list);
    filter.shelf = SoundFilter::allSounds;
    filter.typeFilter = "Bass";
    filter.packFilter = "Factory";

    // All sounds is the current shelf, yet its item is not marked while a type or pack filter
    // narrows it. The marks move to the type and pack items instead.
    EXPECT_FALSE (filter.isItemSelected (shelfItem ("2")));
    EXPECT_TRUE (filter.isItemSelected (typeItem ("Bass")));
    EXPECT_TRUE (filter.isItemSelected (packItem ("Factory")));
    EXPECT_FALSE (filter.isItemSelected (packItem ("Norrid")));

    struct Case
    {
        ShelfItem item;
        int count;
    };
    // A type or pack item is counted as if it replaced the filter of its own kind while the other
    // kind stays. With Bass and Factory set, the Legacy item keeps Bass and finds Old Bass, while
    // the Bass item keeps Factory and finds Deep Sub and Acid Line.
    const Case cases[] = {
        { shelfItem ("0"), 3 },
        { shelfItem ("1"), 2 },
        { shelfItem ("2"), 10 }, // ignores the type and pack filters
        { typeItem ("Bass"), 2 },
        { typeItem ("Pad"), 2 },  // type filter not applied, pack filter is
        { typeItem ("808"), 0 },
        { packItem ("Legacy"), 1 }, // pack filter not applied, type filter is
        { packItem ("Norrid"), 0 },
        { packItem ("Your sounds"), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (filter.countFor (c.item), c.count) << c.item.id;

    // Tag counts do keep both filters: Glass Lead is also Bright and Slow Pad 10 also Warm, but
    // neither is a Bass.
    EXPECT_EQ (filter.countWithTag ("Bright"), 1);
    EXPECT_EQ (filter.countWithTag ("Warm"), 1);

    // Shelf counts ignore type and pack but follow the search: Deep Sub, Acid Line and Old Bass
    // match by their type.
    filter.searchText = "bass";
    EXPECT_EQ (filter.countFor (shelfItem ("2")), 3);

    filter.typeFilter.clear();
    filter.packFilter.clear();
    EXPECT_TRUE (filter.isItemSelected (shelfItem ("2")));
    filter.shelf = SoundFilter::favourites;
    EXPECT_TRUE (filter.isItemSelected (shelfItem ("1")));
    EXPECT_FALSE (filter.isItemSelected (shelfItem ("2")));
}

TEST (SoundFilter, ShelfItemsListEveryTypeAndThePacksInGroupOrderWithYourSoundsAlways)
{
    auto list = library();
    // Position 8 is the one user preset, so the "Your sounds" item has to appear with nothing in
    // it.
    list.sounds.erase (list.sounds.begin() + 8); // no user preset
    SoundFilter filter (list);
    juce::StringArray labels;
    for (const auto& item : filter.shelfItems())
        labels.add (juce::String (item.kind) + ":" + item.label);
    // Kind -1 marks a heading. Packs follow their group order, 0, 3, 7 and 9, which puts the empty
    // "Your sounds" before Legacy. Choir is not listed, being outside the seven types.
    EXPECT_EQ (labels.joinIntoString (","),
               "0:Featured,0:Favourites,0:All sounds,-1:Type,1:Bass,1:808,1:Lead,1:Pad,1:Keys,1:Pluck,1:FX,"
               "-1:Packs,2:Factory,2:Norrid,2:Your sounds,2:Legacy");
    EXPECT_EQ (filter.countFor (packItem ("Your sounds")), 0);
    EXPECT_EQ (filter.searchPlaceholder(), "Search 9 sounds");
}

TEST (SoundFilter, RowOrderBySortModeShelfAndPack)
{
    const auto list = library();
    struct Case
    {
        int shelf;
        int sort;
        const char* pack;
        const char* order;
    };
    // Best sorts by place within the type, then by type: Acid Line, Glass Lead, Slow Pad 10 and
    // Ice Keys lead their types and so come before Deep Sub, the second Bass. Weird, of no listed
    // type, goes ahead of them, and Init and Legacy go last. Featured uses its own order instead,
    // which puts Deep Sub before Ice Keys. Under the Factory pack Init stays on top even in A-Z,
    // while without a pack filter A-Z files it under I.
    const Case cases[] = {
        { 2, SoundFilter::sortBest, "",
          "Weird,Acid Line,Glass Lead,Slow Pad 10,Ice Keys,Deep Sub,Mine,Slow Pad 9,Init,Old Bass" },
        { 2, SoundFilter::sortAtoZ, "",
          "Acid Line,Deep Sub,Glass Lead,Ice Keys,Init,Mine,Old Bass,Slow Pad 9,Slow Pad 10,Weird" },
        { 2, SoundFilter::sortPack, "",
          "Init,Deep Sub,Acid Line,Glass Lead,Slow Pad 10,Slow Pad 9,Weird,Ice Keys,Mine,Old Bass" },
        { 0, SoundFilter::sortBest, "", "Acid Line,Deep Sub,Ice Keys" },
        { 1, SoundFilter::sortBest, "", "Glass Lead,Mine" },
        { 2, SoundFilter::sortAtoZ, "Factory", "Init,Acid Line,Deep Sub,Glass Lead,Slow Pad 9,Slow Pad 10,Weird" },
        { 2, SoundFilter::sortBest, "Factory", "Init,Weird,Acid Line,Glass Lead,Slow Pad 10,Deep Sub,Slow Pad 9" },
        { 2, SoundFilter::sortPack, "Factory", "Init,Deep Sub,Acid Line,Glass Lead,Slow Pad 10,Slow Pad 9,Weird" },
    };
    for (const auto& c : cases)
    {
        SoundFilter filter (list);
        filter.shelf = c.shelf;
        filter.sortMode = c.sort;
        filter.packFilter = c.pack;
        EXPECT_EQ (namesOf (filter, filter.buildRows()).joinIntoString (","), juce::String (c.order))
            << "shelf " << c.shelf << " sort " << c.sort << " pack " << c.pack;
    }
}

TEST (SoundFilter, BestRanksCountWithinTypeAmongShownSoundsAndLegacyApart)
{
    const auto list = library();
    SoundFilter filter (list);
    filter.shelf = SoundFilter::allSounds;
    filter.searchText = "bass"; // Deep Sub, Acid Line, Old Bass
    std::vector<int> rows;
    // Rows go in by list position, Deep Sub before the better ranked Acid Line, so bestRanks has
    // to order them by rank itself.
    for (int i = 0; i < (int) list.sounds.size(); ++i)
        if (filter.matchesFilters (list.sounds[(size_t) i]))
            rows.push_back (i);
    // Init does not match the search and is added by hand, to show that it gets no place even when
    // it is among the rows.
    rows.push_back (0);
    // The result is indexed by position in the sound list, not by position in rows, and places
    // count from 0.
    const auto ranks = filter.bestRanks (rows);
    EXPECT_EQ (ranks[2], 0); // Acid Line, rank 1
    EXPECT_EQ (ranks[1], 1); // Deep Sub, rank 2
    EXPECT_EQ (ranks[7], 0); // Old Bass counts among the legacy sounds
    EXPECT_EQ (ranks[0], SoundFilter::kUnrankedBest);
    EXPECT_EQ (ranks[3], SoundFilter::kUnrankedBest); // not shown
}

TEST (SoundFilter, CurrentSoundMatchesNameAndPack)
{
    auto list = library();
    // Shares its name with the factory sound at position 3. Appending it leaves the other
    // positions as they were.
    list.sounds.push_back (sound (kindUser, "Glass Lead", "Pad", "Your sounds", 7, 0, 9, -1));
    SoundFilter filter (list);
    // The number after the slash is the sound's kind: 0 factory, 1 pack, 2 user, 3 Init. It tells
    // apart two sounds of the same name.
    const auto nameOf = [&] (const char* name, const char* pack) {
        const auto* s = filter.currentSound (name, pack);
        return s == nullptr ? juce::String ("none") : s->name + "/" + juce::String (s->kind);
    };
    EXPECT_EQ (nameOf ("Init", ""), "Init/3");
    EXPECT_EQ (nameOf ("Ice Keys", "norrid"), "Ice Keys/1");
    EXPECT_EQ (nameOf ("Ice Keys", ""), "none");
    EXPECT_EQ (nameOf ("Deep Sub", "norrid"), "none");
    EXPECT_EQ (nameOf ("Mine", ""), "Mine/2");
    EXPECT_EQ (nameOf ("Glass Lead", ""), "Glass Lead/0"); // the factory sound comes first
    EXPECT_EQ (nameOf ("Gone", ""), "none");

    // The pack filter has to match the sound's pack label before the list scrolls to it; Init
    // carries the Factory label. A false second argument prevents scrolling even when the pack
    // matches.
    filter.packFilter = "Norrid";
    EXPECT_FALSE (filter.scrollsToCurrent (list.sounds[0], true));
    EXPECT_TRUE (filter.scrollsToCurrent (list.sounds[6], true));
    filter.packFilter = "Factory";
    EXPECT_TRUE (filter.scrollsToCurrent (list.sounds[0], true));
    EXPECT_FALSE (filter.scrollsToCurrent (list.sounds[0], false));
}

TEST (SoundFilter, ClearShowsForAnyFilterUnlessAnInstallReports)
{
    const auto list = library();
    SoundFilter filter (list);
    // A shelf alone is not a filter, so there is nothing to clear yet.
    filter.shelf = SoundFilter::favourites;
    EXPECT_FALSE (filter.clearVisible ({}));
    // Blanks alone do not count as a search, in line with the trimming that the search itself
    // does.
    filter.searchText = "   ";
    EXPECT_FALSE (filter.clearVisible ({}));
    filter.searchText = " a ";
    EXPECT_TRUE (filter.clearVisible ({}));
    // The search still stands here; it is the status text that hides the clear control.
    EXPECT_FALSE (filter.clearVisible ("Installing"));
    filter.searchText.clear();
    filter.selectedTags.add ("Warm");
    EXPECT_TRUE (filter.clearVisible ({}));
}

TEST (ExpansionNotice, NamesNoPacksTheFirstRefusedFileAndNewerVersions)
{
    tesk::SoundCatalogue catalogue;
    // Versions are compared number by number. An installed 2.1 equals 2.1.0 and gives no notice,
    // while 2.1.0 is older than 2.10 because 1 is less than 10. The entry with no version gives no
    // notice either.
    catalogue.packs["norrid"] = { "Norrid", "2.1.0" };
    catalogue.packs["vale"] = { "Vale", "2.10" };
    catalogue.packs["quiet"] = { "Quiet", "" };

    const auto pack = [] (const char* id, const char* version) {
        auto p = std::make_shared<tesk::ui::ExpansionPack>();
        p->packId = id;
        p->packVersion = version;
        return std::shared_ptr<const tesk::ui::ExpansionPack> (p);
    };

    EXPECT_EQ (expansionNotice ({}, {}, catalogue),
               "No expansions yet. Press Add expansion and choose the .zip you downloaded from your Morvane account.");

    // The first note, flagged true, tells of a superseded pack and is passed over. Of the two
    // refused files only the first is named, so the notice stays short.
    const std::vector<tesk::ui::ScanNote> notes {
        { "/x/Old.teskpack", "packId a version 1 is superseded by version 2 in New.teskpack", true },
        { "/x/Broken.teskpack", "not a pack", false },
        { "/x/Other.teskpack", "too large", false },
    };
    EXPECT_EQ (expansionNotice ({ pack ("norrid", "2.1"), pack ("vale", "2.1.0"), pack ("quiet", "1") }, notes, catalogue),
               "Skipped Broken.teskpack: not a pack\n"
               "Vale 2.10 is out (you have 2.1.0). Download it from your account, then Add expansion.");
    // An installed 3 is ahead of the catalogue's 2.10, and with no notes either the notice is
    // empty.
    EXPECT_EQ (expansionNotice ({ pack ("vale", "3") }, {}, catalogue), "");
}

TEST (ExpansionNotice, TooltipShowsTheFolderUnderHomeAsTilde)
{
    EXPECT_EQ (addExpansionTooltip (juce::File ("/home/ana/.config/Morvane Audio/Tesk/Expansions"), juce::File ("/home/ana")),
               "Add expansion\nChoose the .zip you downloaded from your Morvane account, or drop it anywhere on Tesk. "
               "Tesk keeps packs in ~/.config/Morvane Audio/Tesk/Expansions.");
    // A folder outside home is shown with its full path. A default juce::File has an empty path,
    // which leaves only the full stop.
    EXPECT_TRUE (addExpansionTooltip (juce::File ("/srv/packs"), juce::File ("/home/ana")).endsWith ("in /srv/packs."));
    EXPECT_TRUE (addExpansionTooltip (juce::File(), juce::File ("/home/ana")).endsWith ("Tesk keeps packs in ."));
}
