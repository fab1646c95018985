#include <gtest/gtest.h>

#include "pavra3/ui/TooltipCardLookAndFeel.h"
#include "pavra3/ui/TooltipCardWindow.h"
#include "pavra3/ui/TooltipText.h"

namespace
{
using namespace pavra3::ui::detail;

juce::String u8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// No-break spaces shown as "~", so a table can say where the glue went.
juce::String shown (const juce::String& text)
{
    return text.replaceCharacter (kNoBreakSpace, '~');
}

struct ParseCase
{
    const char* tip;
    const char* title;
    const char* body;
    const char* detail;
};

TEST (TooltipText, ParseTipSplitsTitleBodyAndDetail)
{
    const ParseCase cases[] = {
        { "APPLY \xe2\x80\x94 save these mapping settings in this session", "APPLY",
          "Save these mapping settings in this session", "" },
        { "Heat\nTop: the level going into the drive. Bottom: the level coming out of it.", "Heat",
          "Top: the level going into the drive.", "Bottom: the level coming out of it." },
        // A first line of 41 characters is no title; of 40 it is.
        { "abcdefghij abcdefghij abcdefghij abcdefgh\nsecond line", "",
          "abcdefghij abcdefghij abcdefghij abcdefgh\nsecond line", "" },
        { "abcdefghij abcdefghij abcdefghij abcdefg\nsecond line", "abcdefghij abcdefghij abcdefghij abcdefg",
          "Second line", "" },
        // One line, no separator: the body keeps its first letter, the detail is capitalised.
        { "one line of text. and a second sentence", "", "one line of text.", "And a second sentence" },
        { "nothing but one sentence.", "", "nothing but one sentence.", "" },
        // Only a head in capitals with a letter in it is a title before " - ".
        { "LFO 2 - rate of the second one", "LFO 2", "Rate of the second one", "" },
        { "123 - the value", "", "123 - the value", "" },
        { "Mix - how much is heard", "", "Mix - how much is heard", "" },
        // A dash at position 48 or later, or after the first line feed, is not used.
        { "abcdefghij abcdefghij abcdefghij abcdefghij abcd \xe2\x80\x94 late", "",
          "abcdefghij abcdefghij abcdefghij abcdefghij abcd \xe2\x80\x94 late", "" },
        { "abcdefghij abcdefghij abcdefghij abcdefghij abc \xe2\x80\x94 in time",
          "abcdefghij abcdefghij abcdefghij abcdefghij abc", "In time", "" },
        { "first line\nsecond \xe2\x80\x94 has a dash", "first line", "Second \xe2\x80\x94 has a dash", "" },
        // Later lines join the body; a body that opens with a number keeps it.
        { "  Gain \xe2\x80\x94 first. Second.\nThird line  ", "Gain", "First.\nThird line", "Second." },
        { "Trim \xe2\x80\x94 12 dB up or down", "Trim", "12 dB up or down", "" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto parts = parseTip (u8 (c.tip));
        SCOPED_TRACE (c.tip);
        EXPECT_EQ (parts.title, u8 (c.title));
        EXPECT_EQ (parts.body, u8 (c.body));
        EXPECT_EQ (parts.detail, u8 (c.detail));
        EXPECT_TRUE (parts.note.isEmpty());
    }
}

TEST (TooltipText, CardTextRoundTripsAndReadsLooseForms)
{
    const CardText cards[] = {
        { "TITLE", "Body", "Detail", "Note" },
        { "", "Body only", "", "" },
        { "", "", "", "" },
        { "Two", "Lines\nof body", "", u8 ("Turn tooltips off (\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2).") },
    };
    for (const auto& card : cards)
    {
        const auto written = writeCardText (card);
        EXPECT_TRUE (isCardText (written));
        EXPECT_EQ (readCardText (written), card) << written;
    }

    const auto mark = juce::String::charToString (kCardMark);
    const auto sep = juce::String::charToString (kPartSeparator);
    EXPECT_EQ (readCardText (mark + "A"), (CardText { "A", "", "", "" }));
    EXPECT_EQ (readCardText (mark + "a" + sep + "b" + sep + "c" + sep + "d" + sep + "e" + sep + "f"),
               (CardText { "a", "b", "c", "d" }));
    EXPECT_EQ (readCardText (mark + sep + sep + "c"), (CardText { "", "", "c", "" }));

    // A plain tip is read as the control wrote it.
    EXPECT_EQ (readCardText ("Heat\nThe drive. More."), parseTip ("Heat\nThe drive. More."));
}

TEST (TooltipText, GlueKeepsUnitsEqualsAndLastWordsTogether)
{
    const std::pair<const char*, const char*> cases[] = {
        { "60 to +12 dB", "60 to +12~dB" },
        { "cut 12 dB.", "cut 12~dB." },
        { "(at 3 dB)", "(at 3~dB)" },
        { "gain 3 dBx", "gain 3 dBx" },
        { "at 440 Hz, 2 st", "at 440~Hz, 2~st" },
        { "50 % wet", "50~% wet" },
        { "-6 dBFS", "-6~dBFS" },
        { "Hz 12 apart", "Hz 12 apart" },
        { "ratio = 4", "ratio~=~4" },
        // Hyphens get no word joiner: the layout never breaks there, and the faces have no glyph for it.
        { "low-pass, -12", "low-pass, -12" },
        { "one two three", "one two three" },
        { "one two three four", "one two three~four" },
        { "one two three four\nfive six seven eight", "one two three~four\nfive six seven~eight" },
        { "a b c 3 dB", "a b c~3~dB" },
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (shown (glueText (input)), juce::String (expected)) << input;
}

// A fixed-pitch face, so that line breaks follow from character counts.
class TooltipLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        style.fontFor = [] (float height, int bold)
        { return juce::Font ("DejaVu Sans Mono", height, bold != 0 ? juce::Font::bold : juce::Font::plain); };
        bodyChar = style.cardFont (style.bodyHeight, false).getStringWidthFloat ("0");
        ASSERT_GT (bodyChar, 0.0f);
    }

    // The text of each line of a one-paragraph body.
    juce::StringArray linesOf (const juce::String& body, float width) const
    {
        const auto text = glueText (body);
        const auto layout = layoutCard (writeCardText ({ "", body, "", "" }), width, style);
        juce::StringArray lines;
        for (const auto& line : layout)
            lines.add (text.substring (line.stringRange.getStart(), line.stringRange.getEnd()).trim());
        return lines;
    }

    CardStyle style;
    float bodyChar = 0.0f;
};

TEST_F (TooltipLayout, CardPartsAreParagraphsAndGlueHoldsAtNarrowWidths)
{
    const auto card = writeCardText ({ "Title", "Body", "Detail", "Note" });
    EXPECT_EQ (layoutCard (card, kWidestCardText, style).getNumLines(), 4);
    EXPECT_EQ (layoutCard (writeCardText ({ "", "Body", "", "" }), kWidestCardText, style).getNumLines(), 1);

    // Room for ten characters: "+12" would end the first line and "dB" start the next.
    const auto lines = linesOf ("60 to +12 dB", bodyChar * 10.5f);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "60 to");
    EXPECT_EQ (shown (lines[1]), "+12~dB");

