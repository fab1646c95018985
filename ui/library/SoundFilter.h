#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionRegistry.h"
#include "processor/presets/SoundCatalogue.h"
#include "processor/presets/SoundList.h"

namespace tesk::ui::library
{
// Index in soundTypes, exact; -1 for any other type.
int typeOrder (const Sound& sound);
// Groups above 8 are the old banks.
bool isLegacy (const Sound& sound);

struct ShelfItem
{
    enum Kind : int
    {
        heading = -1,
        shelfItem = 0,
        typeItem = 1,
        packItem = 2
    };

    int kind = shelfItem;
    juce::String id;
    juce::String label;

    bool operator== (const ShelfItem& other) const
    {
        return kind == other.kind && id == other.id && label == other.label;
    }
};

struct PackKey
{
    int group = 0;
    juce::String label;

    bool operator== (const PackKey& other) const { return group == other.group && label == other.label; }
    bool operator< (const PackKey& other) const
    {
        return group != other.group ? group < other.group : label.compare (other.label) < 0;
    }
};

// What the Library shows of a sound list: one shelf, an optional type and pack, the picked tags
// and the search text, with the counts, Best ranks and row order. Never changes a sound.
class SoundFilter
{
public:
    enum Shelf : int
    {
        featured = 0,
        favourites = 1,
        allSounds = 2
    };

    enum SortMode : int
    {
        sortBest = 0,
        sortAtoZ = 1,
        sortPack = 2
    };

    static constexpr int kUnrankedBest = 2097152;

    explicit SoundFilter (const SoundList& list) : soundList (list) {}

    int shelf = featured;
    int sortMode = sortBest;
    juce::String typeFilter;
    juce::String packFilter;
    juce::StringArray selectedTags;
    juce::String searchText; // as typed; trimmed whenever read

    bool matchesSearch (const Sound& sound) const;
    bool onShelf (const Sound& sound, int shelfNumber) const;
    bool matchesFilters (const Sound& sound) const;

    bool isItemSelected (const ShelfItem& item) const;
    int countFor (const ShelfItem& item) const;
    int countWithTag (const juce::String& tag) const;

    // The sound a patch of this name and pack came from, or null.
    const Sound* currentSound (const juce::String& patchName, const juce::String& patchPack) const;

    // Shelves, the seven types, then the packs with "Your sounds" always among them.
    std::vector<ShelfItem> shelfItems() const;
    std::vector<PackKey> packKeys() const;

    // Indices into the list of the sounds that pass the filters, in display order.
    std::vector<int> buildRows() const;
    // One slot per sound: its strength position among the given rows of its type and class.
    std::vector<int> bestRanks (const std::vector<int>& rows) const;

    bool clearVisible (const juce::String& installHeadline) const;
    juce::String searchPlaceholder() const;

    // Whether a row of the current sound should scroll into view when it is selected.
    bool scrollsToCurrent (const Sound& current, bool scroll) const;

    const SoundList& soundList;

private:
    juce::String trimmedSearch() const { return searchText.trim(); }
    bool rowBefore (const Sound& a, const Sound& b, const std::vector<int>& ranks) const;
};

// The lines under the shelves about expansions: none installed, the first file the last scan
// refused, packs with a newer version out.
juce::String expansionNotice (const std::vector<std::shared_ptr<const ExpansionPack>>& installed,
                              const std::vector<ScanNote>& lastScan,
                              const SoundCatalogue& catalogue);

// The Add expansion tooltip, naming the first expansion folder with the home folder as "~".
juce::String addExpansionTooltip (const juce::File& folder, const juce::File& home);
} // namespace tesk::ui::library
