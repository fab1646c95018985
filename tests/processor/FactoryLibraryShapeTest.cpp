/*
 * Checks the library files in the source tree against fixed counts and against the known
 * parameters, modulation routes and wavetables. The tests load their files afresh and share no
 * state, so they can run in any order. The bulk of the work is in inspect, which walks a bank
 * once, returns a Tally to compare with the expected numbers and collects rule breaks in a list
 * that must stay empty. Rules for a single file, and the agreement between catalogue and banks,
 * are checked in the tests themselves. A change to the library that alters a count needs the
 * numbers here changed with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/modulation/ModDestinations.h"
#include "engine/oscillators/WavetableFactory.h"
#include "tests/support/ParameterTable.h"
#include "tests/processor/FactoryLibraryFiles.h"

using namespace tesk::test;

namespace
{
// Linear search by exact id. The result points into parameterTable, and null means the id is
// unknown, which inspect reports as a fault.
const ParameterRow* findParameter (const juce::String& id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return &row;
    return nullptr;
}

// Totals over one whole bank. The sets hold distinct values, so their sizes count different ids or
// tables, while the plain integers count each occurrence.
struct Tally
{
    int presets = 0, params = 0, routes = 0, tables = 0, mpe = 0;
    // The minima start at 1 << 30 so that the first preset replaces them, and maxSlot starts at -1
    // because 0 is a valid slot. A bank without presets leaves these start values in place.
    int minParams = 1 << 30, maxParams = 0, minRoutes = 1 << 30, maxRoutes = 0, maxSlot = -1, longestName = 0;
    std::map<juce::String, int> tags;
    std::set<juce::String> paramIds, tableNames, sources, tableSlots;
    int routesWithCurve = 0;
};

// Walks a bank, recording its shape and adding one line per preset that breaks a rule every
// bank and pack must keep, whatever its shape.
Tally inspect (const juce::XmlElement& root, juce::StringArray& faults)
{
    // A broken rule adds to faults and the walk goes on, so one run lists the problems of the
    // whole bank instead of stopping at the first.
    Tally t;

    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! child->hasTagName ("TESKPRESET"))
            continue;

        const auto name = child->getStringAttribute ("presetName");
        const auto fault = [&faults, &name] (const juce::String& what) { faults.add (name + ": " + what); };

        ++t.presets;
        ++t.tags[child->getStringAttribute ("presetTag")];
        t.longestName = std::max (t.longestName, name.length());
        t.mpe += child->getIntAttribute ("mpe") != 0 ? 1 : 0;

        int params = 0, routes = 0;
        // These sets start empty for each preset: an id or slot may recur in another preset but
        // not within the same one.
        std::set<juce::String> ids;
        std::set<int> slots;
        std::set<juce::String> routedMacros;

        for (auto* e = child->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        {
            if (e->hasTagName ("P"))
            {
                ++params;
                const auto id = e->getStringAttribute ("id");
                const auto v = e->getStringAttribute ("v").getDoubleValue();
                t.paramIds.insert (id);

                if (! ids.insert (id).second)
                    fault ("parameter " + id + " listed twice");

                // The null test must come first, as the later branches read row. They form one
                // chain, so a parameter yields at most one of these three faults. The isfinite
                // test is needed because NaN compares false with both limits and would otherwise
                // pass as in range.
                if (const auto* row = findParameter (id); row == nullptr)
                    fault ("unknown parameter " + id);
                else if (! std::isfinite (v) || v < row->minValue || v > row->maxValue)
                    fault (id + " = " + e->getStringAttribute ("v") + " is outside its range");
                else if (row->kind != ParameterKind::floating && v != std::round (v))
                    fault (id + " = " + e->getStringAttribute ("v") + " is not a whole step");
            }
            else if (e->hasTagName ("R"))
            {
                ++routes;
                // A missing slot reads as -1 and so fails the range check below.
                const auto slot = e->getIntAttribute ("slot", -1);
                const auto src = e->getStringAttribute ("src");
                const auto depth = e->getStringAttribute ("depth").getDoubleValue();
                t.sources.insert (src);
                t.maxSlot = std::max (t.maxSlot, slot);
                t.routesWithCurve += e->hasAttribute ("curve") ? 1 : 0;

                // Slots run from 0 to 47. The insert comes last, so only a valid slot is recorded;
                // a second route on slot 5 finds it already in the set and is reported.
                if (slot < 0 || slot > 47 || ! slots.insert (slot).second)
                    fault ("route slot " + juce::String (slot) + " is invalid or taken twice");
                if (tesk::modSourceIndex (src) == tesk::modSrc::none)
                    fault ("unknown route source " + src);
                if (tesk::modDestinationIndex (e->getStringAttribute ("dst")) < 0)
                    fault ("unknown route destination " + e->getStringAttribute ("dst"));
                // Written as a negated range so that a NaN depth is refused too: both comparisons
                // are false for it.
                if (! (depth >= -1.0 && depth <= 1.0))
                    fault ("route depth " + e->getStringAttribute ("depth") + " outside -1..1");
                // A route of depth 0 moves nothing, so it does not count as a route for its macro
                // in the check further down.
                if (src.startsWith ("macro") && depth != 0.0)
                    routedMacros.insert (src);
            }
            else if (e->hasTagName ("T"))
            {
                ++t.tables;
                const auto table = e->getStringAttribute ("table");
                t.tableNames.insert (table);
                t.tableSlots.insert (e->getStringAttribute ("slot"));

                if (! tesk::WavetableFactory::contains (table))
                    fault ("unknown table " + table);
                // Table slots run from 1 to 3, unlike route slots, which start at 0. A missing
                // slot reads as -1 and is refused.
                if (const auto slot = e->getIntAttribute ("slot", -1); slot < 1 || slot > 3)
                    fault ("table slot " + e->getStringAttribute ("slot"));
            }
        }

        // A caption without a route is a knob that does nothing on the Play page.
        for (int m = 1; m <= 4; ++m)
        {
            // The caption is trimmed first, so one made of spaces counts as missing.
            if (child->getStringAttribute ("macroName" + juce::String (m)).trim().isEmpty())
                fault ("macro " + juce::String (m) + " has no caption");
            if (routedMacros.count ("macro" + juce::String (m)) == 0)
                fault ("macro " + juce::String (m) + " has no route");
        }

        // Folds this preset into the bank: two presets with 14 and 25 parameters give a total of
        // 39, a minimum of 14 and a maximum of 25.
        t.params += params;
        t.routes += routes;
        t.minParams = std::min (t.minParams, params);
        t.maxParams = std::max (t.maxParams, params);
        t.minRoutes = std::min (t.minRoutes, routes);
        t.maxRoutes = std::max (t.maxRoutes, routes);
    }

    return t;
}

// Repeated names collapse in the set, so a size below the number of presets shows a duplicate. The
// comparison is case-sensitive; tests that must ignore case lower the names themselves.
std::set<juce::String> presetNames (const juce::XmlElement& root)
{
    std::set<juce::String> names;
    for (auto* child : root.getChildWithTagNameIterator ("TESKPRESET"))
        names.insert (child->getStringAttribute ("presetName"));
    return names;
}

// Only CR LF ends a line: no bare LF and no bare CR.
bool usesCrlfOnly (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable or empty file counts as a failure, so a missing file cannot pass.
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    int lines = 0;

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        // In "a\r\nb\n" the LF at index 2 follows a CR and passes, while the one at index 4
        // follows 'b' and fails. The test on i keeps the look back inside the buffer.
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return false;
        // A CR as the very last byte has no LF after it and is refused; testing the size first
        // keeps the look ahead inside the buffer.
        if (data[i] == '\r' && (i + 1 == bytes.getSize() || data[i + 1] != '\n'))
            return false;
        lines += data[i] == '\n' ? 1 : 0;
    }

    // At least two line ends are required, so a file written as a single line fails as well.
    return lines > 1;
}

// Swaps each comment opener for a one-character marker, drops all other characters and takes the
// length: "<!--a--><P/><!--b-->" gives 2. It works on the raw text because the parsed tree does
// not keep comments.
int commentCount (const juce::File& file)
{
    return file.loadFileAsString().replace ("<!--", "\x01").retainCharacters ("\x01").length();
}
} // namespace

TEST (FactoryLibrary, FilesUseCrlfLineEnds)
{
    for (const auto& file : { mainBankFile(), additionsBankFile(), catalogueFile(), norridPackFile() })
        EXPECT_TRUE (usesCrlfOnly (file)) << file.getFullPathName();
}

TEST (FactoryLibrary, BanksHaveTheirTabulatedShape)
{
    // The rows below are filled by position, so the order of these fields and of the row values
    // must change together.
    struct Expected
    {
        juce::File file;
        int presets, longestName, mpe, params, minParams, maxParams, distinctIds;
        int routes, minRoutes, maxRoutes, maxSlot, routesWithCurve, tables, distinctTables, comments;
        std::map<juce::String, int> tags;
        std::set<juce::String> sources, tableSlots;
        juce::StringPairArray root;
    };

    // The exact set of root attributes. The attribute count is compared as well as the values, so
    // an extra attribute in a file fails too: one is expected in the main bank, five in the
    // additions.
    juce::StringPairArray mainRoot, additionsRoot;
    mainRoot.set ("version", "1");
    additionsRoot.set ("version", "2");
    additionsRoot.set ("packId", "morvane.tesk.factory-additions");
    additionsRoot.set ("packName", "Tesk 1.0");
    additionsRoot.set ("packVersion", "1.0.0");
    additionsRoot.set ("author", "Morvane Audio");

    const Expected banks[] = {
        { mainBankFile(), 554, 17, 28, 10127, 14, 25, 54, 4275, 4, 12, 11, 0, 540, 78, 0,
          { { "Bass", 90 }, { "Lead", 80 }, { "Pad", 102 }, { "Keys", 78 }, { "Pluck", 70 }, { "Glass", 78 },
            { "FX", 40 }, { "Learn", 16 } },
          { "macro1", "macro2", "macro3", "macro4", "modWheel", "lfo1", "env1", "velocity", "random", "chaos",
            "mpePressure", "mpeSlide" },
          { "1" }, mainRoot },
        { additionsBankFile(), 129, 18, 0, 4872, 20, 68, 150, 758, 4, 8, 7, 758, 16, -1, 2,
          { { "Bass", 74 }, { "Lead", 19 }, { "Pad", 12 }, { "Keys", 12 }, { "Pluck", 12 } },
          { "env2", "macro1", "macro2", "macro3", "macro4", "lfo1", "velocity" },
          { "1", "2" }, additionsRoot },
    };

    for (const auto& bank : banks)
    {
        SCOPED_TRACE (bank.file.getFileName());
        const auto root = parseBank (bank.file);
        // A failed ASSERT leaves the whole test, so the banks after this one are not checked in
        // that run.
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("TESKBANK"));

        EXPECT_EQ (root->getNumAttributes(), bank.root.size());
        for (const auto& key : bank.root.getAllKeys())
            EXPECT_EQ (root->getStringAttribute (key), bank.root[key]) << key;

        juce::StringArray faults;
        const auto t = inspect (*root, faults);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");

        EXPECT_EQ (t.presets, bank.presets);
        // The longest name, the extremes per preset and the highest slot are limits, so a bank may
        // stay inside them. Totals, tags and distinct ids must match exactly, and the tag counts
        // of a row must add up to its presets, since each preset has one tag: 74 + 19 + 12 + 12 +
        // 12 = 129.
        EXPECT_LE (t.longestName, bank.longestName);
        EXPECT_EQ (t.tags, bank.tags);
        EXPECT_EQ (t.mpe, bank.mpe);
        EXPECT_EQ (t.params, bank.params);
        EXPECT_GE (t.minParams, bank.minParams);
        EXPECT_LE (t.maxParams, bank.maxParams);
        EXPECT_EQ (static_cast<int> (t.paramIds.size()), bank.distinctIds);
        EXPECT_EQ (t.routes, bank.routes);
        EXPECT_GE (t.minRoutes, bank.minRoutes);
        EXPECT_LE (t.maxRoutes, bank.maxRoutes);
        EXPECT_LE (t.maxSlot, bank.maxSlot);
        EXPECT_EQ (t.routesWithCurve, bank.routesWithCurve);
        // A subset test: a listed source may go unused, but an unlisted one fails. std::includes
        // needs both ranges sorted alike, which the sets provide.
        EXPECT_TRUE (std::includes (bank.sources.begin(), bank.sources.end(), t.sources.begin(), t.sources.end()));
        EXPECT_EQ (t.tables, bank.tables);
        EXPECT_EQ (t.tableSlots, bank.tableSlots);
        // A negative value in the row means the number of distinct tables is not checked, as for
        // the additions.
        if (bank.distinctTables >= 0)
        {
            EXPECT_EQ (static_cast<int> (t.tableNames.size()), bank.distinctTables);
        }
        EXPECT_EQ (commentCount (bank.file), bank.comments);
        EXPECT_EQ (static_cast<int> (presetNames (*root).size()), bank.presets) << "names are not unique";
    }
}

// A main bank preset may use one table at most. With the tabulated 540 tables in 554 presets, that
// leaves 14 presets without one.
TEST (FactoryLibrary, MainBankRules)
{
    const auto root = parseBank (mainBankFile());
    ASSERT_NE (root, nullptr);

    std::set<juce::String> tables;
    for (auto* preset : root->getChildWithTagNameIterator ("TESKPRESET"))
    {
        int count = 0;
        for (auto* t : preset->getChildWithTagNameIterator ("T"))
        {
            ++count;
            tables.insert (t->getStringAttribute ("table"));
        }
        EXPECT_LE (count, 1) << preset->getStringAttribute ("presetName");
    }

    // Each of the tables "Morvane 1" to "Morvane 11" must be used by at least one preset. The set
    // holds a name once, so the count is 1 however many presets share it.
    for (int n = 1; n <= 11; ++n)
        EXPECT_EQ (tables.count ("Morvane " + juce::String (n)), 1u) << n;
}

TEST (FactoryLibrary, AdditionsHoldTheStartupSoundAndTheModernBasses)
{
    const auto additions = parseBank (additionsBankFile());
    const auto main = parseBank (mainBankFile());
    ASSERT_NE (additions, nullptr);
    ASSERT_NE (main, nullptr);

    // The start-up sound, with table motion: tables, an LFO on a table position, a filter route.
    const juce::XmlElement* pour = nullptr;
    for (auto* preset : additions->getChildWithTagNameIterator ("TESKPRESET"))
        if (preset->getStringAttribute ("presetName") == "Slow Pour")
            pour = preset;

    // Must stop the test here, because pour is read below.
    ASSERT_NE (pour, nullptr);
    EXPECT_EQ (presetNames (*main).count ("Slow Pour"), 0u);
    EXPECT_NE (pour->getChildByName ("T"), nullptr);

    bool tableMotion = false, filterRoute = false;
    for (auto* r : pour->getChildWithTagNameIterator ("R"))
    {
        // Both conditions must hold on the same route: an lfo1 route elsewhere and another source
        // on a table position do not add up to table motion. The filter route may be a different
        // one.
        tableMotion |= r->getStringAttribute ("src") == "lfo1" && r->getStringAttribute ("dst").endsWith ("WtPos");
        filterRoute |= r->getStringAttribute ("dst") == "flt1Cutoff";
    }
    EXPECT_TRUE (tableMotion);
    EXPECT_TRUE (filterRoute);

    // The legacy rule needs a preset tagged exactly "Bass" in the additions and basses in the main bank.
    int exactBass = 0;
    for (auto* preset : additions->getChildWithTagNameIterator ("TESKPRESET"))
    {
        exactBass += preset->getStringAttribute ("presetTag") == "Bass" ? 1 : 0;
        EXPECT_TRUE (preset->hasAttribute ("engine") && preset->hasAttribute ("recipe"));
    }
    EXPECT_GT (exactBass, 0);

    // No sound is listed twice across the two banks.
    const auto a = presetNames (*additions), m = presetNames (*main);
    // Filled with the additions first, then each main bank name must still be new. Lower case
    // makes "slow pour" clash with "Slow Pour".
    std::set<juce::String> lower;
    for (const auto& n : a)
        lower.insert (n.toLowerCase());
    for (const auto& n : m)
        EXPECT_TRUE (lower.insert (n.toLowerCase()).second) << n;
}

// Applies the shared checks of inspect to the pack, then limits on names and element counts that
// the factory banks are not tested for.
TEST (FactoryLibrary, NorridPackPassesThePackRules)
{
    const auto root = parseBank (norridPackFile());
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("TESKBANK"));
    EXPECT_EQ (root->getStringAttribute ("packId"), "morvane.tesk.norrid");
    EXPECT_EQ (root->getStringAttribute ("packName"), "Norrid");
    EXPECT_EQ (root->getStringAttribute ("packVersion"), "2.1.0");
    // A missing version reads as 0 and fails.
    EXPECT_TRUE (root->getIntAttribute ("version") >= 1 && root->getIntAttribute ("version") <= 3);

    const auto text = norridPackFile().loadFileAsString();
    // With the comment openers removed, a remaining "<!" would start a DOCTYPE or CDATA section,
    // which the pack must not contain.
    EXPECT_FALSE (text.replace ("<!--", "").contains ("<!"));

    juce::StringArray faults;
    const auto t = inspect (*root, faults);
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    EXPECT_EQ (t.presets, 143);

    std::set<juce::String> lower;
    for (auto* preset : root->getChildWithTagNameIterator ("TESKPRESET"))
    {
        const auto name = preset->getStringAttribute ("presetName");
        EXPECT_TRUE (name == name.trim() && name.isNotEmpty() && name.length() <= 80) << name;
        EXPECT_TRUE (lower.insert (name.toLowerCase()).second) << name;

        int p = 0, r = 0, tables = 0;
        for (auto* e = preset->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        {
            p += e->hasTagName ("P") ? 1 : 0;
            r += e->hasTagName ("R") ? 1 : 0;
            tables += e->hasTagName ("T") ? 1 : 0;
        }
        // Upper limits per preset. Tables need theirs because inspect checks each table slot's
        // range but not how often it is taken.
        EXPECT_TRUE (p <= 512 && r <= 96 && tables <= 8) << name;
    }
}

TEST (FactoryLibrary, CatalogueAgreesWithBanksAndPack)
{
    const auto json = juce::JSON::parse (catalogueFile().loadFileAsString());
    // Text that does not parse gives a value that is not an object, so the test ends before
    // anything is looked up in it.
    ASSERT_TRUE (json.isObject());

    const juce::StringArray tags { "Dark", "Bright", "Warm", "Clean", "Driven", "Punchy", "Soft", "Evolving",
                                   "Wide", "Glide", "Chord Glide", "Glass", "Sub", "Growl", "Ambient", "MPE" };
    juce::StringArray readTags;
    for (const auto& tag : *json["tags"].getArray())
        readTags.add (tag.toString());
    // Compares element by element, so the order of the tags counts as well as their spelling.
    EXPECT_EQ (readTags, tags);

    const auto packId = juce::String ("morvane.tesk.norrid");
    // The pack id is a single key, dots included, not a path through nested objects.
    EXPECT_EQ (json["packs"][juce::Identifier (packId)]["name"].toString(), "Norrid");
    EXPECT_EQ (json["packs"][juce::Identifier (packId)]["latest"].toString(), "2.1.0");
    EXPECT_EQ (json["init"]["name"].toString(), "Slow Pour");

    const auto mainBank = parseBank (mainBankFile());
    const auto mainNames = presetNames (*mainBank);
    std::set<juce::String> mainBasses;
    for (auto* preset : mainBank->getChildWithTagNameIterator ("TESKPRESET"))
        if (preset->getStringAttribute ("presetTag") == "Bass")
            mainBasses.insert (preset->getStringAttribute ("presetName"));
    // The parsed tree lives only until the end of the statement; the set keeps the names beyond
    // it.
    const auto additionNames = presetNames (*parseBank (additionsBankFile()));
    const auto packNames = presetNames (*parseBank (norridPackFile()));

    // Featured: the start-up sound first, then additions and pack sounds only.
    const auto* featured = json["featured"].getArray();
    // The 52 entries must split into the 36 and 16 checked below. An entry that names an unknown
    // sound, a main bank sound or another pack adds to neither count, so one of the totals falls
    // short.
    ASSERT_EQ (featured->size(), 52);
    EXPECT_EQ ((*featured)[0]["name"].toString(), "Slow Pour");
    EXPECT_EQ ((*featured)[0]["pack"].toString(), "");
    int featuredFactory = 0, featuredPack = 0;
    for (const auto& f : *featured)
    {
        const auto name = f["name"].toString();
        if (f["pack"].toString().isEmpty())
            featuredFactory += additionNames.count (name) == 1 ? 1 : 0;
        else
            featuredPack += f["pack"].toString() == packId && packNames.count (name) == 1 ? 1 : 0;
    }
    EXPECT_EQ (featuredFactory, 36);
    EXPECT_EQ (featuredPack, 16);

    // The types add up to 826, the size of the preset list, which is also 554 + 129 + 143 sounds
    // from the two banks and the pack.
    const std::map<juce::String, int> typeCounts { { "Bass", 163 }, { "808", 67 }, { "Lead", 125 }, { "Pad", 134 },
                                                   { "Keys", 187 }, { "Pluck", 103 }, { "FX", 47 } };
    std::map<juce::String, std::set<int>> ranks;
    std::map<juce::String, int> groups;
    std::set<juce::String> factorySeen, packSeen;

    const auto* presets = json["presets"].getArray();
    ASSERT_EQ (presets->size(), 826);

    for (const auto& p : *presets)
    {
        const auto name = p["name"].toString();
        const auto type = p["type"].toString();
        SCOPED_TRACE (name.toStdString());

        if (p["pack"].toString().isEmpty())
        {
            // The sum is 0 for an unknown name and 2 for one found in both banks; only a name in
            // exactly one bank passes.
            EXPECT_TRUE (mainNames.count (name) + additionNames.count (name) == 1);
            EXPECT_TRUE (factorySeen.insert (name).second);
            ++groups[p["group"].toString()];

            // The older basses sit under "Legacy" beside the additions' basses.
            if (mainBasses.count (name) != 0)
            {
                // The rule runs one way: a bass of the main bank must be in this group, but the
                // group also holds other sounds, as its total of 212 exceeds the 90 main basses.
                EXPECT_EQ (p["group"].toString(), "legacy");
            }
        }
        else
        {
            EXPECT_EQ (p["pack"].toString(), packId);
            EXPECT_EQ (packNames.count (name), 1u);
            EXPECT_TRUE (packSeen.insert (name).second);
        }

        EXPECT_EQ (typeCounts.count (type), 1u) << type;
        // Ranks are unique within a type, so a Bass and a Lead may both hold rank 1.
        EXPECT_TRUE (ranks[type].insert (static_cast<int> (p["rank"])).second) << "rank taken twice";
        EXPECT_LE (p["desc"].toString().length(), 40);
        EXPECT_TRUE (p["desc"].toString().isNotEmpty());

        const auto* entryTags = p["tags"].getArray();
        ASSERT_NE (entryTags, nullptr);
        EXPECT_TRUE (entryTags->size() >= 1 && entryTags->size() <= 4);
        for (const auto& tag : *entryTags)
            EXPECT_TRUE (tags.contains (tag.toString())) << tag.toString();
    }

    // Each name seen was found in a bank and counted once, so equal sizes mean that no factory
    // sound is left out of the catalogue. The next line does the same for the pack.
    EXPECT_EQ (factorySeen.size(), mainNames.size() + additionNames.size());
    EXPECT_EQ (packSeen.size(), packNames.size());
    EXPECT_EQ (groups, (std::map<juce::String, int> { { "factory", 471 }, { "legacy", 212 } }));

    for (const auto& [type, count] : typeCounts)
    {
        const auto& r = ranks[type];
        // Must hold before the set is read: the expected counts are above zero, so a matching size
        // also means there is a first and a last element. With 47 different whole ranks for FX, a
        // lowest of 1 and a highest of 47 leave no room for a gap.
        ASSERT_EQ (static_cast<int> (r.size()), count) << type;
        EXPECT_EQ (*r.begin(), 1) << type;
        EXPECT_EQ (*r.rbegin(), count) << type;
    }
}
