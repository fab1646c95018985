/*
 * Vets an XML text before juce::XmlDocument parses it. checkOutsideXml tests size, UTF-8 validity,
 * declarations, hazards met on the walk, nesting depth and element count, in that order, and gives
 * the first reason for refusal. The order matters: the walk needs valid UTF-8, and it is left out
 * once a declaration is found. ParserWalk moves one input position through the text and writes its
 * counts and any stop reason into the caller's OutsideXmlScan. parseOutsideXml builds the element
 * tree only after all the tests pass.
 */
#include "pavra3/OutsideXml.h"

#include <algorithm>
#include <cstring>

namespace morvane
{
namespace
{
using Text = juce::String::CharPointerType;

// prefix in lower case ASCII.
bool startsWithIgnoringCase (const char* p, const char* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
    {
        // The text may end inside the prefix, so the end is tested before each byte is read.
        if (p == end)
            return false;
        auto c = static_cast<unsigned char> (*p);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char> (c - 'A' + 'a');
        if (c != static_cast<unsigned char> (*prefix))
            return false;
    }
    return true;
}

// A DTD or entity anywhere refuses the text, in a comment, a CDATA section or an attribute value
// too: nothing of ours writes one, and a reader that skipped them differently would expand it.
bool hasDeclaration (const char* bytes, size_t numBytes) noexcept
{
    const auto* const end = bytes + numBytes;
    for (auto* p = bytes; p < end; ++p)
    {
        // Jumps straight to the next "<", so other bytes cost no comparison of their own.
        p = static_cast<const char*> (std::memchr (p, '<', static_cast<size_t> (end - p)));
        if (p == nullptr)
            return false;
        // The length test comes first because p[1] and the bytes after it may lie past the end.
        if (end - p > 2 && p[1] == '!'
            && (startsWithIgnoringCase (p + 2, end, "doctype") || startsWithIgnoringCase (p + 2, end, "entity")))
            return true;
    }
    return false;
}

// The parser's own test for the characters of a name (private to its file).
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    // The table holds one bit per character for codes below 5 x 32 = 160. Code 65 is looked up in
    // word 65 >> 5 = 2 at bit 65 & 31 = 1.
    if (static_cast<int> (c) < static_cast<int> (juce::numElementsInArray (legalChars)) * 32)
        return (legalChars[c >> 5] & (1u << (c & 31))) != 0;
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Text findEndOfToken (Text p) noexcept
{
    // The terminator is not a name character, so the loop stops at the end of the text. An
    // unchanged position tells the caller that there was no name.
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

// Walks a text the way juce::XmlDocument (JUCE 7.0.5) parses it, step for step and with the same
// character functions, so that it meets every element, attribute, comment and entity exactly where
// the parser will; only its recursion becomes a depth count. Where the parser would loop for ever,
// read past the end or parse the text of an entity as markup, the walk stops with the reason.
// Needs valid UTF-8: on a cut sequence the parser's steps and searches disagree.
class ParserWalk
{
public:
    // Keeps a pointer into the text and a reference to the result, so both must outlive the walk.
    ParserWalk (Text text, OutsideXmlScan& result) : input (text), scan (result) {}

    void walkDocument()
    {
        // An empty text or an unclosed header leaves the counts at their initial values and gives
        // no reason here; parseOutsideXml then relies on the parser's own error.
        if (input.isEmpty() || ! skipHeader())
            return;

        auto opened = openElement (0);
        // Depth is the number of open elements. For "<a><b/></a>" the root makes it 1, the leaf
        // leaves it there and "</a>" brings it to 0, with two elements counted and a deepest level
        // of 2.
        for (int depth = opened == Opened::withChildren ? 1 : 0; depth > 0 && ! stopped();)
        {
            const auto stepStart = input;
            const auto wasOutOfData = outOfData;

            skipNextWhiteSpace();
            if (stopped())
                return;
            // The flag is never cleared, so each further pass closes one more open element until
            // the depth is 0.
            if (outOfData)
            {
                --depth; // "unmatched tags"
                continue;
            }

            if (*input == '<')
            {
                const auto c1 = input[1];
                if (c1 == '/')
                {
                    // The name in the closing tag is not compared: "</b>" closes an open "<a>".
                    // Without a ">" the position stays put, but the element is still closed.
                    const auto closeTag = indexOf (static_cast<juce::juce_wchar> ('>'), closeTagSearch);
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    --depth;
                }
                else if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    // "<![CDATA[" is nine characters long.
                    input += 9;
                    skipCData();
                }
                else
                {
                    opened = openElement (depth);
                    // When no child element comes back, reading of the enclosing element ends too,
                    // so the depth drops by one.
                    if (opened == Opened::none)
                        --depth;
                    else if (opened == Opened::withChildren)
                        ++depth;
                }
                continue;
            }

            // A character block starts again before the blanks skipped above.
            input = stepStart;
            bool contentShouldBeUsed = false;
            if (! walkText (contentShouldBeUsed))
            {
                --depth;
                continue;
            }
            // A text block with visible content counts as an element, so "<a> x </a>" counts two.
            // A blank block adds nothing.
            if (contentShouldBeUsed)
                ++scan.elements;

            // A pass that changed neither the position nor the end flag would repeat in the same
            // way without end.
            if (input == stepStart && outOfData == wasOutOfData && ! stopped())
                scan.unsafe = "the XML reader would never finish this document";
        }
    }

private:
    enum class Opened
    {
        none, // the parser returns no element
        leaf, // an element without children parsed
        withChildren // the parser goes on to read its children
    };

    // A search that found nothing from one place finds nothing from any later place either; the
    // parser repeats such searches once per open element, the walk only once.
    struct Search
    {
        // Null until a search has failed.
        const char* failedFrom = nullptr;
    };

    template <typename Find>
    int cachedSearch (Search& search, Find&& find) noexcept
    {
        // The position can be set back to the start of a text block. A place before the recorded
        // failure is therefore searched again, and a new failure moves the record back.
        if (search.failedFrom != nullptr && input.getAddress() >= search.failedFrom)
            return -1;
        const auto index = find();
        if (index < 0)
            search.failedFrom = input.getAddress();
        return index;
    }

    int indexOf (juce::CharPointer_ASCII text, Search& search) noexcept
    {
        return cachedSearch (search, [this, text] { return input.indexOf (text); });
    }

    int indexOf (juce::juce_wchar character, Search& search) noexcept
    {
        return cachedSearch (search, [this, character] { return input.indexOf (character); });
    }

    // From an opening openLength characters long to just past terminator; false, out of data,
    // when the terminator never comes.
    bool skipPast (int openLength, const char* terminator, Search& search) noexcept
    {
        // Steps over the opening first, so its characters cannot serve as the terminator: "<!-->"
        // is not a complete comment.
        input += openLength;
        const auto index = indexOf (juce::CharPointer_ASCII (terminator), search);
        if (index < 0)
        {
            outOfData = true;
            return false;
        }
        // The index counts characters, not bytes. The terminators passed in are ASCII, so strlen
        // gives their length in characters too.
        input += index + static_cast<int> (std::strlen (terminator));
        return true;
    }

    // The reason doubles as the stop flag, so every message stored there must be non-empty.
    bool stopped() const noexcept { return scan.unsafe.isNotEmpty(); }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            // Steps back onto the terminator, so later reads meet the end again instead of running
            // past it.
            --input;
        }
        return c;
    }

