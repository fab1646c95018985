/*
 * Draws a word of text as a button and underlines it while it is toggled on or holds keyboard
 * focus. Measuring and painting both take the text from wordText and the font from the look, so
 * the underline is as wide as the drawn word. The look is a plain pointer to an object owned
 * elsewhere, which must outlive its use here.
 */
#include "midi/ui/ControllerWord.h"

#include <cmath>

namespace morvane::midi
{
namespace
{
constexpr float kDisabledAlpha = 0.35f;
constexpr int kUnderlineDrop = 11;
} // namespace

ControllerWord::ControllerWord (const juce::String& buttonText, const juce::String& helpText)
    : juce::Button (buttonText)
{
    setTitle (buttonText);
    setDescription (helpText);
    setTooltip (helpText);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int ControllerWord::preferredWidth() const
{
    const auto& l = getLook();
    // Rounds up so that the last glyph is not cut, then adds a scaled margin: a 41.3 pixel word at
    // scale 1.5 gives 42 + 3 = 45.
    return static_cast<int> (std::ceil (l.textWidth (Role::word, wordText()))) + juce::roundToInt (2.0f * l.scale);
}

void ControllerWord::paintButton (juce::Graphics& g, bool mouseOver, bool isDown)
{
    const auto& l = getLook();
    const auto& theme = l.theme;
    const auto on = getToggleState();
    const auto focused = hasKeyboardFocus (false);
    const auto highlighted = on || mouseOver || isDown || focused;
    const auto enabled = isEnabled();

    // Highlighting wins over dim, so a dim word still brightens under the mouse or with focus.
    auto colour = highlighted ? theme.strongTextColour : (dim ? theme.dimTextColour : theme.textColour);

    if (! enabled)
        colour = colour.withAlpha (static_cast<juce::uint8> (juce::jmin (255, juce::roundToInt (colour.getAlpha() * kDisabledAlpha))));

    const auto& shown = wordText();
    l.drawText (g, shown, getLocalBounds(), Role::word, colour, justification);

    // A disabled word gets no underline, even when it is toggled on.
    if (! enabled || ! (on || focused))
        return;

    const auto width = juce::jmin (static_cast<int> (std::ceil (l.textWidth (Role::word, shown))), getWidth());
    auto thickness = juce::roundToInt (l.scale * theme.underlineThickness);

    // A thickness that rounds to 0 still gives a one pixel line.
    if (thickness < 2)
        thickness = 1;

    const auto justified = justification.getFlags();
    const auto x = (justified & juce::Justification::right) != 0 ? getWidth() - width
                 : (justified & juce::Justification::horizontallyCentred) != 0 ? getWidth() / 2 - width / 2
                                                                             : 0;
    // The cap keeps the line inside a low component: at scale 1 and height 20, 10 + 11 = 21
    // becomes 19.
    const auto y = juce::jmin (getHeight() / 2 + juce::roundToInt (kUnderlineDrop * l.scale), getHeight() - thickness);

    g.setColour (on ? theme.markColour : theme.dimTextColour);
    g.fillRect (x, y, width, thickness);
}
} // namespace morvane::midi
