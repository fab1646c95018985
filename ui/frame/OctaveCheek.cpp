/*
 * Shows which notes the computer keys play and lets two glyphs shift them by an octave. A click
 * only tells the keyboard to shift; layoutGlyphs must run afterwards to update the limit marks and
 * repaint the range text. The octave itself is read from the keyboard each time and never stored
 * here.
 */
#include "ui/frame/OctaveCheek.h"

#include "ui/TeskKeyboard.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
namespace
{
// In whole-editor design pixels like the layout table, so it has to pass through relative before
// use.
const juce::Rectangle<int> kRangePlate { 20, 756, 108, 30 };
}

OctaveCheek::OctaveCheek (TeskKeyboard& keys)
    : down ("Z", juce::String::fromUTF8 ("\xe2\x80\xb9"), 16.0f), up ("X", juce::String::fromUTF8 ("\xe2\x80\xba"), 16.0f), keyboard (&keys)
{
    setTitle ("Octave");
    down.setDescription ("Octave down");
    up.setDescription ("Octave up");
    down.setTooltip ("Octave down\nShifts musical typing down an octave. Also Z.");
    up.setTooltip ("Octave up\nShifts musical typing up an octave. Also X.");
    // The click handlers reach the keyboard through the stored pointer, so it must outlive this
    // component.
    down.onClick = [this] { keyboard->shiftOctave (-1); };
    up.onClick = [this] { keyboard->shiftOctave (1); };
    addAndMakeVisible (down);
    addAndMakeVisible (up);
}

float OctaveCheek::scale() const
{
    if (auto* parent = getParentComponent())
        return static_cast<float> (parent->getWidth()) / static_cast<float> (kDesignWidth);
    return static_cast<float> (getWidth()) / static_cast<float> (layout().octaveCheek.getWidth());
}

juce::Rectangle<int> OctaveCheek::relative (juce::Rectangle<int> designRect) const
{
    return scaleRect (designRect, layout().octaveCheek, scale());
}

juce::Rectangle<int> OctaveCheek::rangePlate() const
{
    return relative (kRangePlate);
}

juce::String OctaveCheek::rangeText() const
{
    // The range runs from the C of the octave below to the E of the typing octave, so octave 3
    // reads C2 to E3.
    const auto o = keyboard->getTypingOctave();
    return "C" + juce::String (o - 1) + juce::String::fromUTF8 ("\xe2\x80\x93") + "E" + juce::String (o);
}

void OctaveCheek::resized()
{
    layoutGlyphs();
}

void OctaveCheek::layoutGlyphs()
{
    const auto s = scale();
    // Before the component has a size the scale is 0, and there is nothing sensible to place.
    if (s <= 0.0f)
        return;

    const auto plate = rangePlate().toFloat();
    const auto side = art::roundEven (28.0f * s);
    const auto place = [&] (ChromeGlyph& glyph, float centreX)
    {
        const juce::Point<float> centre (centreX, plate.getCentreY());
        // The box is rounded to whole pixels for the component's bounds, while the exact centre is
        // passed along beside it, so the rounding is not lost on the glyph.
        const auto box = juce::Rectangle<float> (static_cast<float> (side), static_cast<float> (side)).withCentre (centre).toNearestInt();
        glyph.setScaledBounds (box, centre, s);
    };
    // Both glyphs sit 15 design pixels inside the plate's ends: at scale 1 the plate spans 20 to
    // 128, so the centres are 35 and 113.
    place (down, plate.getX() + 15.0f * s);
    place (up, plate.getRight() - 15.0f * s);

    const auto o = keyboard->getTypingOctave();
    const auto mark = [] (ChromeGlyph& glyph, bool atLimit)
    {
        // Repaints a glyph only when its state flips, as this also runs on every resize.
        if (glyph.atLimit != atLimit)
        {
            glyph.atLimit = atLimit;
            glyph.repaint();
        }
    };
    mark (down, keyboard->lowestTypingOctave() >= o);
    mark (up, o >= keyboard->highestTypingOctave());
    // The range text belongs to this component and not to the glyphs, so it needs its own repaint.
    repaint();
}

void OctaveCheek::paint (juce::Graphics& g)
{
    const auto s = scale();
    g.setColour (palette::textDim);
    g.setFont (type::regular (11.0f * s));
    g.drawText ("Computer keys", relative (layout().octaveCaption), juce::Justification::centredLeft, false);

    const auto plate = rangePlate();
    art::fillPlainPlate (g, plate.toFloat(), s, 6.0f, 0.85f);
    g.setColour (palette::textBright);
    g.setFont (type::regular (13.0f * s));
    g.drawText (rangeText(), plate, juce::Justification::centred, false);
}
} // namespace tesk::ui::frame
