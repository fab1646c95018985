#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvane::midi
{
// The text roles of the controller sheet; the numbers are what a product's font callback sees.
enum class Role : int
{
    title = 0,
    text = 1,
    value = 2,
    word = 3,
    label = 4,
    note = 5
};

// The controller sheet's colours, sizes and fonts, supplied by the product.
struct SheetTheme
{
    std::function<juce::Font (Role, float)> font;
    juce::Colour scrimColour { 0xCC000000 };
    juce::Colour panelColour { 0xFF0B0D11 };
    juce::Colour fieldColour { 0xFF050608 };
    juce::Colour edgeColour { 0xFF272C35 };
    juce::Colour ruleColour { 0xFF1A1E25 };
    juce::Colour strongTextColour { 0xFFF2F5F8 };
    juce::Colour textColour { 0xFFC4CAD3 };
    juce::Colour dimTextColour { 0xFF79818C };
    juce::Colour faintTextColour { 0xFF4E555F };
    juce::Colour titleColour { 0xFFC4CAD3 };
    juce::Colour markColour { 0xFFF2F5F8 };
    juce::Colour accentColour { 0xFF86D4F2 };
    float cornerRadius = 8.0f;
    float underlineThickness = 1.0f;
    bool upperCaseTitle = true;
    bool upperCaseLabels = true;
    float minScale = 0.75f;
    float maxScale = 2.0f;

    // The callback's font when there is one, else the role's own default at the scale.
    juce::Font fontFor (Role role, float scale) const;
};

// A theme paired with the sheet's current scale; the sheet owns one and its words and rows
// point at it.
struct SheetLook
{
    SheetTheme theme;
    float scale = 1.0f;

    juce::Font font (Role role) const { return theme.fontFor (role, scale); }
    juce::String shownText (Role role, const juce::String& text) const;
    float textWidth (Role role, const juce::String& text) const;
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, Role role,
                   juce::Colour colour, juce::Justification justification) const;
    // round (n x scale), ties to even.
    int r (double n) const { return juce::roundToInt (n * static_cast<double> (scale)); }

    // For a word that was given no look.
    static const SheetLook& fallback();
};
} // namespace morvane::midi
