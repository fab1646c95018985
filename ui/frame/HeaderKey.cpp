/*
 * Paints a header button either as a word key or as a plain plate with three dots, chosen by kind.
 * The scale from setScaledBounds sizes the plate, the dots and the pressed offset.
 */
#include "ui/frame/HeaderKey.h"

#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"

namespace tesk::ui::frame
{
HeaderKey::HeaderKey (const juce::String& name, int keyKind) : juce::Button (name), kind (keyKind)
{
    setButtonText (name);
    setTitle (name);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HeaderKey::setScaledBounds (juce::Rectangle<int> bounds, float newScale)
{
    // A new scale changes the drawing even when the rounded bounds stay the same, so it asks for
    // its own repaint.
    if (! juce::approximatelyEqual (scale, newScale))
    {
        scale = newScale;
        repaint();
    }

    setBounds (bounds);
}

void HeaderKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = scale;
    // A 60 x 30 key at scale 1 leaves a 52 x 24 plate; the clamps keep tiny keys from going
    // negative.
    const juce::Rectangle<float> plate (4.0f * c, 3.0f * c, juce::jmax (static_cast<float> (getWidth()) - 8.0f * c, 0.0f),
                                        juce::jmax (static_cast<float> (getHeight()) - 6.0f * c, 0.0f));
    // A lit key keeps its pressed look after the mouse is released.
    const auto pressed = down || lit;

    if (kind == word)
    {
        art::drawWordKey (g, plate, getButtonText(), c, lit, highlighted, pressed);
        return;
    }

    art::drawPlainPlate (g, plate, c, pressed);
    g.setColour (highlighted || pressed ? palette::textBright : palette::text);
    const auto cx = static_cast<float> (art::roundEven (plate.getX() + plate.getWidth() / 2));
    const auto cy = static_cast<float> (art::roundEven (plate.getY() + plate.getHeight() / 2 + (pressed ? c : 0.0f)));
    const auto d = 3.0f * c;

    // Dots 3 design pixels wide sit 6 apart, centre to centre, leaving gaps of 3.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (cx + static_cast<float> (i) * 6.0f * c - d / 2, cy - d / 2, d, d);
}
} // namespace tesk::ui::frame
