/*
 * Chooses the font for a text role, and measures and draws text with it. Both textWidth and
 * drawText pass their text through shownText and take the same scaled font, so a measured width
 * matches what is drawn.
 */
#include "midi/ui/SheetTheme.h"

#include "pavra3/glass/GlassLookAndFeel.h"

namespace morvane::midi
{
juce::Font SheetTheme::fontFor (Role role, float scale) const
{
    // The callback is given the scale and its font is used as returned, with no further scaling.
    if (font)
        return font (role, scale);

    struct Default
    {
        float height;
        float kerning;
    };

    const auto d = [role]() -> Default
    {
        switch (role)
        {
            case Role::title: return { 12.0f, 0.2f };
            case Role::label: return { 10.0f, 0.12f };
            case Role::note: return { 11.0f, 0.0f };
            case Role::text:
            case Role::value:
            case Role::word: break;
        }
        return { 13.0f, 0.0f };
    }();

    // Only the height is scaled: a title at scale 1.5 is 18 high and keeps its kerning of 0.2.
    return pavra3::glass::glassFontWithKerning (d.height * scale, d.kerning, false);
}

juce::String SheetLook::shownText (Role role, const juce::String& text) const
{
    if ((role == Role::title && theme.upperCaseTitle) || (role == Role::label && theme.upperCaseLabels))
        return text.toUpperCase();

    return text;
}

float SheetLook::textWidth (Role role, const juce::String& text) const
{
    return font (role).getStringWidthFloat (shownText (role, text));
}

void SheetLook::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, Role role,
                          juce::Colour colour, juce::Justification justification) const
{
    g.setColour (colour);
    g.setFont (font (role));
    // The last argument lets JUCE shorten text that does not fit with an ellipsis.
    g.drawText (shownText (role, text), area.toFloat(), justification, true);
}

const SheetLook& SheetLook::fallback()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const SheetLook look;
    return look;
}
} // namespace morvane::midi
