#include <gtest/gtest.h>

#include "pavra3/OutsideXml.h"

namespace
{
juce::String repeated (const char* piece, int times)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (times) * std::strlen (piece));
    for (int i = 0; i < times; ++i)
        text << piece;
    return text;
}

juce::String nested (int depth, const char* innermost = "")
{
    return repeated ("<a>", depth) + innermost + repeated ("</a>", depth);
}

const morvane::OutsideXmlLimits kLimits { 1 << 24 };
} // namespace

TEST (OutsideXml, RefusesDeclarationsDeepNestingAndTooManyElements)
{
    const auto depth = morvane::kMaxOutsideXmlDepth;
    const auto elements = morvane::kMaxOutsideXmlElements;

    struct Case
    {
        const char* name;
        juce::String text;
        const char* refusal; // empty: accepted
    };
    const std::vector<Case> cases {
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
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (morvane::checkOutsideXml (c.text, kLimits), juce::String (c.refusal)) << c.name;

        juce::String refusal;
        const auto xml = morvane::parseOutsideXml (c.text, kLimits, refusal);
        EXPECT_EQ (xml != nullptr, juce::String (c.refusal).isEmpty()) << c.name << ": " << refusal;
    }
}

TEST (OutsideXml, RefusesOversizedAndMalformedText)
{
    const juce::String text = "<a b=\"12345\"/>";
    const auto bytes = static_cast<juce::int64> (text.getNumBytesAsUTF8());

    EXPECT_EQ (morvane::checkOutsideXml (text, { bytes }), juce::String());
    EXPECT_EQ (morvane::checkOutsideXml (text, { bytes - 1 }), "the document is 14 bytes; at most 13 are allowed");

    juce::String refusal;
    EXPECT_EQ (morvane::parseOutsideXml ("<a b=\"1></a>", kLimits, refusal), nullptr);
    EXPECT_TRUE (refusal.startsWith ("not well-formed XML")) << refusal;
    EXPECT_EQ (morvane::parseOutsideXml ("plain text", kLimits, refusal), nullptr);
    EXPECT_TRUE (refusal.startsWith ("not well-formed XML")) << refusal;
}
