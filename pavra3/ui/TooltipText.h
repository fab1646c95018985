#pragma once

#include <functional>

#include <juce_graphics/juce_graphics.h>

// Tooltip texts turned into typeset cards: a title, a body, a dimmer detail and a note, with
// numbers kept beside their units and the last two words of a line kept together.
namespace pavra3::ui::detail
{
struct CardText
{
    juce::String title, body, detail, note;

    bool operator== (const CardText& other) const
    {
        return title == other.title && body == other.body && detail == other.detail && note == other.note;
    }
    bool operator!= (const CardText& other) const { return ! operator== (other); }
};

// The look of every card; TooltipCardLookAndFeel::Style names it.
struct CardStyle
{
    juce::Colour background { 0xff0f1115 };
    juce::Colour border { 0xff2e343d };
    juce::Colour rim { 0x8c000000 };
    juce::Colour titleColour { 0xffeef1f4 };
    juce::Colour bodyColour { 0xffc5cbd3 };
    juce::Colour dimColour { 0xff9aa1ab };
    float cornerRadius = 4.0f;
    bool upperCaseTitle = true;
    bool boldTitle = true;
    float titleKerning = 0.08f;
    float titleHeight = 10.5f;
    float bodyHeight = 12.5f;
    float detailHeight = 11.5f;
    float edgeMargin = 6.0f;
    bool tintFromParent = true;
    // Empty: the glass look's font.
    std::function<juce::Font (float height, int bold)> fontFor;

    juce::Font cardFont (float height, bool bold) const;
};

// A prepared card travels through juce::TooltipWindow as one string: this mark, then the four
// parts joined by the separator.
constexpr juce::juce_wchar kCardMark = 0x1f;
constexpr juce::juce_wchar kPartSeparator = 0x1e;
constexpr juce::juce_wchar kNoBreakSpace = 0xa0;
constexpr float kWidestCardText = 278.0f;

CardText parseTip (const juce::String& tip);
CardText readCardText (const juce::String& text);
juce::String writeCardText (const CardText& parts);
bool isCardText (const juce::String& text);
juce::String capitaliseFirst (const juce::String& text);

// Words that stay on the line of the number before them.
const juce::StringArray& unitWords();

// The paragraph text with its no-break spaces in place, as appendParagraph sets it.
juce::String glueText (const juce::String& text);

struct CardBuilder
{
    juce::AttributedString text;
    bool holdsText = false;
};

void appendParagraph (CardBuilder& builder, const juce::String& text, const juce::Font& font, juce::Colour colour);

juce::TextLayout layoutCard (const juce::String& cardText, float width, const CardStyle& style);
} // namespace pavra3::ui::detail
