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

// What JUCE 7.0.5's parser would make of a text, found by walking it as the parser does without
// building anything, and without its recursion.
struct OutsideXmlScan
{
    juce::int64 bytes = 0; // up to the terminator, where the parser stops
    bool validUtf8 = true; // the parser steps past the end of a cut or malformed sequence
    bool declaration = false; // a DTD or entity declaration anywhere, or any other "<!" the parser meets
    juce::String unsafe; // why the parser could not take the text safely (it would loop or read past the end)
    int elements = 0; // every element the parser would make, text and CDATA elements included
    int attributes = 0;
    int deepest = 0;
};

// The text as the parser would take it. The scan stops at the first unsafe construct; counts then
// cover only what came before.
OutsideXmlScan scanOutsideXml (const juce::String& text);

// Well-formed UTF-8 (RFC 3629) without a NUL byte, which would end the text early.
bool isValidUtf8Text (const char* bytes, size_t numBytes) noexcept;

// Empty when the text may be parsed; otherwise the reason, one sentence without a full stop.
juce::String checkOutsideXml (const juce::String& text, const OutsideXmlLimits& limits);

// Every reader of XML that comes from outside (host states, preset files, banks, packs, settings)
// parses through here. Null, with the reason in refusal, when the text is refused or is not
// well-formed.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, const OutsideXmlLimits& limits,
                                                   juce::String& refusal);
} // namespace morvane
