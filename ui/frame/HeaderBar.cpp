/*
 * Lays out and paints the header from the design rectangles in layout(). resized derives one scale
 * from the bar's width, and the children's bounds and everything paint draws follow from it
 * through scaled. The bar paints its own artwork first, and the child components then draw over
 * it.
 */
#include "ui/frame/HeaderBar.h"

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Wordmark.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
HeaderBar::HeaderBar (juce::Component& tag) : tuningTag (&tag)
{
    setTitle ("Header");
    save.setTooltip ("Save\nOpens the Library on the save row; name and tag the sound there.");
    library.setTooltip ("Library\nBrowse, play and save sounds. The keys keep playing while it is open; Esc closes it.");
    options.setTooltip ("Options\nTooltips, keyboard shortcuts, tuning, Anneal from audio and Check for updates.");

    // Later entries lie in front of earlier ones. The tag is held by plain pointer and not owned.
    for (auto* child : std::initializer_list<juce::Component*> { &rocker, &title, &save, tuningTag, &library, &options })
        addAndMakeVisible (child);
}

juce::Rectangle<int> HeaderBar::scaled (juce::Rectangle<int> designRect) const
{
    return scaleRect (designRect, layout().header, scale);
}

// The table's box, whose 48 design pixels hold the word in either face and end before the preset
// plate; edges rounded as everywhere else in the frame.
juce::Rectangle<int> HeaderBar::productWordBounds() const
{
    return scaled (layout().productWord);
}

juce::Font HeaderBar::productWordFont (float s)
{
    // The kerning factor is relative to the font's height, so the letter spacing grows with the
    // scale.
    return type::regular (13.0f * s).withExtraKerningFactor (0.3f);
}

void HeaderBar::resized()
{
    // Must come first, because scaled() reads it for every rectangle below.
    scale = static_cast<float> (getWidth()) / static_cast<float> (kDesignWidth);
    const auto& l = layout();

    rocker.setScaledBounds (scaled (l.presetRocker), scale);
    // One component covers both the name and the pack line, so it takes the union of their boxes.
    title.setBounds (scaled (l.presetName.getUnion (l.presetPack)));
    save.setScaledBounds (scaled (l.saveKey), scale);
    library.setScaledBounds (scaled (l.libraryKey), scale);
    options.setScaledBounds (scaled (l.optionsKey), scale);

    if (tuningTag != nullptr)
        tuningTag->setBounds (scaled (l.tuningTag));
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto& l = layout();

    drawWordmark (g, scaled (l.wordmark).toFloat());

    // The cast selects the 0 to 255 overload of withAlpha; 0x1A is about 10% opacity.
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1A)));
    g.fillRect (scaled (l.wordmarkDivider));

    g.setColour (juce::Colour (0xD9F2EDE8u));
    g.setFont (productWordFont (scale));
    g.drawText (kProductWord, productWordBounds(), juce::Justification::centredLeft, false);

    // Only the backing is painted here; the title and rocker are children and appear on top of it.
    art::fillPlainPlate (g, scaled (l.presetPlate).toFloat(), scale, 6.0f, 0.85f);
}
} // namespace tesk::ui::frame
