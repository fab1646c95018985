#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/TooltipPlacement.h"
#include "pavra3/ui/TooltipText.h"

namespace pavra3::ui
{
// Measures, places and draws tooltip cards. What the card belongs to, what it should keep clear
// of and the colour behind it come from the window through the three providers.
class TooltipCardLookAndFeel : public juce::LookAndFeel_V4
{
public:
    using Style = detail::CardStyle;

    struct Anchor
    {
        juce::Rectangle<int> area;
        bool isControl = false;
        float trackMargin = 0.0f;
    };

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The narrowest text width that keeps the line count the text needs at the widest card.
    float measureWidth (const juce::String& cardText);

    // The fill and outline a card is drawn with, after the tint when there is one.
    juce::Colour backgroundColour() const;
    juce::Colour borderColour() const;

    Style style;
    std::function<std::optional<Anchor> (const juce::String& tip, juce::Point<int> mouse)> anchorFor;
    std::function<std::vector<detail::Avoid> (juce::Rectangle<int> anchorArea)> avoidFor;
    std::function<std::optional<juce::Colour>()> colourFor;

    juce::String measuredText;
    float measuredWidth = 0.0f;
    juce::Colour tint;
    bool tintResolved = false;

    static constexpr float kTextLeft = 11.0f;
    static constexpr float kTextTop = 8.0f;
};
} // namespace pavra3::ui
