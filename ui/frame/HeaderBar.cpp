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

    for (auto* child : std::initializer_list<juce::Component*> { &rocker, &title, &save, tuningTag, &library, &options })
        addAndMakeVisible (child);
}

juce::Rectangle<int> HeaderBar::scaled (juce::Rectangle<int> designRect) const
{
    return scaleRect (designRect, layout().header, scale);
}

juce::Rectangle<int> HeaderBar::productWordBounds() const
{
    const auto& r = layout().productWord;
    const auto x = art::roundEven (static_cast<float> (r.getX()) * scale);
    const auto y = art::roundEven (static_cast<float> (r.getY()) * scale);
    const auto w = art::roundEven (static_cast<float> (r.getWidth()) * scale);
    const auto h = juce::jmax (art::roundEven (static_cast<float> (r.getBottom()) * scale) - y, 1);
    return { x, y, w, h };
}

juce::Font HeaderBar::productWordFont (float s)
{
    return type::regular (13.0f * s).withExtraKerningFactor (0.3f);
}

void HeaderBar::resized()
{
    scale = static_cast<float> (getWidth()) / static_cast<float> (kDesignWidth);
    const auto& l = layout();

    rocker.setScaledBounds (scaled (l.presetRocker), scale);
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

    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1A)));
    g.fillRect (scaled (l.wordmarkDivider));

    g.setColour (juce::Colour (0xD9F2EDE8u));
    g.setFont (productWordFont (scale));
    g.drawText (kProductWord, productWordBounds(), juce::Justification::centredLeft, false);

    art::fillPlainPlate (g, scaled (l.presetPlate).toFloat(), scale, 6.0f, 0.85f);
}
} // namespace tesk::ui::frame
