/*
 * Decides which sounds of a list are shown, in what order, and what number stands beside each
 * shelf entry. Search text and tags form one test, and the shelf, type and pack tests are added to
 * it for the rows, while the counts leave some of them out. buildRows filters first, ranks the
 * survivors by strength within their type, and then sorts list indices with those ranks. Nothing
 * is cached, so each call reads the filter fields as they stand. Two free functions build the
 * expansion notice and tooltip texts.
 */
#include "ui/library/SoundFilter.h"

#include <algorithm>
#include <optional>

namespace tesk::ui::library
{
// An unknown type gives -1 and therefore sorts ahead of the listed ones.
int typeOrder (const Sound& sound)
{
    return soundTypes().indexOf (sound.type, false);
}

bool isLegacy (const Sound& sound)
{
    return sound.groupOrder > 8;
}

namespace
{
bool containsIgnoringCase (const juce::String& field, const juce::String& query)
{
    return field.containsIgnoreCase (query);
}
} // namespace

bool SoundFilter::matchesSearch (const Sound& sound) const
{
    const auto query = trimmedSearch();
    if (query.isNotEmpty())
    {
        // The query is not split into words: it has to appear whole in one of these strings. Pack
        // label and type are also tried joined, so that a query such as "Factory Bass" can match,
        // and the joined tags let it span two neighbouring tags.
        const bool found = containsIgnoringCase (sound.name, query)
                           || containsIgnoringCase (sound.type, query)
                           || containsIgnoringCase (sound.packLabel, query)
                           || containsIgnoringCase (sound.packLabel + " " + sound.type, query)
                           || containsIgnoringCase (sound.tags.joinIntoString (" "), query)
                           || containsIgnoringCase (sound.desc, query);
        if (! found)
            return false;
    }

    // A sound needs every selected tag, compared with case, so each further tag can only narrow
    // the result.
    for (const auto& tag : selectedTags)
        if (! sound.tags.contains (tag, false))
            return false;
    return true;
}

bool SoundFilter::onShelf (const Sound& sound, int shelfNumber) const
{
    // A negative featuredOrder means the sound is not featured. Shelf numbers other than these two
    // let every sound through.
    if (shelfNumber == featured)
        return sound.featuredOrder >= 0;
    if (shelfNumber == favourites)
        return soundList.favourites.contains (sound.key(), false);
    return true;
}

bool SoundFilter::matchesFilters (const Sound& sound) const
{
    return matchesSearch (sound)
           && onShelf (sound, shelf)
           && (typeFilter.isEmpty() || sound.type == typeFilter)
           && (packFilter.isEmpty() || sound.packLabel == packFilter);
}

bool SoundFilter::isItemSelected (const ShelfItem& item) const
{
    switch (item.kind)
    {
        case ShelfItem::shelfItem:
            // "All sounds" counts as selected only while no type or pack narrows it. The other two
            // shelves stay selected next to a type or pack filter.
            if (item.id == "2")
                return shelf == allSounds && typeFilter.isEmpty() && packFilter.isEmpty();
            return shelf == item.id.getIntValue();
        case ShelfItem::typeItem:
            return typeFilter == item.id;
        case ShelfItem::packItem:
            return packFilter == item.id;
        default:
            return false;
    }
}

// Each number leaves out the filter its own kind of item sets. With type "Bass" picked, the "Pad"
// item still counts pads on the current shelf and pack, not zero. Shelf items ignore both type and
// pack.
int SoundFilter::countFor (const ShelfItem& item) const
{
    switch (item.kind)
    {
        case ShelfItem::shelfItem:
        {
            const int number = item.id.getIntValue();
            return countSounds (soundList, [&] (const Sound& s) { return matchesSearch (s) && onShelf (s, number); });
        }
        case ShelfItem::typeItem:
            return countSounds (soundList, [&] (const Sound& s) {
                return matchesSearch (s) && onShelf (s, shelf) && s.type == item.id
                       && (packFilter.isEmpty() || s.packLabel == packFilter);
            });
        case ShelfItem::packItem:
            return countSounds (soundList, [&] (const Sound& s) {
                return matchesSearch (s) && onShelf (s, shelf) && s.packLabel == item.id
                       && (typeFilter.isEmpty() || s.type == typeFilter);
            });
        default:
            return 0;
    }
}

// Tags already picked still apply, so the number is what would remain after adding this one. For a
// tag that is already selected it equals the current row count.
int SoundFilter::countWithTag (const juce::String& tag) const
{
    return countSounds (soundList, [&] (const Sound& s) { return matchesFilters (s) && s.tags.contains (tag, false); });
}

// The first match in list order wins. The result points into soundList, so it must not be kept
// across a change to that list.
const Sound* SoundFilter::currentSound (const juce::String& patchName, const juce::String& patchPack) const
{
    for (const auto& sound : soundList.sounds)
    {
        if (sound.name != patchName)
            continue;
        if (sound.kind == kindInit && patchName != "Init")
            continue;
        // Pack sounds are told apart by pack id, not by the label shown. Any other kind matches
        // only a patch that carries no pack.
        const bool packMatches = sound.kind == kindPack ? sound.packId == patchPack : patchPack.isEmpty();
        if (packMatches)
            return &sound;
    }
    return nullptr;
}

std::vector<PackKey> SoundFilter::packKeys() const
{
    std::vector<PackKey> keys;
    for (const auto& sound : soundList.sounds)
    {
        // Group and label together make the key, so one label in two groups gives two entries.
        const PackKey key { sound.groupOrder, sound.packLabel };
        if (std::find (keys.begin(), keys.end(), key) == keys.end())
            keys.push_back (key);
    }
    // The entry is added even when no sound belongs to it, so that the shelf can show it with a
    // count of 0. It goes in before the sort, which puts it in its place by group.
    if (std::none_of (keys.begin(), keys.end(), [] (const PackKey& k) { return k.label == "Your sounds"; }))
        keys.push_back ({ 7, "Your sounds" });
    std::sort (keys.begin(), keys.end());
    return keys;
}

std::vector<ShelfItem> SoundFilter::shelfItems() const
{
    // The ids are the Shelf values as text. countFor and isItemSelected turn them back into
    // numbers, so they have to change together with the enum.
    std::vector<ShelfItem> items {
        { ShelfItem::shelfItem, "0", "Featured" },
        { ShelfItem::shelfItem, "1", "Favourites" },
        { ShelfItem::shelfItem, "2", "All sounds" },
        { ShelfItem::heading, {}, "Type" },
    };
    for (const auto& type : soundTypes())
        items.push_back ({ ShelfItem::typeItem, type, type });
    items.push_back ({ ShelfItem::heading, {}, "Packs" });
    for (const auto& key : packKeys())
        items.push_back ({ ShelfItem::packItem, key.label, key.label });
    return items;
}

// The result is indexed by position in the whole list, not by position in rows. Sounds outside
// rows and Init sounds keep kUnrankedBest. Two basses and one pad, none of them legacy, get 0 and
// 1 for the basses and 0 for the pad, which lets the Best order mix types instead of listing one
// after the other.
std::vector<int> SoundFilter::bestRanks (const std::vector<int>& rows) const
{
    const auto& sounds = soundList.sounds;
    auto byStrength = rows;
    // Legacy class and type come first so that each group forms one unbroken run, which the
    // numbering below relies on.
    std::stable_sort (byStrength.begin(), byStrength.end(), [&] (int ia, int ib) {
        const auto& a = sounds[(size_t) ia];
        const auto& b = sounds[(size_t) ib];
        if (isLegacy (a) != isLegacy (b))
            return ! isLegacy (a);
        if (typeOrder (a) != typeOrder (b))
            return typeOrder (a) < typeOrder (b);
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.index < b.index;
    });

    std::vector<int> ranks (sounds.size(), kUnrankedBest);
    int counter = 0;
    std::optional<std::pair<int, bool>> previous;
    for (const int row : byStrength)
    {
        const auto& sound = sounds[(size_t) row];
        if (sound.kind == kindInit)
            continue;
        const std::pair<int, bool> kindOfSound { typeOrder (sound), isLegacy (sound) };
        // previous starts empty and so differs from any pair; the first ranked sound opens a group
        // the same way as a later change of type or class does.
        if (previous != kindOfSound)
        {
            counter = 0;
            previous = kindOfSound;
        }
        ranks[(size_t) row] = counter++;
    }
    return ranks;
}

bool SoundFilter::rowBefore (const Sound& a, const Sound& b, const std::vector<int>& ranks) const
{
    const bool aInit = a.kind == kindInit;
    const bool bInit = b.kind == kindInit;
    // Under the Factory filter Init sounds lead in every sort mode, which is why this test comes
    // before the mode is looked at.
    if (packFilter == "Factory" && aInit != bInit)
        return aInit;

    // Natural order reads digits as numbers and ignores case: "Bass 2" comes before "Bass 10".
    // Equal names keep their list order through the stable sort in buildRows.
    if (sortMode == sortAtoZ)
        return a.name.compareNatural (b.name, false) < 0;

    if (sortMode == sortPack)
    {
        if (a.groupOrder != b.groupOrder)
            return a.groupOrder < b.groupOrder;
        if (a.packLabel != b.packLabel)
            return a.packLabel.compare (b.packLabel) < 0;
        return a.index < b.index;
    }

    // Only Best order gets this far, so the hand-set featured order gives way to the other two
    // sort modes.
    if (shelf == featured)
        return a.featuredOrder < b.featuredOrder;

    if (isLegacy (a) != isLegacy (b))
        return ! isLegacy (a);
    // Outside the Factory filter Init sounds go behind the others of their class.
    if (aInit != bInit)
        return bInit;
    // The index comes from the sound's address, so a and b must be elements of soundList.sounds
    // itself; a copy would give a meaningless index.
    const auto rankOf = [&] (const Sound& s) { return ranks[(size_t) (&s - soundList.sounds.data())]; };
    if (rankOf (a) != rankOf (b))
        return rankOf (a) < rankOf (b);
    // Equal ranks are common, since each type has its own 0, 1 and so on. Type order then decides,
    // giving the best of each type in turn, then the second best.
    if (typeOrder (a) != typeOrder (b))
        return typeOrder (a) < typeOrder (b);
    return a.index < b.index;
}

std::vector<int> SoundFilter::buildRows() const
{
    std::vector<int> rows;
    for (size_t i = 0; i < soundList.sounds.size(); ++i)
        if (matchesFilters (soundList.sounds[i]))
            rows.push_back ((int) i);

    // Ranks are taken from the filtered rows before sorting, so hidden sounds leave no gaps in the
    // numbering.
    const auto ranks = bestRanks (rows);
    std::stable_sort (rows.begin(), rows.end(), [&] (int a, int b) {
        return rowBefore (soundList.sounds[(size_t) a], soundList.sounds[(size_t) b], ranks);
    });
    return rows;
}

bool SoundFilter::clearVisible (const juce::String& installHeadline) const
{
    // Shelf and sort mode do not count as filters here, and a search of nothing but spaces does
    // not either.
    const bool filtered = typeFilter.isNotEmpty() || packFilter.isNotEmpty() || ! selectedTags.isEmpty()
                          || trimmedSearch().isNotEmpty();
    return filtered && installHeadline.isEmpty();
}

juce::String SoundFilter::searchPlaceholder() const
{
    return "Search " + juce::String ((int) soundList.sounds.size()) + " sounds";
}

bool SoundFilter::scrollsToCurrent (const Sound& current, bool scroll) const
{
    // An Init sound is scrolled to only under the Factory filter, where rowBefore puts it at the
    // top.
    return scroll && ! (current.kind == kindInit && packFilter != "Factory");
}

juce::String expansionNotice (const std::vector<std::shared_ptr<const ExpansionPack>>& installed,
                              const std::vector<ScanNote>& lastScan,
                              const SoundCatalogue& catalogue)
{
    juce::String notice;
    // The line break goes in front of a line and only when text is already there, so the notice
    // neither starts nor ends with one.
    const auto addLine = [&notice] (const juce::String& line) {
        if (notice.isNotEmpty())
            notice << "\n";
        notice << line;
    };

    if (installed.empty())
        notice = "No expansions yet. Press Add expansion and choose the .zip you downloaded from your Morvane account.";

    // Superseded notes are passed over, and only the first of the rest is reported, however many
    // files were refused.
    const auto refused = std::find_if (lastScan.begin(), lastScan.end(), [] (const ScanNote& n) { return ! n.superseded; });
    if (refused != lastScan.end())
        addLine ("Skipped " + juce::File (refused->file).getFileName() + ": " + refused->message);

    for (const auto& pack : installed)
    {
        if (pack == nullptr)
            continue;
        const auto listed = catalogue.packs.find (pack->packId);
        // A pack that the catalogue does not list, or lists without a latest version, gets no
        // line.
        if (listed == catalogue.packs.end() || listed->second.latest.isEmpty())
            continue;
        if (compareVersions (pack->packVersion, listed->second.latest) < 0)
            addLine (listed->second.name + " " + listed->second.latest + " is out (you have " + pack->packVersion
                     + "). Download it from your account, then Add expansion.");
    }
    return notice;
}

juce::String addExpansionTooltip (const juce::File& folder, const juce::File& home)
{
    auto path = folder == juce::File() ? juce::String() : folder.getFullPathName();
    const auto homePath = home == juce::File() ? juce::String() : home.getFullPathName();
    // An empty home would match the start of any path and put "~" in front of it, hence the first
    // test. With home /home/user, /home/user/Packs becomes ~/Packs.
    if (homePath.isNotEmpty() && path.startsWith (homePath))
        path = "~" + path.substring (homePath.length());
    return "Add expansion\nChoose the .zip you downloaded from your Morvane account, or drop it anywhere on Tesk. "
           "Tesk keeps packs in "
           + path + ".";
}
} // namespace tesk::ui::library
