/*
 * Tests the scan that judges XML text before JUCE parses it, together with the parse that follows.
 * Most cases are table rows passed to expectRefusals, which compares the exact refusal and then
 * requires a document exactly when none is expected. The other tests look at the scan's own
 * counts, the byte limit and text that is not well formed. Large or malformed inputs are built as
 * raw bytes first and turned into a String once.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pavra3/OutsideXml.h"

namespace
{
// Bytes as they stand, malformed sequences included, the way a String made from a raw block
// holds them.
juce::String rawText (const std::string& bytes)
{
    return { juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()) };
}

// Built as bytes: appending to a String measures it first, which makes long repeats quadratic.
juce::String repeated (const char* piece, int times)
{
    std::string text;
    text.reserve (static_cast<size_t> (times) * std::strlen (piece));
    for (int i = 0; i < times; ++i)
        text += piece;
    return rawText (text);
}

// The innermost piece sits one level below the given depth: nested (2, "<b/>") gives
// <a><a><b/></a></a>, three levels deep.
juce::String nested (int depth, const char* innermost = "")
{
    return repeated ("<a>", depth) + innermost + repeated ("</a>", depth);
}

// The limit is 16777216 bytes, well above the longest text in the tables, so those rows meet the
// other rules and not the size rule.
const morvane::OutsideXmlLimits kLimits { 1 << 24 };

struct Case
{
    const char* name;
    juce::String text;
    juce::String refusal; // empty: accepted
};

void expectRefusals (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        // Whole messages are compared, so a text refused under the wrong rule or with the wrong
        // count fails.
        EXPECT_EQ (morvane::checkOutsideXml (c.text, kLimits), c.refusal) << c.name;

        juce::String refusal;
        const auto xml = morvane::parseOutsideXml (c.text, kLimits, refusal);
        // Covers both directions: a refused text must give no document, and an accepted one must
        // really parse. The refusal is printed to show why a parse failed.
        EXPECT_EQ (xml != nullptr, c.refusal.isEmpty()) << c.name << ": " << refusal;
    }
}
} // namespace

using morvane::kMaxOutsideXmlElements;

TEST (OutsideXml, RefusesDeclarationsDeepNestingAndTooManyElements)
{
    // The expected messages spell out 64 and 65536, so a change to either constant needs the
    // strings below changed as well.
    const auto depth = morvane::kMaxOutsideXmlDepth;
    const auto elements = kMaxOutsideXmlElements;

    // The root counts towards both caps. At the element cap, 65535 children and the root make
    // 65536, and one more child gives the 65537 in the message. In the row of odd names, 65
    // openings and one more reach depth 66. The unclosed row expects the full 300000, so the scan
    // must go on counting after it passes the cap.
    expectRefusals ({
        { "plain", "<?xml version=\"1.0\"?>\n<a b=\"1\"><c/>text</a>", "" },
        { "markup in comments, CDATA and attribute values", "<a t=\"x/>y\" u='>'><!-- <b><b> --><![CDATA[<c><c>]]></a>", "" },
        { "at the depth cap", nested (depth), "" },
        { "an empty element at the depth cap", nested (depth - 1, "<b/>"), "" },
        { "one level over", nested (depth + 1), "the document nests elements 65 deep; at most 64 levels are allowed" },
        { "an empty element one level over", nested (depth, "<b />"), "the document nests elements 65 deep; at most 64 levels are allowed" },
        // JUCE takes "<1" and "< a" as elements too.
        { "names JUCE still reads", repeated ("<1>", depth + 1) + repeated ("< a>", 1), "the document nests elements 66 deep; at most 64 levels are allowed" },
        { "unclosed", repeated ("<a>", 300000), "the document nests elements 300000 deep; at most 64 levels are allowed" },
        { "at the element cap", "<r>" + repeated ("<a/>", elements - 1) + "</r>", "" },
        { "one element over", "<r>" + repeated ("<a/>", elements) + "</r>",
          "the document has 65537 elements; at most 65536 are allowed" },
        { "doctype", "<!DOCTYPE a><a/>", "DTD or entity declarations are not allowed in this document" },
        { "entity in a comment, lower case", "<a><!-- <!entity x \"y\"> --></a>", "DTD or entity declarations are not allowed in this document" },
        { "doctype in CDATA", "<a><![CDATA[<!DocType a>]]></a>", "DTD or entity declarations are not allowed in this document" },
        { "other declaration", "<a><!ELEMENT a ANY></a>", "DTD or entity declarations are not allowed in this document" },
    });
}

// Each case hides markup from a scan that lexes differently from JUCE's parser, or holds what the
// parser cannot take safely.
TEST (OutsideXml, ReadsTheTextAsTheParserDoes)
{
    const juce::String pi = "processing instructions are not allowed inside the document";
    const juce::String dtd = "DTD or entity declarations are not allowed in this document";

    // The totals follow what JUCE builds. A quote inside a comment opens no attribute value, so r,
    // a and 300000 further openings nest 300002 deep. Each CDATA section is an element: 65536 and
    // the root make 65537. Each "x<a/>" makes two, so 32768 repeats and the root give the same
    // total. Blank text makes none, so 65535 children and the root just fit.
    expectRefusals ({
        { "a quote in a comment inside a tag", "<r><a <!-- \" -->>" + repeated ("<a>", 300000),
          "the document nests elements 300002 deep; at most 64 levels are allowed" },
        { "a quote after a bare < inside a tag", "<r><a <b '>" + repeated ("<x/>", 199999) + "</r>",
          "the document has 200003 elements; at most 65536 are allowed" },
        { "a comment inside a tag", "<a <!-- ' --> b='1'/>", "" },
        { "CDATA sections, each an element", "<r>" + repeated ("<![CDATA[x]]>", kMaxOutsideXmlElements) + "</r>",
          "the document has 65537 elements; at most 65536 are allowed" },
        { "text between elements, each an element", "<r>" + repeated ("x<a/>", kMaxOutsideXmlElements / 2) + "</r>",
          "the document has 65537 elements; at most 65536 are allowed" },
        { "blanks between elements, no element", "<r>" + repeated (" <a/>", kMaxOutsideXmlElements - 1) + "</r>", "" },
        { "instructions before the root", "<?xml version=\"1.0\"?>\n<?app x?>\n<r/>", "" },
        { "an instruction followed by text", "<r><?x ?>x</r>", pi },
        { "an instruction between blanks", "<r> <?x ?> </r>", pi },
        { "an instruction inside a tag", "<r><a <?x \"?>>" + repeated ("<a>", 1000), pi },
        { "an instruction before the root's name", "< <?x?>r/>", pi },
        { "a document type in an attribute value", "<r a=\"<!DOCTYPE r>\"/>", dtd },
        { "a document type after the root", "<r/><!DOCTYPE r>", dtd },
        { "markup in an entity reference", "<r>&<a><a>;</r>", "an entity reference in the text holds markup" },
        { "a lone < in an entity reference", "<r>&<;</r>", "" },
        { "a character reference cut by the end", "<r>&#x", "a character reference runs to the end of the document" },
        { "the same in an attribute value", "<r a=\"&#x12", "a character reference runs to the end of the document" },
        { "entity references without ';' in text", "<r>& & &</r>", "an entity reference in the text has no closing ';'" },
        { "an entity reference without ';' in an attribute", "<r a=\"&\"/>", "" },
        { "an unknown entity", "<r>&undefined;</r>", "" },
    });

    const juce::String utf8 = "the document is not valid UTF-8 text";
    // In the second row 0xf1 announces a four-byte character but only one continuation byte
    // follows, so a reader that trusts the first byte swallows the "--" of the comment's end and
    // misses it. The overlong form spells "/" in two bytes, and f4 90 80 80 would be 0x110000, one
    // past the last code point. The final row holds valid four-byte and three-byte characters, so
    // being outside ASCII is no reason for refusal.
    expectRefusals ({
        { "a sequence cut by the end", rawText ("<r>\xe2\x82"), utf8 },
        { "a cut sequence that moves the parser past a terminator",
          rawText ("<r><!--\xf1\x80-->\xe0\x80\x80") + repeated ("<a>", 300000), utf8 },
        { "an overlong form", rawText ("<r a=\"\xc0\xaf\"/>"), utf8 },
        { "a lone continuation byte", rawText ("<r>\x80</r>"), utf8 },
        { "a surrogate", rawText ("<r>\xed\xa0\x80</r>"), utf8 },
        { "past U+10FFFF", rawText ("<r>\xf4\x90\x80\x80</r>"), utf8 },
        { "a byte UTF-8 never uses", rawText ("<r>\xff</r>"), utf8 },
        { "four-byte characters", rawText ("<r a=\"\xf0\x9f\x8e\xb9\">\xe2\x82\xac</r>"), "" },
    });
}

TEST (OutsideXml, CountsWhatTheParserMakes)
{
    const auto scan = morvane::scanOutsideXml ("<?xml version=\"1.0\"?><r a='1' b=\"&amp;\" c=d><!-- <x/> -->t<s/><![CDATA[<y/>]]></r>");
    // "c=d" ends the root's tag for JUCE: it keeps a and b and reads no children.
    EXPECT_EQ (scan.elements, 1);
    // Only a and b count; the unquoted c=d adds no attribute.
    EXPECT_EQ (scan.attributes, 2);
    // The root alone: s and the CDATA section come after the point where reading stops.
    EXPECT_EQ (scan.deepest, 1);

    // The comment does not split the text around it, and &#32; is a space, so it counts as blank.
    // The empty CDATA section still makes an element.
    const auto mixed = morvane::scanOutsideXml ("<r>\n  <a k=\"v\">t<!-- c -->u<b/></a>&#32;<![CDATA[]]></r>");
    EXPECT_EQ (mixed.elements, 5); // r, a, the text "tu", b, the CDATA section; blank text makes none
    EXPECT_EQ (mixed.attributes, 1);
    // r, then a, then what a holds: the text and b are both on the third level.
    EXPECT_EQ (mixed.deepest, 3);
}

// Size is judged ahead of encoding: the 12-byte text with a stray 0xc0 is refused for exceeding 5
// bytes, not for invalid UTF-8.
TEST (OutsideXml, RefusesOversizedAndMalformedText)
{
    const juce::String text = "<a b=\"12345\"/>";
    // The text is 14 bytes long. The limit is inclusive, so 14 passes and 13 refuses.
    const auto bytes = static_cast<juce::int64> (text.getNumBytesAsUTF8());

    EXPECT_EQ (morvane::checkOutsideXml (text, { bytes }), juce::String());
    EXPECT_EQ (morvane::checkOutsideXml (text, { bytes - 1 }), "the document is 14 bytes; at most 13 are allowed");

    // Every byte to the terminator counts, past a malformed sequence too.
    EXPECT_EQ (morvane::checkOutsideXml (rawText ("<r>\xc0<a/></r>"), { 5 }), "the document is 12 bytes; at most 5 are allowed");

    // Receives the reason when the parse returns null. Only its opening words are compared, so the
    // detail after them may vary.
    juce::String refusal;
    EXPECT_EQ (morvane::parseOutsideXml ("<a b=\"1></a>", kLimits, refusal), nullptr);
    EXPECT_TRUE (refusal.startsWith ("not well-formed XML")) << refusal;
    EXPECT_EQ (morvane::parseOutsideXml ("plain text", kLimits, refusal), nullptr);
    EXPECT_TRUE (refusal.startsWith ("not well-formed XML")) << refusal;
}
