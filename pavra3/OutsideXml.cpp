#include "pavra3/OutsideXml.h"

#include <algorithm>
#include <cstring>

namespace morvane
{
namespace
{
bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return static_cast<size_t> (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

bool startsWithIgnoringCase (const char* p, const char* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (p == end || juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (*p)) != *prefix)
            return false;
    return true;
}

// A DTD or entity hidden in a comment or a CDATA section still refuses the text: nothing of ours
// writes one, and a reader that skipped comments differently would expand it.
bool isDeclaration (const char* p, const char* end) noexcept
{
    return startsWithIgnoringCase (p, end, "<!doctype") || startsWithIgnoringCase (p, end, "<!entity");
}

// Skips to just past terminator; flags a declaration met on the way.
const char* skipPast (const char* p, const char* end, const char* terminator, bool& declaration) noexcept
{
    for (; p < end; ++p)
    {
        if (startsWith (p, end, terminator))
            return p + std::strlen (terminator);
        if (*p == '<' && isDeclaration (p, end))
            declaration = true;
    }
    return end;
}

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// From just inside an opening tag to just past its ">", quoted attribute values skipped; tells
// whether the tag closed itself and counts its attributes.
const char* skipTag (const char* p, const char* end, bool& selfClosing, int& attributes) noexcept
{
    selfClosing = false;
    while (p < end)
    {
        const auto c = *p++;
        if (c == '=')
        {
            auto q = p;
            while (q < end && isBlank (*q))
                ++q;
            if (q < end && (*q == '"' || *q == '\''))
                ++attributes;
        }
        else if (c == '"' || c == '\'')
        {
            while (p < end && *p != c)
                ++p;
            if (p < end)
                ++p;
        }
        else if (c == '>')
        {
            // The caller's "<" sits before the tag, so p[-2] is inside the text.
            selfClosing = p[-2] == '/';
            return p;
        }
    }
    return end;
}
} // namespace

OutsideXmlScan scanOutsideXml (const char* utf8, size_t numBytes)
{
    OutsideXmlScan scan;
    const auto* p = utf8;
    const auto* const end = utf8 + numBytes;
    int depth = 0;

    while (p < end)
    {
        p = static_cast<const char*> (std::memchr (p, '<', static_cast<size_t> (end - p)));
        if (p == nullptr)
            break;

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->", scan.declaration);
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>", scan.declaration);
        else if (startsWith (p, end, "<!"))
        {
            scan.declaration = true;
            p += 2;
        }
        else if (startsWith (p, end, "<?"))
            p = skipPast (p + 2, end, "?>", scan.declaration);
        else if (startsWith (p, end, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p + 2, end, ">", scan.declaration);
        }
        else
        {
            ++scan.elements;
            bool selfClosing = false;
            p = skipTag (p + 1, end, selfClosing, scan.attributes);
            scan.deepest = std::max (scan.deepest, depth + 1);
            if (! selfClosing)
                ++depth;
        }
    }

    return scan;
}

juce::String checkOutsideXml (const juce::String& text, const OutsideXmlLimits& limits)
{
    const auto bytes = static_cast<juce::int64> (text.getNumBytesAsUTF8());
    if (bytes > limits.maxBytes)
        return "the document is " + juce::String (bytes) + " bytes; at most " + juce::String (limits.maxBytes)
               + " are allowed";

    const auto scan = scanOutsideXml (text.toRawUTF8(), static_cast<size_t> (bytes));
    if (scan.declaration)
        return "DTD or entity declarations are not allowed in this document";
    if (scan.deepest > limits.maxDepth)
        return "the document nests elements " + juce::String (scan.deepest) + " deep; at most "
               + juce::String (limits.maxDepth) + " levels are allowed";
    if (scan.elements > limits.maxElements)
        return "the document has " + juce::String (scan.elements) + " elements; at most "
               + juce::String (limits.maxElements) + " are allowed";
    return {};
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, const OutsideXmlLimits& limits,
                                                   juce::String& refusal)
{
    refusal = checkOutsideXml (text, limits);
    if (refusal.isNotEmpty())
        return {};

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    if (xml == nullptr)
    {
        const auto error = document.getLastParseError().upToFirstOccurrenceOf ("\n", false, false);
        refusal = "not well-formed XML" + (error.isNotEmpty() ? " (" + error + ")" : juce::String());
    }
    return xml;
}
} // namespace morvane
