/*
 * Checks how a bank's XML text becomes a list of presets and how two banks are merged into one
 * list of factory sounds. readFactoryBank fills a FactoryBank whose presets point into the XML
 * document kept beside them, so document and list have to change together or not at all. The
 * format tests cover accepted text, the meaning of the length and refused text, starting from a
 * filled bank where they must show what a call clears or keeps. The later tests cover the merge,
 * first with small banks and then with the compiled-in ones.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processor/presets/FactoryBank.h"
#include "processor/presets/SoundCatalogue.h"

namespace
{
// Writes name/tag for each preset and adds /mpe when that flag is set; a missing tag still leaves
// the slash, as in "B/".
juce::String listOf (const tesk::FactoryBank& bank)
{
    juce::StringArray entries;
    for (const auto& p : bank.presets)
        entries.add (p.presetName + "/" + p.presetTag + (p.mpe ? "/mpe" : ""));
    return entries.joinIntoString (", ");
}

// A bank that reads correctly, loaded first where a test must show that a later call cleared or
// kept what was there.
const char* const kTwoSounds = "<TESKBANK version=\"1\"><TESKPRESET presetName=\"Keep A\" presetTag=\"Pad\"/>"
                               "<TESKPRESET presetName=\"Keep B\" presetTag=\"Keys\"/></TESKBANK>";
} // namespace

TEST (FactoryBankFormat, ReadsEveryPresetChildWithItsNameTagAndMpe)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* expected;
    };
    // mpe counts as set for "2" but not for "0" or for text without a number such as "x". In the
    // second case presetname and presettag are not recognised, yet the element still gives an
    // entry, with an empty name and tag: "/".
    const Case cases[] = {
        { "names, tags and mpe as text", "<TESKBANK><TESKPRESET presetName=\"A\" presetTag=\"Bass\" mpe=\"2\"/>"
                                         "<TESKPRESET presetName=\"B\" mpe=\"x\"/><TESKPRESET presetName=\"C\" mpe=\"0\"/></TESKBANK>",
          "A/Bass/mpe, B/, C/" },
        { "tags ignore case, attributes do not", "<TESKBANK><teskpreset presetName=\"Low\"/><Preset presetName=\"No\"/>"
                                                 "<TESKPRESET presetname=\"lower\" presettag=\"Pad\"/></TESKBANK>",
          "Low/, /" },
        { "comments, declarations and other children are skipped",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- one -->\r\n<TESKBANK version=\"2\" packId=\"x\">\r\n"
          "<!-- two --><INFO/>\r\n<TESKPRESET presetName=\"Only\" presetTag=\"FX\"><P id=\"a\" v=\"1\"/></TESKPRESET>\r\n</TESKBANK>\r\n",
          "Only/FX" },
        { "the root's name is not checked", "<PACK><TESKPRESET presetName=\"Stray\"/></PACK>", "Stray/" },
        { "a bank without sounds", "<TESKBANK version=\"1\"/>", "" },
    };

    for (const auto& c : cases)
    {
        tesk::FactoryBank bank;
        juce::String error;
        // A length of -1 reads up to the terminating zero.
        ASSERT_TRUE (tesk::readFactoryBank (bank, c.text, -1, error)) << c.what << ": " << error;
        EXPECT_EQ (listOf (bank), c.expected) << c.what;
        ASSERT_NE (bank.document, nullptr) << c.what;
        // The entries point at elements owned by bank.document, so they are valid only while the
        // bank keeps that document.
        for (const auto& p : bank.presets)
            EXPECT_TRUE (bank.document->containsChildElement (p.preset)) << "elements are children of the kept root";
    }
}

TEST (FactoryBankFormat, LengthCountsBytesAndNullOrEmptyTextGivesNothing)
{
    tesk::FactoryBank bank;
    // A second complete bank follows directly; only the length tells the reader to stop before it.
    const std::string text = std::string (kTwoSounds) + "<TESKBANK><TESKPRESET presetName=\"Beyond\"/></TESKBANK>";
    ASSERT_TRUE (tesk::readFactoryBank (bank, text.data(), static_cast<int> (std::strlen (kTwoSounds))));
    EXPECT_EQ (listOf (bank), "Keep A/Pad, Keep B/Keys");

    // Names are UTF-8: the length is in bytes, not characters.
    const std::string accented = "<TESKBANK><TESKPRESET presetName=\"Caf\xc3\xa9\"/></TESKBANK>";
    // The name is four characters in five bytes, so a count of characters would cut off the final
    // bracket.
    ASSERT_TRUE (tesk::readFactoryBank (bank, accented.data(), static_cast<int> (accented.size())));
    EXPECT_EQ (bank.presets.at (0).presetName, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));

    // Two ways to pass nothing: a null pointer with a length of 100, and real text with a length
    // of 0. Both succeed and empty the bank, which is filled again on each round so that a call
    // that did nothing would show.
    for (const auto* empty : { static_cast<const char*> (nullptr), "<TESKBANK/>" })
    {
        ASSERT_TRUE (tesk::readFactoryBank (bank, kTwoSounds, -1));
        EXPECT_TRUE (tesk::readFactoryBank (bank, empty, empty == nullptr ? 100 : 0));
        EXPECT_EQ (bank.document, nullptr);
        EXPECT_TRUE (bank.presets.empty());
    }
}

TEST (FactoryBankFormat, MalformedBanksAreRefusedWithASentenceAndLoseNothing)
{
    // The quote sits in a comment inside the tag. A depth check that took it for the start of an
    // attribute value would treat the 100000 open elements after it as quoted text and miss them.
    std::string hiddenNesting = "<TESKBANK><TESKPRESET presetName=\"Deep\" <!-- \" -->>";
    for (int i = 0; i < 100000; ++i)
        hiddenNesting += "<a>";

    // The start of the sentence is enough to tell which check refused the text, so the exact
    // wording of the remainder is left free.
    struct Case
    {
        const char* what;
        const char* text;
        const char* sentenceStart;
    };
    const Case cases[] = {
        { "an entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY a \"aaaaaaaa\">]><TESKBANK>&a;</TESKBANK>",
          "The bank declares a document type" },
        { "an entity without a document type", "<!ENTITY x SYSTEM \"file:///etc/passwd\"><TESKBANK/>", "The bank declares" },
        { "a document type in lower case", "<!doctype TESKBANK><TESKBANK/>", "The bank declares" },
        { "an unclosed element", "<TESKBANK><TESKPRESET presetName=\"Cut\">", "The bank is not readable XML" },
        { "text that is not XML", "presetName=Slow Pour", "The bank is not readable XML" },
        { "only white space", "  \r\n ", "The bank is not readable XML" },
        // The parser would step past the terminator.
        { "a sequence cut by the end", "<TESKBANK>\xf1", "The bank is not valid UTF-8 text" },
        { "a malformed sequence in a name", "<TESKBANK><TESKPRESET presetName=\"Caf\xc3\"/></TESKBANK>",
          "The bank is not valid UTF-8 text" },
        { "an instruction inside, which the parser never gets past", "<TESKBANK><?x ?>x</TESKBANK>",
          "The bank cannot be read safely: processing instructions are not allowed inside the document" },
        { "nesting behind a quote in a comment", hiddenNesting.c_str(), "The bank nests too deeply" },
    };

    for (const auto& c : cases)
    {
        tesk::FactoryBank bank;
        ASSERT_TRUE (tesk::readFactoryBank (bank, kTwoSounds, -1));
        // An unchanged address shows that the old document was kept and not replaced by an equal
        // one, so the preset pointers into it still hold.
        const auto* documentBefore = bank.document.get();

        juce::String error;
        EXPECT_FALSE (tesk::readFactoryBank (bank, c.text, -1, error)) << c.what;
        EXPECT_TRUE (error.startsWith (c.sentenceStart)) << c.what << ": " << error;
        EXPECT_TRUE (error.endsWithChar ('.')) << c.what << ": " << error;
        EXPECT_EQ (bank.document.get(), documentBefore) << c.what;
        EXPECT_EQ (listOf (bank), "Keep A/Pad, Keep B/Keys") << c.what;
    }
}

TEST (FactorySounds, MainBankFirstWithItsBassesListedAsLegacyWhenTheAdditionsHaveOne)
{
    // Both spellings of the tag are here because the match is exact: "Bass" can become "Legacy
    // Bass", while "bass" stays as it is.
    tesk::FactoryBank main;
    ASSERT_TRUE (tesk::readFactoryBank (main, "<TESKBANK><TESKPRESET presetName=\"Old Low\" presetTag=\"Bass\"/>"
                                              "<TESKPRESET presetName=\"Pad\" presetTag=\"Pad\"/>"
                                              "<TESKPRESET presetName=\"Lower\" presetTag=\"bass\"/></TESKBANK>", -1));

    struct Case
    {
        const char* what;
        const char* additions;
        const char* expected;
    };
    // The renaming depends on the additions having a preset tagged exactly "Bass"; "bass", or
    // "Bass " with a trailing space, leaves the main bank's tags alone.
    const Case cases[] = {
        { "additions with a Bass", "<TESKBANK><TESKPRESET presetName=\"New Low\" presetTag=\"Bass\"/></TESKBANK>",
          "Old Low/Legacy Bass, Pad/Pad, Lower/bass, New Low/Bass" },
        { "additions tagged only in lower case", "<TESKBANK><TESKPRESET presetName=\"New Low\" presetTag=\"bass\"/></TESKBANK>",
          "Old Low/Bass, Pad/Pad, Lower/bass, New Low/bass" },
        { "additions with a longer tag", "<TESKBANK><TESKPRESET presetName=\"Sub\" presetTag=\"Bass \"/></TESKBANK>",
          "Old Low/Bass, Pad/Pad, Lower/bass, Sub/Bass " },
    };

    for (const auto& c : cases)
    {
        tesk::FactoryBank additions;
        ASSERT_TRUE (tesk::readFactoryBank (additions, c.additions, -1));
        // A bank used just to hand the merged list to listOf. It has no document of its own; the
        // elements still belong to main and additions, which must outlive it.
        tesk::FactoryBank listed;
        listed.presets = tesk::buildFactorySounds (main.presets, additions.presets);
        EXPECT_EQ (listOf (listed), c.expected) << c.what;
        // The merged entry points at the main bank's own element, so the new tag lives in the
        // entry alone.
        EXPECT_EQ (listed.presets.front().preset, main.presets.front().preset) << c.what;
        EXPECT_EQ (listed.presets.front().preset->getStringAttribute ("presetTag"), "Bass") << "the element is unchanged";
    }
}

TEST (FactorySounds, CompiledInBanksHoldTheStartupSoundAndEveryFactorySoundIsCatalogued)
{
    // References, not copies, so the pointer comparisons below are made against the very lists
    // that the merge was built from.
    const auto& main = tesk::mainFactoryBank();
    const auto& additions = tesk::additionsFactoryBank();
    ASSERT_FALSE (main.empty());
    ASSERT_NE (tesk::findPresetNamed (additions, "Slow Pour"), nullptr);

    const auto& sounds = tesk::factorySounds();
    // The merge drops nothing: the main bank's first preset leads and the additions' last one ends
    // the list.
    ASSERT_EQ (sounds.size(), main.size() + additions.size());
    EXPECT_EQ (sounds.front().preset, main.front().preset);
    EXPECT_EQ (sounds.back().preset, additions.back().preset);
    EXPECT_EQ (&tesk::factorySounds(), &sounds) << "built once";

    const auto& catalogue = tesk::catalogue();
    ASSERT_FALSE (catalogue.featured.empty());
    // A key is pack id, bar, name; a factory sound has an empty pack id, hence the leading bar.
    EXPECT_EQ (catalogue.featured.front(), "|Slow Pour");
    // A sound added or renamed in a bank without a catalogue entry of the same name fails here,
    // and the message names it.
    for (const auto& sound : sounds)
        EXPECT_EQ (catalogue.presets.count (tesk::soundKey ({}, sound.presetName)), 1u) << sound.presetName;
}
