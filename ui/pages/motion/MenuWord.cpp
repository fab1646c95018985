/*
 * Paints a word followed by a small chevron and runs a callback when the word is pressed. Entering
 * and leaving with the mouse only flips the hover flag and asks for a repaint; paint then picks
 * the text colour and underline from it. A left press first has to pass the interaction checks
 * before the callback runs.
 */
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

    // Hover outranks the label state; without hover, an empty label gets the dimmer of the two
    // greys.
    const auto colour = juce::Colour (hovered ? 0xFFF2F5F8u : label.isNotEmpty() ? 0xFFC4CAD3u : 0xFF828A96u);
    const auto height = static_cast<float> (getHeight());

    // The face has no down-arrow glyph, so the arrow after the two spaces is drawn as a chevron.
    const auto gap = font.getStringWidthFloat ("  ");
    const auto arrow = 7.0f * scale;
    // The gap and chevron are reserved first, and a word narrower than both leaves zero room
    // instead of a negative width.
    const auto room = juce::jmax (0.0f, static_cast<float> (getWidth()) - gap - arrow);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, room, height), juce::Justification::centredLeft, true);

    // Text wider than the room is shortened with an ellipsis, so its full measured width would
    // push the chevron outside the component; the smaller of the two keeps it inside.
    const auto x = juce::jmin (font.getStringWidthFloat (text), room) + gap;
    const auto y = height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (x, y - 1.8f * scale);
    chevron.lineTo (x + arrow * 0.5f, y + 1.8f * scale);
    chevron.lineTo (x + arrow, y - 1.8f * scale);
    g.strokePath (chevron, juce::PathStrokeType (1.2f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (hovered)
    {
        const auto width = juce::jmin (getWidth(), juce::roundToInt (font.getStringWidthFloat (text)));
        g.setColour (juce::Colour (0xFF828A96u).withAlpha (static_cast<juce::uint8> (0xB2)));
        // Measured from the vertical centre: at scale 1 and height 24 the line sits at 12 + 9 =
        // 21.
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
    if (! e.mods.isLeftButtonDown() || ! interactionAllowed (*this))
        return;

    // Claiming cancels other controls' interactions, which may rebuild the page under us.
    const juce::Component::SafePointer<MenuWord> self (this);
    // The order of the tests matters: onOpen is a member, so it may be read only after self is
    // known to have survived the claim.
    if (claimInteraction (*this) && self != nullptr && onOpen != nullptr)
        onOpen();
}
} // namespace tesk::ui::pages