    bool skipHeader()
    {
        skipNextWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
            // The search returns the end of the text when "?>" is missing.
            if (headerEnd.isEmpty())
                return false;
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        return true;
    }

    void skipNextWhiteSpace()
    {
        // Blanks, comments and instructions may alternate, so each one skipped starts the loop
        // again: " <!-- x --> <b>" stops at "<b>".
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;

            // The tests run from left to right and stop at the first mismatch, so no character
            // past the terminator is read.
            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                if (! skipPast (4, "-->", commentSearch))
                    return;
                continue;
            }

            if (input[1] == '?')
            {
                // Inside an element the parser skips one here and then takes the text that follows
                // as a block starting before it, for ever.
                if (insideDocument)
                {
                    scan.unsafe = "processing instructions are not allowed inside the document";
                    return;
                }
                if (! skipPast (2, "?>", instructionSearch))
                    return;
                continue;
            }
            return;
        }
    }

    Opened openElement (int parentDepth)
    {
        skipNextWhiteSpace();
        if (outOfData || stopped() || *input != '<')
            return Opened::none;

        // skipNextWhiteSpace has already removed comments, so "<!" here opens some other
        // declaration. This also catches kinds that hasDeclaration does not look for, such as
        // "<!ELEMENT".
        if (input[1] == '!')
            scan.declaration = true;
        ++input;
        // Set only after the blanks before the first tag are skipped, so instructions ahead of the
        // root are still accepted.
        insideDocument = true;

        auto endOfToken = findEndOfToken (input);
        if (endOfToken == input)
        {
            // A gap after "<" is allowed: "< a>" opens an element named a.
            skipNextWhiteSpace();
            if (stopped())
                return Opened::none;
            endOfToken = findEndOfToken (input);
            if (endOfToken == input)
                return Opened::none;
        }

        ++scan.elements;
        // The root has a parent depth of 0 and so lies at level 1.
        scan.deepest = std::max (scan.deepest, parentDepth + 1);
        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            if (stopped())
                return Opened::leaf;

            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Opened::leaf;
            }
            if (c == '>')
            {
                ++input;
                return Opened::withChildren;
            }
            // A malformed tag ends here as a leaf. Its element stays counted, and the walk goes on
            // from this character if a parent is open.
            if (! isIdentifierChar (c))
                return Opened::leaf;

            input = findEndOfToken (input);
            skipNextWhiteSpace();
            if (stopped() || readNextChar() != '=')
                return Opened::leaf;

            skipNextWhiteSpace();
            if (stopped() || (*input != '"' && *input != '\''))
                return Opened::leaf;

            // Counted as soon as the quote opens, even if it never closes.
            ++scan.attributes;
            skipQuotedString();
        }
    }

    void skipQuotedString()
    {
        // Only the same kind of quote ends the value; the other kind is ordinary text inside it.
        const auto quote = readNextChar();
        while (! outOfData && ! stopped())
        {
            const auto c = readNextChar();
            if (c == quote)
                break;
            --input;

            if (c == '&')
            {
                bool unused = false;
                readEntity (false, unused);
                continue;
            }

            // Runs over plain characters and goes back to the outer loop at "&", so that
            // readEntity handles the reference.
            for (;;)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true; // "unmatched quotes"
                    break;
                }
                ++input;
            }
        }
    }

    void skipCData()
    {
        for (;;)
        {
            const auto c0 = *input;
            if (c0 == 0)
            {
                outOfData = true;
                return;
            }
            if (c0 == ']' && input[1] == ']' && input[2] == '>')
            {
                // A closed section counts as one element even when it is empty; an unclosed one is
                // not counted.
                ++scan.elements;
                input += 3;
                return;
            }
            ++input;
        }
    }

    // Tells, for text, whether the entity reads as non-blank.
    void readEntity (bool inText, bool& nonBlank)
    {
        ++input;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = static_cast<int> (std::strlen (name));
            // Case is ignored, so "&AMP;" matches as well. All five names stand for visible
            // characters, hence nonBlank.
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                nonBlank = true;
                return;
            }
        }

        if (*input == '#')
        {
            juce::int64 charCode = 0;
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;
                while (input[0] != ';')
                {
                    const auto hexValue = juce::CharacterFunctions::getHexDigitValue (input[0]);
                    if (hexValue < 0 || ++numChars > 8)
                        break;
                    // Each digit shifts the value by four bits: "&#x41;" goes from 4 to 4 x 16 + 1
                    // = 65. At most eight digits are taken, which the 64-bit value holds easily.
                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }
                // The parser steps over the character that ended the digits, here the terminator.
                if (input.isEmpty())
                {
                    scan.unsafe = "a character reference runs to the end of the document";
                    return;
                }
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;
                for (;;)
                {
                    const auto firstChar = input[0];
                    // Leaves the end flag alone; the caller reads the terminator next and sets it.
                    if (firstChar == 0)
                        return;
                    if (firstChar == ';' || ++numChars > 12)
                        break;
                    charCode = charCode * 10 + (static_cast<int> (firstChar) - '0');
                    ++input;
                }
                // Steps over the ";", or over the thirteenth character when the number is too
                // long.
                ++input;
            }
            else
            {
                nonBlank = true; // "&"
                return;
            }

            // The character is built only while the block still looks blank: "&#32;" keeps it
            // blank, "&#65;" does not.
            if (inText && ! nonBlank)
            {
                juce::String entity;
                entity << static_cast<juce::juce_wchar> (charCode);
                nonBlank = entity.containsNonWhitespaceChars();
            }
            return;
        }

        // Kept because input moves past the ";" before the name is examined.
        const auto nameStart = input;
        const auto closingSemiColon = indexOf (static_cast<juce::juce_wchar> (';'), semicolonSearch);
        if (closingSemiColon < 0)
        {
            // The parser then searches again at every later "&" of the block, and fails anyway.
            if (inText)
            {
                scan.unsafe = "an entity reference in the text has no closing ';'";
                return;
            }
            outOfData = true;
            return;
        }
        input += closingSemiColon + 1;

        // With no DTD an unknown entity reads as its own name, and in text a name starting with "<"
        // is parsed as elements, out of reach of any count.
        if (! inText)
            return;
        // A lone "<" is let through, since it is too short to hold an element. "&<b/>;" has its
        // ";" at index 4 and is refused.
        if (*nameStart == '<' && closingSemiColon > 1)
        {
            scan.unsafe = "an entity reference in the text holds markup";
            return;
        }
        auto p = nameStart;
        // Any visible character in the name makes the block count; "&;" has no name and changes
        // nothing.
        for (int i = 0; i < closingSemiColon && ! nonBlank; ++i, ++p)
            nonBlank = ! p.isWhitespace();
    }

    // False when the parser would leave the element from inside the block (the block is dropped).
    bool walkText (bool& contentShouldBeUsed)
    {
        // Comments and entities do not end a block: "a<!-- x -->b" is one block and counts once.
        // Any other "<" ends it and is left for walkDocument.
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (! skipPast (4, "-->", commentSearch))
                        return false;
                    continue;
                }
                return true;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                readEntity (true, contentShouldBeUsed);
                if (stopped())
                    return false;
                continue;
            }

            for (;; ++input)
            {
                auto nextChar = *input;
                if (nextChar == '\r')
                {
                    nextChar = '\n';
                    // "\r\n" is taken as one line break, so the "\r" is passed over without a test
                    // of its own.
                    if (input[1] == '\n')
                        continue;
                }
                if (nextChar == '<' || nextChar == '&')
                    break;
                if (nextChar == 0)
                {
                    outOfData = true;
                    return false;
                }
                // Once true it stays true for the rest of the block.
                contentShouldBeUsed = contentShouldBeUsed || ! juce::CharacterFunctions::isWhitespace (nextChar);
            }
        }
    }

    Text input;
    OutsideXmlScan& scan;
    bool outOfData = false;
    bool insideDocument = false;
    // Each kind of search has its own record, because a missing ";" says nothing about a later
    // ">".
    Search commentSearch, instructionSearch, closeTagSearch, semicolonSearch;
};
} // namespace

