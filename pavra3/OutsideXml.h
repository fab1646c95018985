#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace morvane
{
// JUCE's XML parser recurses once per nesting level; no document of ours nests deeper than six,
// so this leaves room for any future layout and none for a stack-exhausting one.
inline constexpr int kMaxOutsideXmlDepth = 64;

// A whole host state with three samples, both patch slots, 48 routes and 512 controller mappings
// in each tree holds under 3,000 elements.
inline constexpr int kMaxOutsideXmlElements = 65536;

struct OutsideXmlLimits
{
    juce::int64 maxBytes = 0;
    int maxDepth = kMaxOutsideXmlDepth;
    int maxElements = kMaxOutsideXmlElements;
};

// What a scan of the raw text found, without building a document. Every "<" that opens neither a
// closing tag, a comment, a CDATA section, a processing instruction nor a declaration counts as an
// element, as JUCE's parser would take it; every "</" closes one.
struct OutsideXmlScan
{
    int elements = 0;
    int attributes = 0; // every "=" inside a tag that is followed, after any blanks, by a quote
    int deepest = 0;
    bool declaration = false; // a DTD, an entity or any other "<!" declaration, comments included
};

OutsideXmlScan scanOutsideXml (const char* utf8, size_t numBytes);

// Empty when the text may be parsed; otherwise the reason, one sentence without a full stop.
juce::String checkOutsideXml (const juce::String& text, const OutsideXmlLimits& limits);

// Every reader of XML that comes from outside (host states, preset files, banks, packs, settings)
// parses through here. Null, with the reason in refusal, when the text is refused or is not
// well-formed.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, const OutsideXmlLimits& limits,
                                                   juce::String& refusal);
} // namespace morvane
