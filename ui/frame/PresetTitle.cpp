/*
 * Keeps the sound's name and pack line and draws them with fonts and offsets scaled from the
 * component's width. Hovering adds an underline, and releasing the mouse inside the bounds runs
 * onClick.
 */
#include "ui/frame/PresetTitle.h"

#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
PresetTitle::PresetTitle()
{
    setTitle ("Preset");
    setTooltip ("Preset\nClick to open the Library.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setDescription (soundName);
}

void PresetTitle::setSound (const juce::String& name, const juce::String& pack)
{
    soundName = name;
    packLine = pack;
    setDescription (pack.isEmpty() ? name : name + ", " + pack);
    repaint();
}

float PresetTitle::designScale() const
{
    // A width of 296 is scale 1; at 592 the name's font height becomes 32.
    return static_cast<float> (getWidth()) / 296.0f;
}

int PresetTitle::underlineWidth() const
{
    // The font must match the one paint uses for the name. The cap covers names too long for the
    // component, which are drawn shortened.
    const auto textWidth = type::regular (16.0f * designScale()).getStringWidthFloat (soundName);
    return juce::jmin (art::roundEven (textWidth), getWidth());
}

void PresetTitle::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PresetTitle::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PresetTitle::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // JUCE sends the release to the component that was pressed, so dragging out before letting go
    // cancels the click.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && onClick)
        onClick();
}

void PresetTitle::paint (juce::Graphics& g)
{
    const auto t = designScale();
    g.setColour (palette::textBright);
    g.setFont (type::regular (16.0f * t));
    g.drawText (soundName, 0, 0, getWidth(), art::roundEven (18.0f * t), juce::Justification::centredLeft, true);

    if (hovered)
    {
        // The cast picks the 0..255 overload of withAlpha; 0x99 is 153, or 60 % opacity.
        g.setColour (palette::text.withAlpha (static_cast<juce::uint8> (0x99)));
        g.fillRect (0, art::roundEven (18.0f * t), underlineWidth(), 1);
    }

    g.setColour (palette::text);
    g.setFont (type::regular (11.0f * t));
    g.drawText (packLine, 0, art::roundEven (19.0f * t), getWidth(), art::roundEven (14.0f * t), juce::Justification::centredLeft, true);
}
} // namespace tesk::ui::frame