bool isValidUtf8Text (const char* bytes, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;
        if (lead < 0x80)
        {
            // A zero byte is valid UTF-8, but it would end the text early for code that stops at a
            // terminator.
            if (lead == 0)
                return false;
            continue;
        }

        int extra = 0;
        juce::uint32 lowest = 0;
        // Lead bytes c0 and c1 could only start overlong forms, and those above f4 only values
        // beyond 10ffff, so they fall through to the refusal.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, lowest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, lowest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, lowest = 0x10000;
        else
            return false;

        // Refuses a sequence cut off by the end before its bytes are read.
        if (end - p < extra)
            return false;

        // The mask keeps the lead byte's value bits: 1f, 0f or 07 for one, two or three further
        // bytes. For c3 a9 that gives 3, and then 3 x 64 + 29 hex = e9 hex.
        auto c = static_cast<juce::uint32> (lead & (0x3f >> extra));
        for (int i = 0; i < extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (p[i] & 0x3fu);
        }
        // Refuses overlong forms, values beyond Unicode and surrogates. The bytes e0 80 80 decode
        // to 0, which is below the 800 hex that three bytes must reach.
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        p += extra;
    }
    return true;
}

OutsideXmlScan scanOutsideXml (const juce::String& text)
{
    OutsideXmlScan scan;
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    scan.bytes = static_cast<juce::int64> (numBytes);

    scan.validUtf8 = isValidUtf8Text (bytes, numBytes);
    // The counts and the declaration flag keep their initial values here, so callers must look at
    // validUtf8 first.
    if (! scan.validUtf8)
        return scan;

    scan.declaration = hasDeclaration (bytes, numBytes);
    if (! scan.declaration)
        ParserWalk (text.getCharPointer(), scan).walkDocument();
    return scan;
}

