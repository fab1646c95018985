/*
 * Draws a button as one line of text centred on a square plate, both sized from a scale handed in
 * from outside. The parent passes bounds, centre and scale together through setScaledBounds, and
 * plateRect and paintButton work only from those stored values.
 */
#include "ui/frame/ChromeGlyph.h"

#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
ChromeGlyph::ChromeGlyph (const juce::String& name, const juce::String& glyphText, float size)
    : juce::Button (name), glyph (glyphText), glyphSize (size)
{
    setTitle (name);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChromeGlyph::setScaledBounds (juce::Rectangle<int> bounds, juce::Point<float> centreInParent, float newScale)
{
    scale = newScale;
    setBounds (bounds);
    // Kept as a float in local coordinates, so the plate can be centred between whole pixels
    // although the bounds cannot.
    centre = centreInParent - bounds.getPosition().toFloat();
    repaint();
}

juce::Rectangle<float> ChromeGlyph::plateRect() const
{
    const auto b = scale;
    // The smallest limit wins: a 40 x 30 button at scale 1 gives min(28, 36, 26) = 26.
    const auto side = juce::jmin (28.0f * b, static_cast<float> (getWidth()) - 4.0f * b, static_cast<float> (getHeight()) - 4.0f * b);
    return juce::Rectangle<float> (juce::jmax (side, 0.0f), juce::jmax (side, 0.0f)).withCentre (centre);
}

void ChromeGlyph::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = scale;
    const auto pressed = down && ! atLimit;
    art::drawPlainPlate (g, plateRect(), b, pressed);

    const auto lively = highlighted || down;
    g.setColour (atLimit ? (lively ? palette::textDim : palette::textFaint) : (lively ? palette::textBright : palette::text));

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (type::regular (glyphSize * b), glyph, 0.0f, 0.0f);
    const auto ink = glyphs.getBoundingBox (0, -1, true);

    if (ink.isEmpty())
        return;

    // The text was laid out at the origin, so this moves the centre of its measured ink to the
    // plate's centre, in whole pixels.
    const auto dx = static_cast<float> (art::roundEven (centre.x - ink.getCentreX()));
    const auto dy = static_cast<float> (art::roundEven (centre.y + (pressed ? b : 0.0f) - ink.getCentreY()));
    glyphs.moveRangeOfGlyphs (0, -1, dx, dy);
    glyphs.draw (g);
}
} // namespace tesk::ui::frame
