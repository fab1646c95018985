/*
 * Turns a tooltip string into a laid-out card. layoutCard is the last step: it has readCardText
 * split the string, then passes each part to appendParagraph, which glues it and adds it to one
 * CardBuilder. A string starting with the card mark is cut at its separators, and any other goes
 * through parseTip, which guesses the parts from dashes, line breaks and the first full stop.
 * No-break spaces are set only while paragraphs are appended, so stored card text keeps its
 * ordinary spaces.
 */
#include "pavra3/ui/TooltipText.h"

#include <cwctype>

#include "pavra3/glass/GlassLookAndFeel.h"

namespace pavra3::ui::detail
{
namespace
{
// Both accepted separators, the spaced dash and the spaced hyphen, are three characters long, so
// one length skips either.
constexpr int kTitleSeparatorLength = 3;
constexpr int kLatestTitleSeparator = 48;
constexpr int kLongestTitleLine = 40;
constexpr float kCardLineSpacing = 2.0f;
constexpr float kUnboundedHeight = 10000000.0f;

bool isDecimalDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// A head before " - " reads as a title only when it is written in capitals.
bool isCapitalHead (const juce::String& head)
{
    // Digits and punctuation survive toUpperCase unchanged, so at least one letter A to Z is
    // required: "LFO 1" is a head, "24" is not.
    return head.isNotEmpty() && head == head.toUpperCase() && head.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

juce::String unitWordAt (const juce::Array<juce::juce_wchar>& chars, int start)
{
    juce::String word;
    for (auto i = start; i < chars.size() && ! juce::CharacterFunctions::isWhitespace (chars[i]); ++i)
        word += juce::String::charToString (chars[i]);

    // Strips closing punctuation one character at a time, so "ms)," becomes "ms" and still matches
    // the unit list.
    while (word.isNotEmpty() && juce::String (".,;:)").containsChar (word.getLastCharacter()))
        word = word.dropLastCharacters (1);

    return word;
}

juce::Array<juce::juce_wchar> charactersOf (const juce::String& text)
{
    // Indexing a UTF-8 juce::String walks it from the start each time; the array gives direct
    // access and lets a character be replaced in place.
    juce::Array<juce::juce_wchar> chars;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());
    return chars;
}

juce::String stringOf (const juce::Array<juce::juce_wchar>& chars)
{
    juce::String text;
    text.preallocateBytes ((size_t) chars.size() * 2);
    for (auto c : chars)
        text += juce::String::charToString (c);
    return text;
}

// Every piece between the separators, the empty ones too.
juce::StringArray splitAt (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    for (int start = 0;;)
    {
        const auto end = text.indexOfChar (start, separator);
        if (end < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }
        pieces.add (text.substring (start, end));
        start = end + 1;
    }
}

juce::String keepUnitsWithNumbers (const juce::String& text)
{
    // Starts at 1 because each space is judged by the character before it. In "5 kHz wide" only
    // the first space changes. The match is case-sensitive, so "5 KHZ" stays breakable.
    auto chars = charactersOf (text);
    for (int i = 1; i < chars.size(); ++i)
        if (chars[i] == ' ' && isDecimalDigit (chars[i - 1]) && unitWords().contains (unitWordAt (chars, i + 1)))
            chars.set (i, kNoBreakSpace);
    return stringOf (chars);
}

juce::String keepLastTwoWords (const juce::String& line)
{
    auto chars = charactersOf (line);
    int spaces = 0, lastSpace = -1;
    for (int i = 0; i < chars.size(); ++i)
        if (chars[i] == ' ')
        {
            ++spaces;
            lastSpace = i;
        }

    // Needs at least three ordinary spaces, so short lines stay free to wrap: "Sets the filter
    // cutoff" joins its last two words, "Sets filter cutoff" does not.
    if (spaces > 2 && lastSpace >= 1)
        chars.set (lastSpace, kNoBreakSpace);
    return stringOf (chars);
}
} // namespace

juce::Font CardStyle::cardFont (float height, bool bold) const
{
    if (fontFor)
        return fontFor (height, bold ? 1 : 0);
    return pavra3::glass::glassFont (height, bold);
}

const juce::StringArray& unitWords()
{
    static const juce::StringArray words { "%", "dB", "dBFS", "dBTP", "Hz", "kHz", "ms", "s", "LU", "LUFS", "x", "st" };
    return words;
}

juce::String capitaliseFirst (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    const auto first = text[0];
    if (! std::iswlower ((wint_t) first))
        return text;

    return juce::String::charToString ((juce::juce_wchar) std::towupper ((wint_t) first)) + text.substring (1);
}

// Cuts off the title first, then splits the first remaining line into body and detail. "CUTOFF -
// sets the corner. higher is brighter" gives the title "CUTOFF", the body "Sets the corner." and
// the detail "Higher is brighter".
CardText parseTip (const juce::String& tip)
{
    CardText parts;
    auto t = tip.trim();
    const auto nl = t.indexOfChar ('\n');

    // The long dash (U+2014) marks a title whatever its case. The hyphen is tried only when no
    // such dash is found, and then needs a head in capitals, since hyphens also occur in running
    // text.
    auto d = t.indexOf (juce::String (" ") + juce::String::charToString (0x2014) + " ");
    if (d < 0)
    {
        const auto e = t.indexOf (" - ");
        if (e > 0 && isCapitalHead (t.substring (0, e)))
            d = e;
    }

    // A separator counts only on the first line and before index 48; a later one is left as part
    // of the sentence.
    if (d > 0 && d < kLatestTitleSeparator && (nl < 0 || d < nl))
    {
        parts.title = t.substring (0, d).trim();
        t = t.substring (d + kTitleSeparatorLength).trim();
    }
    else if (nl > 0)
    {
        const auto first = t.substring (0, nl).trim();
        const auto rest = t.substring (nl + 1).trim();
        if (first.length() <= kLongestTitleLine && rest.isNotEmpty())
        {
            parts.title = first;
            t = rest;
        }
    }

    // The title may have been cut off by now, so nl no longer fits t and the line end is searched
    // for again.
    const auto lineEnd = t.indexOfChar ('\n');
    const auto p = (lineEnd < 0 ? t : t.substring (0, lineEnd)).trim();
    const auto later = lineEnd < 0 ? juce::String() : t.substring (lineEnd + 1).trim();

    // The space after the full stop is part of the match, so "0.5 dB" is not split.
    const auto s = p.indexOf (". ");
    if (s > 0 && p.substring (s + 1).trim().isNotEmpty())
    {
        parts.body = p.substring (0, s + 1);
        parts.detail = p.substring (s + 1).trim();
    }
    else
    {
        parts.body = p;
    }

    // Later lines join the body, not the detail: "One. Two.\nThree" gives the body "One.\nThree"
    // and the detail "Two.".
    if (later.isNotEmpty())
        parts.body << "\n" << later;

    if (parts.title.isNotEmpty())
        parts.body = capitaliseFirst (parts.body);
    parts.detail = capitaliseFirst (parts.detail);
    return parts;
}

bool isCardText (const juce::String& text)
{
    // Indexing an empty juce::String gives 0, so empty text is not a card.
    return text[0] == kCardMark;
}

CardText readCardText (const juce::String& text)
{
    if (! isCardText (text))
        return parseTip (text);

    // Missing trailing parts become empty strings and pieces past the fourth are ignored, so the
    // four indexes below always exist.
    auto pieces = splitAt (text.substring (1), kPartSeparator);
    while (pieces.size() < 4)
        pieces.add ({});

    return { pieces[0], pieces[1], pieces[2], pieces[3] };
}

juce::String writeCardText (const CardText& parts)
{
    // All three separators are written even around empty parts, because readCardText tells parts
    // by position. The parts must not contain the separator themselves.
    const auto separator = juce::String::charToString (kPartSeparator);
    return juce::String::charToString (kCardMark) + parts.title + separator + parts.body + separator + parts.detail
           + separator + parts.note;
}

// JUCE 7's layout breaks lines only at white space, so a hyphen never needs a word joiner, and
// the faces we ship have no glyph for one: only no-break spaces are set.
juce::String glueText (const juce::String& text)
{
    // The order matters: keepLastTwoWords counts only the ordinary spaces that the first two
    // replacements leave. "Mix = 50 %" has none left by then, so it stays whole.
    const auto nbsp = juce::String::charToString (kNoBreakSpace);
    auto glued = keepUnitsWithNumbers (text).replace (" = ", nbsp + "=" + nbsp);

    auto lines = splitAt (glued, '\n');
    for (auto& line : lines)
        line = keepLastTwoWords (line);
    return lines.joinIntoString ("\n");
}

void appendParagraph (CardBuilder& builder, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    if (text.isEmpty())
        return;

    auto paragraph = glueText (text);
    // The break goes before each paragraph except the first one added, so a card without a title
    // does not open with an empty line.
    if (builder.holdsText)
        paragraph = "\n" + paragraph;

    builder.text.append (paragraph, font, colour);
    builder.holdsText = true;
}

juce::TextLayout layoutCard (const juce::String& cardText, float width, const CardStyle& style)
{
    const auto parts = readCardText (cardText);

    CardBuilder builder;
    builder.text.setLineSpacing (kCardLineSpacing);
    builder.text.setJustification (juce::Justification::topLeft);
    builder.text.setWordWrap (juce::AttributedString::byWord);
    builder.text.setReadingDirection (juce::AttributedString::natural);

    // Capitals are applied only here, so the card text itself keeps the title's own case.
    appendParagraph (builder, style.upperCaseTitle ? parts.title.toUpperCase() : parts.title,
                     style.cardFont (style.titleHeight, style.boldTitle).withExtraKerningFactor (style.titleKerning),
                     style.titleColour);
    appendParagraph (builder, parts.body, style.cardFont (style.bodyHeight, false), style.bodyColour);
    appendParagraph (builder, parts.detail, style.cardFont (style.detailHeight, false), style.dimColour);
    appendParagraph (builder, parts.note, style.cardFont (style.detailHeight, false), style.dimColour);

    juce::TextLayout layout;
    layout.createLayout (builder.text, width, kUnboundedHeight);
    return layout;
}
} // namespace pavra3::ui::detail