juce::String checkOutsideXml (const juce::String& text, const OutsideXmlLimits& limits)
{
    // Measured to the terminator: String::getNumBytesAsUTF8 stops early at a malformed sequence.
    const auto bytes = static_cast<juce::int64> (std::strlen (text.toRawUTF8()));
    // Tested before the scan, so an oversized text costs only a length count. A text of exactly
    // maxBytes passes.
    if (bytes > limits.maxBytes)
        return "the document is " + juce::String (bytes) + " bytes; at most " + juce::String (limits.maxBytes)
               + " are allowed";

    const auto scan = scanOutsideXml (text);
    if (! scan.validUtf8)
        return "the document is not valid UTF-8 text";
    if (scan.declaration)
        return "DTD or entity declarations are not allowed in this document";
    if (scan.unsafe.isNotEmpty())
        return scan.unsafe;
    if (scan.deepest > limits.maxDepth)
        return "the document nests elements " + juce::String (scan.deepest) + " deep; at most "
               + juce::String (limits.maxDepth) + " levels are allowed";
    // The count includes visible text blocks and CDATA sections as well as tags.
    if (scan.elements > limits.maxElements)
        return "the document has " + juce::String (scan.elements) + " elements; at most "
               + juce::String (limits.maxElements) + " are allowed";
    // An empty string means that the text is accepted.
    return {};
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text, const OutsideXmlLimits& limits,
                                                   juce::String& refusal)
{
    // Overwritten on every call, so a reason from an earlier call does not survive a success.
    refusal = checkOutsideXml (text, limits);
    if (refusal.isNotEmpty())
        return {};

    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    if (xml == nullptr)
    {
        // Keeps only the first line of the parser's message.
        const auto error = document.getLastParseError().upToFirstOccurrenceOf ("\n", false, false);
        refusal = "not well-formed XML" + (error.isNotEmpty() ? " (" + error + ")" : juce::String());
    }
    // The caller owns the tree. It is null exactly when refusal holds a reason.
    return xml;
}
} // namespace morvane
