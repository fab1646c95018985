#include "ui/art/Draw.h"
#include "ui/obj/Interaction.h"
#include "ui/pages/MotionPage.h"
#include "ui/type/Faces.h"

namespace tesk::ui::pages
{
void MotionPage::MenuWord::paint (juce::Graphics& g)
{
    const auto scale = art::chassisScale (*this);
    const auto font = type::regular (13.0f * scale);
    const auto text = shownText();

    g.setFont (font);
    g.setColour (juce::Colour (hovered ? 0xFFF2F5F8u : label.isNotEmpty() ? 0xFFC4CAD3u : 0xFF828A96u));
    g.drawText (text + juce::String::fromUTF8 ("  \xe2\x8c\x84"), getLocalBounds(), juce::Justification::centredLeft, true);

    if (hovered)
    {
        const auto width = juce::jmin (getWidth(), juce::roundToInt (font.getStringWidthFloat (text)));
        g.setColour (juce::Colour (0xFF828A96u).withAlpha (static_cast<juce::uint8> (0xB2)));
        g.fillRect (0, juce::roundToInt (static_cast<float> (getHeight()) * 0.5f + 9.0f * scale), width, 1);
    }
}

void MotionPage::MenuWord::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MotionPage::MenuWord::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MotionPage::MenuWord::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! interactionAllowed (*this) || ! claimInteraction (*this))
        return;

    const juce::Component::SafePointer<MenuWord> self (this);
    if (self != nullptr && onOpen != nullptr)
        onOpen();
}
} // namespace tesk::ui::pages
