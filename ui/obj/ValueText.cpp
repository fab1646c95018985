/*
 * Shows a parameter's value as a number with its unit, or a plate and frame around the text editor
 * while a value is being typed. The editor comes from the base entry; resized() fits and colours
 * it, and paint() draws what surrounds it. Each text layout stores where the text landed in textX
 * and textWidth, and the underline is drawn from those two at the end of the same pass. paint()
 * reads sizes and colours afresh, but the editor takes its font and alignment in resized(), so a
 * new scale or justification needs another resized() to reach it.
 */
#include "ui/obj/ValueText.h"

#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
ValueText::ValueText (juce::RangedAudioParameter& shownParameter, morvane::GuardedUndo* undoGuard)
    : PlainValueEntry (shownParameter, shownParameter.getName (64), undoGuard)
{
    justification = juce::Justification::horizontallyCentred;
    // Must follow the justification, because resized() copies it into the editor.
    resized();
}

void ValueText::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = scale;
    const juce::Colour unit (unitColour);

    if (isTyping())
    {
        // The half pixel inset puts the 1 px frame on whole pixels: at a width of 60 the box runs
        // from 0.5 to 59.5, and its stroke fills columns 0 and 59.
        const juce::Rectangle<float> box (0.5f, 0.5f, w - 1.0f, h - 1.0f);
        const auto corner = 3.0f * s;
        g.setColour (frame::palette::plateShade);
        if (corner > 0.0f)
            g.fillRoundedRectangle (box, corner);
        else
            g.fillRect (box);
        if (isInvalid())
        {
            paintRefusal (g, s);
        }
        else
        {
            g.setColour (unit.withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle (box, corner, 1.0f);
        }
        return;
    }

    // Without a shown function the entry's own text goes into the value part whole, and the unit
    // stays empty.
    const auto parts = shown ? shown (getShownValue()) : format::Shown { formatValue (getShownValue()), {} };
    const auto justify = justification.getFlags();

    if (! big)
    {
        const auto total = type::drawLabelValue (g, parts.value, parts.unit, { 0.0f, 0.0f, w, h }, justify,
                                                 juce::Colour (valueColour), unit, valueSize * s, unitSize * s);
        // The text's left edge is worked out again here for the underline: with w 80 and a total
        // of 30, centred text starts at 40 - 15 = 25.
        textWidth = total;
        if ((justify & juce::Justification::horizontallyCentred) != 0)
            textX = (float) juce::roundToInt (w / 2.0f - total / 2.0f);
        else if ((justify & juce::Justification::right) != 0)
            textX = w - total;
        else
            textX = 0.0f;
    }
    else
    {
        const auto valueFont = type::light (valueSize * s);
        const auto unitFont = type::regular (unitSize * s);
        const auto valueWidth = valueFont.getStringWidthFloat (parts.value);
        // The 4 px gap counts only when there is a unit, and must match the offset at which the
        // unit is drawn below.
        const auto total = valueWidth + (parts.unit.isNotEmpty() ? 4.0f * s + unitFont.getStringWidthFloat (parts.unit) : 0.0f);
        const auto x = (justify & juce::Justification::left) != 0 ? 0.0f : (float) juce::roundToInt (w / 2.0f - total / 2.0f);
        // Centres the glyphs by eye rather than by line height: h 40, ascent 24 and descent 10
        // give 20 + 12 - 3 = 29.
        const auto baseline = (float) juce::roundToInt (h / 2.0f + valueFont.getAscent() / 2.0f - 0.3f * valueFont.getDescent());

        g.setFont (valueFont);
        g.setColour (juce::Colour (valueColour));
        g.drawSingleLineText (parts.value, juce::roundToInt (x), juce::roundToInt (baseline));
        if (parts.unit.isNotEmpty())
        {
            g.setFont (unitFont);
            g.setColour (unit);
            g.drawSingleLineText (parts.unit, juce::roundToInt (x + valueWidth + 4.0f * s), juce::roundToInt (baseline));
        }
        textX = x;
        textWidth = total;
    }

    if (isMouseOver (false) || hasKeyboardFocus (false))
    {
        g.setColour (unit.withAlpha ((juce::uint8) 0xB2));
        g.fillRect (juce::Rectangle<float> (textX, h - juce::jmax (s, 1.0f), textWidth, 1.0f));
    }
}

void ValueText::resized()
{
    auto& editor = getTextEditor();
    const auto s = scale;
    // One pixel a side is left for the frame, and the refusal mark's width is kept free. That can
    // take the width below zero, hence the clamp at setBounds.
    const auto w = getWidth() < 3 ? 0 : getWidth() - 2 - refusalMarkWidth (s);
    const auto h = getHeight() < 3 ? 0 : getHeight() - 2;

    // The field is one text line tall: the stock indents would push the glyphs out at the bottom.
    editor.setIndents (juce::roundToInt (2.0f * s), 0);
    editor.setFont (type::regular (juce::jmin (13.0f * s, (float) h)));
    // setFont() affects only text entered later, so text already in the editor is restyled here.
    editor.applyFontToAllText (editor.getFont());
    editor.setJustification ((justification.getFlags() & juce::Justification::left) != 0
                                 ? juce::Justification::centredLeft
                                 : juce::Justification::centred);
    editor.setBounds (1, 1, juce::jmax (0, w), h);

    const auto accent = frame::palette::accent;
    editor.setColour (juce::TextEditor::backgroundColourId, frame::palette::plateShade);
    editor.setColour (juce::TextEditor::textColourId, frame::palette::textBright);
    editor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    editor.setColour (juce::CaretComponent::caretColourId, accent);
    // The editor's own outlines are hidden because paint() draws the frame.
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
}
} // namespace tesk::ui::obj
