/*
 * Takes real sound files, a saved state and the catalogue, damages copies in a repeatable random
 * way and passes them to the readers. mutate makes one to four edits, checkGuard compares the
 * guard's own scan with the tree the parser built, and checkBankAndPackReaders runs the bank and
 * pack readers on the same bytes. Both outcomes are allowed, read or refused, but a refused XML
 * text has to come with a reason, and a refused preset must leave the patch name alone. Texts are
 * mutated as std::string, because the damage includes broken UTF-8 and zero bytes.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pavra3/OutsideXml.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/ExpansionPack.h"
#include "processor/presets/FactoryBank.h"
#include "processor/presets/SoundCatalogue.h"
#include "processor/presets/UserPresets.h"
#include "tests/processor/FactoryLibraryFiles.h"

// Mutated copies of the shipped banks, the test pack, a saved state and the catalogue, laced with
// the constructs that have fooled or upset readers before, go through every reader of sound files.
// Seeded, so a failure names a case that comes back on every run.
namespace
{
// The tests add different offsets to this, so the cases of one do not depend on how many random
// numbers another drew.
constexpr juce::int64 kSeed = 0x7e5c40;

const char* const kXmlPieces[] = {
    "<!-- \" -->", "<!-- ' -->", "<?x \"?>", "<?x ?>x", "<!DOCTYPE r>", "<!ENTITY e \"x\">", "<!doctype", "<![CDATA[",
    "]]>", "\xf1\x80", "\xe0\x80\x80", "\xc0\xaf", "\x80", "\xed\xa0\x80", "\xff", "\xe2\x82", "&undefined;",
    "&<a><a>;", "&#x", "&#", "&#xFFFFFFFF;", "&#99999999999;", "&", ";", "x", "<", "<a ", "'", "\"", "/>", ">",
    "</", "<a>", "<!--", "-->", "\r\n", "\0", "=",
};

const char* const kJsonPieces[] = {
    "[", "]", "{", "}", "\"", "'", "\\", "\\u12", ":", ",", "null", "1e999", "-", "\xf1\x80", "\xc0\xaf", "\xff",
};

// Reads the bytes without decoding them, so the comparison after a preset load is exact to the
// byte.
std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// The length comes from the pair of pointers, and broken sequences are passed on for the reader
// under test to judge.
juce::String rawText (const std::string& bytes)
{
    return { juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()) };
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    // Reserving first avoids growing the text again and again, as a piece may be repeated 100000
    // times.
    text.reserve (piece.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Small banks cut from a big one: its head, some consecutive presets and the closing tag.
std::vector<std::string> windowsOf (const std::string& bank, int count)
{
    std::vector<std::pair<size_t, size_t>> presets;
    // 13 is the length of the closing tag, so each pair spans a whole preset element. This expects
    // presets that have a separate closing tag.
    for (auto at = bank.find ("<TESKPRESET"); at != std::string::npos; at = bank.find ("<TESKPRESET", at + 1))
        presets.push_back ({ at, bank.find ("</TESKPRESET>", at) + 13 });
    if (presets.empty())
        return {};

    const auto head = bank.substr (0, presets.front().first);
    std::vector<std::string> windows;
    for (int i = 0; i < count; ++i)
    {
        // Starts move on by seven presets and a window asks for one to three: i = 5 starts at
        // preset 35 modulo the count and takes three. min stops a window at the last preset.
        const auto first = static_cast<size_t> (i * 7) % presets.size();
        const auto last = std::min (presets.size(), first + 1 + static_cast<size_t> (i % 3));
        windows.push_back (head + bank.substr (presets[first].first, presets[last - 1].second - presets[first].first)
                           + "\r\n</TESKBANK>\r\n");
    }
    return windows;
}

// Returns a damaged copy. The choices are drawn from the caller's generator, so adding or removing
// a draw changes the cases that follow. nest is the text repeated to build deep nesting.
template <size_t N>
std::string mutate (std::string text, juce::Random& random, const char* const (&pieces)[N], const std::string& nest)
{
    // Gives an existing index, or 0 for empty text, so insert, erase and substr never start past
    // the end.
    const auto anywhere = [&text, &random] { return text.empty() ? size_t { 0 } : static_cast<size_t> (random.nextInt (static_cast<int> (text.size()))); };
    // The minimum of one byte is for the piece that is a lone zero byte, whose strlen is 0.
    const auto piece = [&pieces, &random] { const auto* p = pieces[random.nextInt (static_cast<int> (N))]; return std::string (p, std::max<size_t> (1, std::strlen (p))); };

    for (int edits = 1 + random.nextInt (4); --edits >= 0;)
    {
        switch (random.nextInt (8))
        {
            case 0:
                if (! text.empty())
                    text[anywhere()] = static_cast<char> (random.nextInt (256));
                break;
            case 1:
                text.insert (anywhere(), piece());
                break;
            case 2:
                // One time in twenty the nesting is 100000 copies deep, otherwise 40 to 99, so
                // both moderate and extreme depths occur.
                text.insert (anywhere(), repeated (nest, random.nextInt (20) == 0 ? 100000 : 40 + random.nextInt (60)));
                break;
            case 3:
            {
                // Removes up to 399 bytes; erase stops at the end of the text by itself.
                const auto from = anywhere();
                text.erase (from, static_cast<size_t> (random.nextInt (400)));
                break;
            }
            case 4:
            {
                const auto from = anywhere();
                // span is a copy, so it can be inserted into text even at a place inside the
                // stretch it came from.
                const auto span = text.substr (from, static_cast<size_t> (random.nextInt (3000)));
                text.insert (anywhere(), repeated (span, 1 + random.nextInt (3)));
                break;
            }
            case 5:
                // One draw in four cuts the tail off; the others leave this edit without effect.
                if (random.nextInt (4) == 0)
                    text.resize (anywhere());
                break;
            // Values 6 and 7 both land here, so this edit is drawn twice as often as any other.
            default:
            {
                // Text or markup straight after a tag, before the element's children.
                const auto at = text.find ('>', anywhere());
                if (at != std::string::npos)
                    text.insert (at + 1, random.nextBool() ? std::string (random.nextBool() ? "x" : "&undefined;") : piece());
                break;
            }
        }
    }
    return text;
}

struct TreeCounts
{
    int elements = 0;
    int attributes = 0;
    int deepest = 0;
};

// The root is level 1. Text nodes count as elements but add no attributes and no depth: a root
// with one attribute that holds an empty element and some text gives 3 elements, 1 attribute and
// depth 2. The scan has to count the same way for checkGuard to compare the two.
void countTree (const juce::XmlElement& element, int level, TreeCounts& counts)
{
    ++counts.elements;
    if (element.isTextElement())
        return;
    counts.attributes += element.getNumAttributes();
    counts.deepest = std::max (counts.deepest, level);
    for (const auto* child : element.getChildIterator())
        countTree (*child, level + 1, counts);
}

// The guard's view of a text it accepts is the parser's, element for element.
void checkGuard (const std::string& bytes, const juce::String& what)
{
    const auto text = rawText (bytes);
    juce::String refusal;
    // A null result is a refusal and needs a reason. Otherwise guard and parser must agree on
    // three counts; a difference would mean that the guard had judged something other than what
    // was parsed.
    const auto xml = morvane::parseOutsideXml (text, { 1 << 24 }, refusal);
    if (xml == nullptr)
    {
        EXPECT_TRUE (refusal.isNotEmpty()) << what;
        return;
    }

    const auto scan = morvane::scanOutsideXml (text);
    TreeCounts tree;
    countTree (*xml, 1, tree);
    EXPECT_EQ (scan.elements, tree.elements) << what;
    EXPECT_EQ (scan.attributes, tree.attributes) << what;
    EXPECT_EQ (scan.deepest, tree.deepest) << what;
}

void checkBankAndPackReaders (const std::string& bytes, const juce::String& what)
{
    tesk::FactoryBank bank;
    juce::String error;
    if (! tesk::readFactoryBank (bank, bytes.data(), static_cast<int> (bytes.size()), error))
    {
        EXPECT_TRUE (error.endsWithChar ('.')) << what << ": " << error;
    }

    tesk::ui::ExpansionPack pack;
    // A filled document and an empty problem text must go together: a refused pack leaves no
    // document behind, and an accepted one gives no complaint.
    const auto problem = tesk::ui::parsePackXml (tesk::ui::decodePackBytes (bytes.data(), bytes.size()), pack);
    EXPECT_EQ (problem.isEmpty(), pack.document != nullptr) << what << ": " << problem;
}

std::unique_ptr<TeskAudioProcessor> makeProcessor()
{
    // Prepared for 48 kHz and blocks of 256 samples, so that states and presets are loaded into a
    // processor that is ready to play.
    auto p = std::make_unique<TeskAudioProcessor>();
    p->initialisePatchSlots();
    p->prepareToPlay (48000.0, 256);
    return p;
}

std::string savedState (TeskAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Skips the two four-byte integers in front of the XML and stops at the zero byte after it,
    // which leaves bare text to mutate. wrapState puts that frame back.
    return { static_cast<const char*> (block.getData()) + 8, std::strlen (static_cast<const char*> (block.getData()) + 8) };
}

// The length is written for each case because a mutation changes the size. It counts the closing
// zero byte, so 100 bytes of text give 101.
juce::MemoryBlock wrapState (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (bytes.size() + 1));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (SoundFileFuzz, BanksAndPacksAreReadOrRefusedWithASentence)
{
    juce::Random random (kSeed);
    std::vector<std::string> seeds;
    for (const auto& window : windowsOf (fileBytes (tesk::test::mainBankFile()), 12))
        seeds.push_back (window);
    for (const auto& window : windowsOf (fileBytes (tesk::test::additionsBankFile()), 6))
        seeds.push_back (window);
    for (const auto& window : windowsOf (fileBytes (tesk::test::norridPackFile()), 12))
        seeds.push_back (window);
    // 12, 6 and 12 windows; fewer would mean that a file yielded no presets.
    ASSERT_EQ (seeds.size(), 30u);

    // Each of the 30 seeds is used 80 times. The second nesting text hides a quote in a comment
    // inside the tag, as a trap for a depth check that does not know comments.
    for (int i = 0; i < 2400; ++i)
    {
        const auto& seed = seeds[static_cast<size_t> (i) % seeds.size()];
        const auto bytes = mutate (seed, random, kXmlPieces, random.nextBool() ? "<a>" : "<a <!-- \" -->>");
        const auto what = "case " + juce::String (i);
        checkGuard (bytes, what);
        checkBankAndPackReaders (bytes, what);
    }

    // Every shipped file reads as it is; then a few mutations at full size.
    for (const auto& file : { tesk::test::mainBankFile(), tesk::test::additionsBankFile(), tesk::test::norridPackFile() })
    {
        const auto shipped = fileBytes (file);
        EXPECT_EQ (morvane::checkOutsideXml (rawText (shipped), { 1 << 24 }), juce::String()) << file.getFileName();
        checkGuard (shipped, file.getFileName());

        tesk::FactoryBank bank;
        EXPECT_TRUE (tesk::readFactoryBank (bank, shipped.data(), static_cast<int> (shipped.size())));
        EXPECT_FALSE (bank.presets.empty()) << file.getFileName();
        // The other two files are banks, so just this one has to pass the pack reader without a
        // complaint.
        if (file == tesk::test::norridPackFile())
        {
            tesk::ui::ExpansionPack pack;
            EXPECT_EQ (tesk::ui::parsePackXml (tesk::ui::decodePackBytes (shipped.data(), shipped.size()), pack), juce::String());
        }

        for (int i = 0; i < 2; ++i)
        {
            const auto bytes = mutate (shipped, random, kXmlPieces, "<a>");
            checkGuard (bytes, file.getFileName() + " " + juce::String (i));
            checkBankAndPackReaders (bytes, file.getFileName() + " " + juce::String (i));
        }
    }
}

TEST (SoundFileFuzz, PresetsAndHostStatesNeverCrashAndARefusedPresetChangesNothing)
{
    juce::Random random (kSeed + 1);
    auto p = makeProcessor();
    const auto state = savedState (*p);
    ASSERT_FALSE (state.empty());

    const auto folder = tesk::ensureUserPresetFolder();
    checkGuard (state, "the saved state");
    const auto saved = folder.getChildFile (juce::String ("Saved") + tesk::kUserPresetExtension);
    // The unmutated state must load as a preset file, so that later refusals come from the
    // mutations.
    ASSERT_TRUE (saved.replaceWithData (state.data(), state.size()));
    ASSERT_TRUE (p->loadPresetFile (saved));
    saved.deleteFile();

    for (int i = 0; i < 400; ++i)
    {
        const auto bytes = mutate (state, random, kXmlPieces, "<a>");
        const auto what = "case " + juce::String (i);
        checkGuard (bytes, what);

        // Even cases go in as a host state, where returning without a crash is the whole check;
        // odd ones go through a preset file.
        if (i % 2 == 0)
        {
            const auto block = wrapState (bytes);
            p->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            continue;
        }

        const auto file = folder.getChildFile ("Fuzz " + juce::String (i) + tesk::kUserPresetExtension);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        // Read afresh for each case, since one processor is used throughout and an accepted file
        // or state may have changed the name.
        const auto nameBefore = p->parameters.state.getProperty ("patchName").toString();
        juce::String problem;
        if (! p->loadPresetFile (file, problem))
        {
            EXPECT_TRUE (problem.startsWith ("The preset file \"Fuzz ") && problem.endsWithChar ('.')) << what << ": " << problem;
            EXPECT_EQ (p->parameters.state.getProperty ("patchName").toString(), nameBefore) << what;
        }
        EXPECT_EQ (fileBytes (file), bytes) << what << ": the file itself is never touched";
        file.deleteFile();
    }
}

TEST (SoundFileFuzz, TheCatalogueReaderTakesAnyText)
{
    juce::Random random (kSeed + 2);
    const auto shipped = fileBytes (tesk::test::catalogueFile());

    tesk::SoundCatalogue whole;
    tesk::readCatalogue (whole, rawText (shipped));
    ASSERT_FALSE (whole.presets.empty());

    // Cut to its first entries, so that most cases stay small.
    const auto cut = shipped.find ("\"presets\"");
    ASSERT_NE (cut, std::string::npos);
    // Cuts after the first closing brace followed by a comma at least 2000 bytes past "presets",
    // keeps that brace, then closes the array and the root object. The assertion below confirms
    // that the shortened text still reads.
    const auto small = shipped.substr (0, shipped.find ("},", cut + 2000) + 1) + "]}";
    tesk::SoundCatalogue seeded;
    tesk::readCatalogue (seeded, rawText (small));
    ASSERT_FALSE (seeded.presets.empty());

    // Ten of the 500 cases, at multiples of 50, start from the full catalogue. There is nothing to
    // compare: the test passes if the reader returns.
    for (int i = 0; i < 500; ++i)
    {
        tesk::SoundCatalogue catalogue;
        tesk::readCatalogue (catalogue, rawText (mutate (i % 50 == 0 ? shipped : small, random, kJsonPieces, "[")));
    }
}
