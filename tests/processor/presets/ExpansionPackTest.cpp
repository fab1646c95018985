/*
 * Checks the pack reader and the version comparison behind it, mostly through tables of inputs and
 * expected results. parsePackXml takes text built in memory, fills an ExpansionPack and returns an
 * empty string, or returns the sentence that says why the text was refused. readPackFile does the
 * same for a file after checking that it exists and has an acceptable size. Several limits are
 * tested from both sides, with the largest accepted value in one test and the first refused value
 * in another, so changing a limit means changing both.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "processor/presets/ExpansionPack.h"
#include "tests/processor/presets/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

using tesk::test::packXml;
using tesk::test::presetXml;

namespace
{
// Reserves the room up front, because some callers ask for more than 65,000 copies. The size is
// worked out in int from the character count, so the product must fit an int.
juce::String repeated (const juce::String& piece, int count)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (piece.length() * count) + 1);
    for (int i = 0; i < count; ++i)
        text << piece;
    return text;
}

// Builds one chain of elements, each inside the last. Placed under a pack's root it reaches depth
// + 1 levels, so nested (63) gives 64 and nested (64) gives 65.
juce::String nested (int depth)
{
    return repeated ("<N>", depth) + repeated ("</N>", depth);
}
} // namespace

TEST (PackReader, RefusesEveryBadTextWithItsSentence)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String expected;
    };

    // The sentences are compared in full, so rewording one in the reader breaks this table and
    // also the installer tests that quote it.
    const juce::String dtd = "DTD or entity declarations are not allowed in a pack file";
    const juce::String badId = "packId is missing or invalid (use 1-64 letters, digits, '.', '-' or '_')";
    const juce::String badName = "packName is missing or longer than 80 characters";
    // Takes the root's attributes as raw text, so that a case can leave out version, packId or
    // packName.
    const auto bank = [] (const juce::String& attributes) { return "<TESKBANK " + attributes + ">" + presetXml ("A") + "</TESKBANK>"; };
    const auto unsupported = [] (const char* v) { return juce::String ("bank format version ") + v + " is not supported by this Tesk (it reads versions 1-3)"; };
    // With the 5 attributes in the rest of the pack this makes the 65,542 in the expected
    // sentence; its elements are the root, the preset and this one.
    const juce::String attributes65537 = "<X " + repeated ("a=\"\" ", 65537) + "/>";
    // Only 65,535 copies: the root and the preset bring the total to 65,537.
    const juce::String elements65537 = repeated ("<X/>", 65535);

    // A DOCTYPE is refused even inside a comment, where XML would ignore it. `Factory` and `user`
    // are well-formed ids but reserved, and get the same sentence as a malformed one. A name of
    // three spaces counts as missing. In the last case one preset has no name and the other has
    // 513 <P> entries, one over the limit, so nothing usable remains.
    const Case cases[] = {
        { "doctype", "<!DOCTYPE TESKBANK>" + packXml ("a.b", "A", "1"), dtd },
        { "doctype in a comment", "<!-- <!DOCTYPE x> -->" + packXml ("a.b", "A", "1"), dtd },
        { "entity", packXml ("a.b", "A", "1", presetXml ("A") + "<!ENTITY e \"x\">"), dtd },
        { "other declaration", "<!ELEMENT x ANY>" + packXml ("a.b", "A", "1"), dtd },
        { "65,537 elements", packXml ("a.b", "A", "1", presetXml ("A") + elements65537),
          "the file has 5 attributes and 65537 elements; a pack file may hold at most 65,536 of each (about 500 presets). Split the pack into several files" },
        { "65,537 attributes", packXml ("a.b", "A", "1", presetXml ("A") + attributes65537),
          "the file has 65542 attributes and 3 elements; a pack file may hold at most 65,536 of each (about 500 presets). Split the pack into several files" },
        { "65 levels deep", packXml ("a.b", "A", "1", presetXml ("A") + nested (64)),
          "the document nests elements 65 deep; at most 64 levels are allowed" },
        { "not XML", "<TESKBANK version=\"1\"><TESKPRESET presetName=\"A\">", "not well-formed XML (unmatched tags)" },
        { "unmatched quotes", "<TESKBANK version=\"1><TESKPRESET/></TESKBANK>", "not well-formed XML (unmatched quotes)" },
        { "other root", "<Bank version=\"1\"/>", "root element is <Bank>, not <TESKBANK>" },
        { "no version", bank ("packId=\"a.b\" packName=\"A\""), "TESKBANK has no version" },
        { "version 0", bank ("version=\"0\" packId=\"a.b\" packName=\"A\""), unsupported ("0") },
        { "version 4", bank ("version=\"4\" packId=\"a.b\" packName=\"A\""), unsupported ("4") },
        { "version x", bank ("version=\"x\" packId=\"a.b\" packName=\"A\""), unsupported ("x") },
        { "no pack id", bank ("version=\"1\" packName=\"A\""), badId },
        { "pack id Factory", packXml ("Factory", "A", "1"), badId },
        { "pack id user", packXml ("user", "A", "1"), badId },
        { "pack id of 65", packXml (juce::String::repeatedString ("a", 65), "A", "1"), badId },
        { "pack id with a space", packXml ("a b", "A", "1"), badId },
        { "pack id with a slash", packXml ("../x", "A", "1"), badId },
        { "no pack name", bank ("version=\"1\" packId=\"a.b\""), badName },
        { "blank pack name", packXml ("a.b", "   ", "1"), badName },
        { "pack name of 81", packXml ("a.b", juce::String::repeatedString ("n", 81), "1"), badName },
        { "pack name with a tab", packXml ("a.b", "A&#9;B", "1"), badName },
        { "no preset at all", packXml ("a.b", "A", "1", {}), "the pack holds no usable TESKPRESET" },
        { "every preset skipped", packXml ("a.b", "A", "1", presetXml ("") + presetXml ("A", {}, repeated ("<P/>", 513))),
          "the pack holds no usable TESKPRESET" },
    };

    for (const auto& c : cases)
    {
        tesk::ui::ExpansionPack pack;
        EXPECT_EQ (tesk::ui::parsePackXml (c.text, pack), c.expected) << c.what;
        // A refused text must leave the pack without a document or presets, so a caller cannot
        // pick up half a pack.
        EXPECT_EQ (pack.document, nullptr) << c.what;
        EXPECT_TRUE (pack.presets.empty()) << c.what;
    }
}

TEST (PackReader, AcceptsWhatAPackMayHold)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // 65,534 fillers plus root and preset make exactly 65,536 elements, and 63 nested ones under
    // the root make 64 levels. Version 2.5 is accepted, and the root's name matches whatever its
    // case.
    const Case cases[] = {
        { "comments and CDATA", "<?xml version=\"1.0\"?><!-- a pack --><TESKBANK version=\"3\" packId=\"a.b\" packName=\"A\">"
                                "<![CDATA[ <x> ]]>" + presetXml ("A") + "</TESKBANK>" },
        { "lower-case root", "<teskbank version=\"1\" packId=\"a.b\" packName=\"A\">" + presetXml ("A") + "</teskbank>" },
        { "version 2.5 reads 2", packXml ("a.b", "A", "1", presetXml ("A"), "2.5") },
        { "65,536 elements", packXml ("a.b", "A", "1", presetXml ("A") + repeated ("<X/>", 65534)) },
        { "64 levels deep", packXml ("a.b", "A", "1", presetXml ("A") + nested (63)) },
    };

    for (const auto& c : cases)
    {
        tesk::ui::ExpansionPack pack;
        EXPECT_EQ (tesk::ui::parsePackXml (c.text, pack), "") << c.what;
        EXPECT_NE (pack.document, nullptr) << c.what;
        // Exactly one preset is expected each time, so the filler elements must not be counted as
        // presets.
        ASSERT_EQ (pack.presets.size(), 1u) << c.what;
    }
}

// Spaces are trimmed, then over-long values are cut: a packVersion of 40 digits keeps 32, an
// author of 90 characters keeps 80. An over-long packName is refused instead, as the table of bad
// texts shows.
TEST (PackReader, StoresTheIdentityTrimmedAndCut)
{
    tesk::ui::ExpansionPack pack;
    const juce::String text = "<TESKBANK version=\"2\" packId=\"  a.B-c_9 \" packName=\" Norrid \" packVersion=\" "
                              + juce::String::repeatedString ("1", 40) + " \" author=\"" + juce::String::repeatedString ("w", 90)
                              + "\">" + presetXml ("A") + "</TESKBANK>";
    ASSERT_EQ (tesk::ui::parsePackXml (text, pack), "");
    EXPECT_EQ (pack.packId, "a.B-c_9");
    EXPECT_EQ (pack.packName, "Norrid");
    EXPECT_EQ (pack.packVersion, juce::String::repeatedString ("1", 32));
    EXPECT_EQ (pack.author.length(), 80);
}

TEST (PackReader, SkipsOrMendsBadPresetsAndKeepsTheRest)
{
    const auto longText = juce::String::repeatedString ("x", 90);
    // The presets run through one parse, so their order matters: `deep` is a duplicate only
    // because `Deep` comes first, and the second `Wide` is accepted only because the first one
    // failed.
    const auto presets =
        presetXml ("Deep", "presetTag=\" Bass \" mpe=\"1\"")
        + presetXml ("deep")                                      // same name ignoring case: skipped silently
        + presetXml ("  ")                                        // no name: skipped silently
        + presetXml (juce::String::repeatedString ("n", 81))      // too long: skipped silently
        + presetXml ("Wide", {}, repeated ("<P/>", 513))          // too many: a message, the name stays free
        + presetXml ("Wide", "macroName2=\"" + longText + "\" presetTag=\"" + longText + "\"")
        + presetXml ("Routes", {}, repeated ("<R/>", 97))
        + presetXml ("Tables", {}, repeated ("<T slot=\"1\" table=\"Grit 2\"/>", 9))
        + presetXml ("Bad Tables", {},
                     "<T slot=\"1\" table=\"Grit 2\"/><T slot=\"4\" table=\"Grit 2\"/><T table=\"Grit 2\"/>"
                     "<t slot=\"1\" table=\"" + juce::String::repeatedString ("q", 50) + "\"/>");

    tesk::ui::ExpansionPack pack;
    ASSERT_EQ (tesk::ui::parsePackXml (packXml ("a.b", "A", "1", presets), pack), "");

    juce::StringArray names;
    for (const auto& preset : pack.presets)
        names.add (preset.presetName + "/" + preset.presetTag + (preset.mpe ? "/mpe" : ""));
    // A missing presetTag reads as `Init`, as `Bad Tables` shows, and the 90-character tag is cut
    // to 80.
    EXPECT_EQ (names.joinIntoString (", "), "Deep/Bass/mpe, Wide/" + longText.substring (0, 80) + ", Bad Tables/Init");
    // The six are `deep`, the blank name, the 81-character name, the first `Wide`, `Routes` and
    // `Tables`. `Bad Tables` does not count, since it only loses entries.
    EXPECT_EQ (pack.skipped, 6);

    // The dropped <T> entries are reported from last to first, the reverse of their order in the
    // text. The lower-case <t> is treated as a <T>, and the 50-character table name is cut to 40.
    EXPECT_EQ (pack.messages.joinIntoString ("\n"),
               "Wide: 513 <P> entries (at most 512)\n"
               "Routes: 97 <R> entries (at most 96)\n"
               "Tables: 9 <T> entries (at most 8)\n"
               "Bad Tables: dropped <T slot=\"1\" table=\"" + juce::String::repeatedString ("q", 40) + "\">, no such wavetable\n"
               "Bad Tables: dropped <T slot=\"\" table=\"Grit 2\">, no such oscillator slot\n"
               "Bad Tables: dropped <T slot=\"4\" table=\"Grit 2\">, no such oscillator slot");

    // The cut applies to the XML element itself, not only to the fields copied out of it.
    EXPECT_EQ (pack.presets[1].preset->getStringAttribute ("macroName2").length(), 80);
    const auto* bad = pack.presets[2].preset;
    // Bad entries are removed from the element: of four, only the one with a known slot and table
    // is left.
    ASSERT_EQ (bad->getNumChildElements(), 1);
    EXPECT_EQ (bad->getChildElement (0)->getStringAttribute ("slot"), "1");
}

// The 4,097th preset is counted as skipped but leaves no message, and the pack as a whole is still
// accepted.
TEST (PackReader, AcceptsAtMost4096Presets)
{
    juce::String presets;
    for (int i = 0; i < 4097; ++i)
        presets << presetXml ("P" + juce::String (i));

    tesk::ui::ExpansionPack pack;
    ASSERT_EQ (tesk::ui::parsePackXml (packXml ("a.b", "A", "1", presets), pack), "");
    EXPECT_EQ (pack.presets.size(), 4096u);
    EXPECT_EQ (pack.skipped, 1);
    EXPECT_TRUE (pack.messages.isEmpty());
}

TEST (PackReader, ChecksTheFileBeforeReadingIt)
{
    const auto folder = tesk::test::makeScratchFolder ("pack-files");

    const auto empty = folder.getChildFile ("empty.xml");
    empty.create();

    // Sparse: the size is checked, nothing is read.
    const auto huge = folder.getChildFile ("huge.xml");
    huge.create();
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), tesk::ui::kMaxPackFileBytes + 1), 0);

    // The two true flags write the text as UTF-16 with a byte order mark, and the null line ending
    // leaves the line breaks as they are.
    const auto utf16 = folder.getChildFile ("utf16.xml");
    utf16.replaceWithText (packXml ("a.b", "Wide Chars", "1"), true, true, nullptr);

    struct Case
    {
        juce::File file;
        const char* expected;
    };
    // A default-constructed File and a folder both count as not found. The huge file is one byte
    // over the limit, and its size is shown in whole megabytes, so both figures in the sentence
    // read 16.
    const Case cases[] = {
        { {}, "file not found" },
        { folder.getChildFile ("missing.xml"), "file not found" },
        { folder, "file not found" },
        { empty, "file is empty" },
        { huge, "file is 16 MB, over the 16 MB pack limit" },
        { utf16, "" },
    };
    for (const auto& c : cases)
    {
        tesk::ui::ExpansionPack pack;
        EXPECT_EQ (tesk::ui::readPackFile (c.file, pack), c.expected) << c.file.getFullPathName();
    }

    tesk::ui::ExpansionPack pack;
    ASSERT_EQ (tesk::ui::readPackFile (utf16, pack), "");
    EXPECT_EQ (pack.packName, "Wide Chars");
    // sourceFile can only come from readPackFile, since parsePackXml is given text and knows no
    // path.
    EXPECT_EQ (pack.sourceFile, utf16);
}

TEST (PackVersions, OrderAsUsersRead)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Number parts compare by value, so 1.10 beats 1.9, and missing or empty parts count as 0, so
    // `1..2` equals `1.0.2`. Text ranks below nothing at all: 2.0 beats `2.0-beta`, and `x` loses
    // to an empty version. Text is case-sensitive, with `Beta` before `beta`. The 20-digit pair
    // exceeds 64 bits, so converting the parts to integers would not tell them apart reliably.
    const Case cases[] = {
        { "1.10", "1.9", 1 },       { "1.0", "1.0.0", 0 },       { "01.0", "1.0", 0 },
        { "", "0", 0 },             { "2.0", "2.0-beta", 1 },    { "1.2a", "1.2b", -1 },
        { " 1.2 ", "1.2", 0 },      { "1..2", "1.0.2", 0 },      { "10", "9", 1 },
        { "1.2-rc10", "1.2-rc9", 1 }, { "1.0-Beta", "1.0-beta", -1 }, { "99999999999999999999", "99999999999999999998", 1 },
        { "x", "", -1 },            { "2.1.0", "2.1", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tesk::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions must give 0 both ways.
        EXPECT_EQ (tesk::compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}