    // Four words: the last two move together.
    const auto words = linesOf ("aaaa bbbb cccc dddd", bodyChar * 15.5f);
    ASSERT_EQ (words.size(), 2);
    EXPECT_EQ (shown (words[1]), "cccc~dddd");
}

TEST (TooltipLayoutFaces, EveryCharacterOfAGluedCardIsInTheShippedFace)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (TESK_SOURCE_DIR "/resources/fonts/Archivo_400Regular.ttf").loadFileAsData (bytes));
    const auto face = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    ASSERT_NE (face, nullptr);

    CardStyle style;
    style.fontFor = [face] (float height, int) { return juce::Font (face).withHeight (height); };

    const auto card = writeCardText ({ "Low-pass", "Cuts 12 dB per octave above the cutoff, from 20 Hz to 20 kHz.",
                                       "Ratio = 4 when the band-pass is on.", pavra3::ui::TooltipCardWindow::hintNote() });
    const auto layout = layoutCard (card, 140.0f, style);
    ASSERT_GT (layout.getNumLines(), 4);
    // A character the face lacks is drawn as its empty-box glyph; a private-use one shows it.
    juce::Path box;
    ASSERT_TRUE (face->getOutlineForGlyph (0xe000, box));
    ASSERT_FALSE (box.isEmpty());

    for (const auto& line : layout)
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
            {
                juce::Path outline;
                EXPECT_TRUE (face->getOutlineForGlyph (glyph.glyphCode, outline));
                EXPECT_FALSE (! outline.isEmpty() && outline.getBounds() == box.getBounds())
                    << "U+" << juce::String::toHexString (glyph.glyphCode) << " draws as a box";
            }
}

TEST_F (TooltipLayout, MeasureWidthIsTheNarrowestWidthThatKeepsTheLineCount)
{
    pavra3::ui::TooltipCardLookAndFeel look;
    look.style = style;

    // One line: as wide as the text plus one.
    const auto single = writeCardText ({ "", "a short body", "", "" });
    const auto natural = layoutCard (single, kWidestCardText, style).getWidth();
    EXPECT_FLOAT_EQ (look.measureWidth (single), std::ceil (natural) + 1.0f);

    // A text too long for one line is narrowed as far as its two lines allow, to within 1 unit.
    const auto longBody = writeCardText ({ "", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt", "", "" });
    const auto lines = layoutCard (longBody, kWidestCardText, style).getNumLines();
    ASSERT_GE (lines, 2);
    const auto w = look.measureWidth (longBody);
    EXPECT_LT (w, kWidestCardText);
    EXPECT_EQ (layoutCard (longBody, w, style).getNumLines(), lines);
    EXPECT_GT (layoutCard (longBody, w - 1.0f, style).getNumLines(), lines);

    // Two short paragraphs never go below 40.
    EXPECT_FLOAT_EQ (look.measureWidth (writeCardText ({ "Ab", "cd", "", "" })), 40.0f);

    // Never wider than the widest card.
    const auto oneLongWord = writeCardText ({ "", juce::String::repeatedString ("x", 60), "", "" });
    EXPECT_LE (look.measureWidth (oneLongWord), kWidestCardText);
}
} // namespace
