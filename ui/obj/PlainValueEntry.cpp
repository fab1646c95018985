#include "ui/obj/PlainValueEntry.h"

#include <cmath>

#include "pavra3/ui/ParseNumber.h"
#include "ui/frame/Palette.h"
#include "ui/obj/Format.h"
#include "ui/obj/Interaction.h"
#include "ui/obj/ParameterIdTests.h"
#include "ui/type/Faces.h"

namespace tesk::ui
{
namespace
{
constexpr int kErrorMarkWidth = 14;
} // namespace

PlainValueEntry::PlainValueEntry (juce::RangedAudioParameter& shownParameter, const juce::String& name,
                                  morvane::GuardedUndo* undoGuard)
    : ParameterValueEntry (shownParameter, name,
                           shownParameter.getName (128) + ": click or Return to type an exact value", undoGuard),
      param (shownParameter)
{
    showLabel = false;
    justification = juce::Justification::centred;
    setConverters ([&p = param] (float value) { return format::parameterText (p, value); },
                   [&p = param] (const juce::String& text) { return parseValue (p, text); });

    fillColour = juce::Colour (0xFF171B20u);
    textColour = juce::Colour (0xFFE4DDD2u);
    accentColour = frame::palette::accent;
    applyColours();

    auto& editor = getTextEditor();
    editor.setJustification (juce::Justification::centred);
    editor.setInputRestrictions (64);
    resized();
}

std::optional<float> PlainValueEntry::parseValue (const juce::RangedAudioParameter& shownParameter,
                                                  const juce::String& text)
{
    const auto t = format::withPlainMinus (text.trim());
    const auto& id = shownParameter.getParameterID();

    const auto hasOffWord = id == "bassMonoHz" || id == "drvLowKeep" || ids::isLfoFade (id);
    if (hasOffWord && t.equalsIgnoreCase ("off"))
        return 0.0f;

    const auto u = format::unitFor (shownParameter);
    const auto fraction = format::isFraction (shownParameter);
    juce::String suffix = u;
    auto multiplier = 1.0;
    auto percentTyped = false;

    if (u == "Hz" && (t.endsWithIgnoreCase ("kHz") || t.endsWithIgnoreCase ("k")))
    {
        suffix = t.endsWithIgnoreCase ("kHz") ? "kHz" : "k";
        multiplier = 1000.0;
    }
    else if (u == "ms" && t.endsWithIgnoreCase ("s") && ! t.endsWithIgnoreCase ("ms"))
    {
        suffix = "s";
        multiplier = 1000.0;
    }
    else if (u == "s" && t.endsWithIgnoreCase ("ms"))
    {
        suffix = "ms";
        multiplier = 0.001;
    }
    else if (u == format::degreeSign())
    {
        multiplier = 1.0 / 360.0;
    }
    else if (fraction && t.endsWith ("%"))
    {
        suffix = "%";
        multiplier = 0.01;
        percentTyped = true;
    }

    const auto number = pavra3::ui::parseNumber (t, suffix);
    if (! number.has_value())
        return std::nullopt;

    // On a 0..1 range "50" means 50 %, while "0.5" stays 0.5.
    const auto& range = shownParameter.getNormalisableRange();
    if (fraction && ! percentTyped && (*number < range.start || *number > range.end))
        multiplier = 0.01;

    const auto value = (double) *number * multiplier;
    if (! std::isfinite (value))
        return std::nullopt;
    return (float) value;
}

void PlainValueEntry::startTyping()
{
    const juce::Component::SafePointer<PlainValueEntry> self (this);
    if (auto* host = findInteractionHost (*this))
        if (! host->releaseTypedNotes())
            return;

    if (self != nullptr)
        beginTyping();
}

void PlainValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    if (e.mods.isCtrlDown())
        ParameterValueEntry::mouseDown (e); // the reset click, or typing
    else
        startTyping();
}

void PlainValueEntry::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PlainValueEntry::focusGained (FocusChangeType)
{
    repaint();
}

bool PlainValueEntry::keyPressed (const juce::KeyPress& key)
{
    // Return opens the field here too, but only once typed notes are released.
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        startTyping();
        return true;
    }
    return ParameterValueEntry::keyPressed (key);
}

void PlainValueEntry::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> box (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    const auto focused = isFocusedHere();
    const auto accent = frame::palette::accent;

    if (isTyping())
    {
        g.setColour (juce::Colour (0xFF12161Cu));
        g.fillRoundedRectangle (box, 3.0f);
    }
    if (isInvalid())
    {
        paintRefusal (g, 1.0f);
    }
    else if (isTyping())
    {
        g.setColour (accent.withAlpha (focused ? 0.7f : 0.4f));
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }
    else if (focused || isMouseOver (true))
    {
        g.setColour (accent.withAlpha (focused ? 0.7f : 0.4f));
        g.drawLine (2.5f, h - 1.5f, w - 2.5f, h - 1.5f, 1.0f);
    }

    if (! isTyping())
    {
        g.setColour (juce::Colour (0xFFE4DDD2u).withAlpha (isEnabled() ? 0.94f : 0.4f));
        g.setFont (type::regular (fontHeight));
        g.drawText (format::parameterText (param, getShownValue()), juce::Rectangle<float> (1.0f, 0.0f, w - 2.0f, h),
                    justification, true);
    }

}

int PlainValueEntry::refusalMarkWidth (float atScale) const
{
    return isInvalid() ? juce::jmin (getWidth(), juce::roundToInt ((float) kErrorMarkWidth * atScale)) : 0;
}

void PlainValueEntry::paintRefusal (juce::Graphics& g, float atScale) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (kErrorColour));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 3.0f * atScale, 1.0f);

    const auto markWidth = (float) refusalMarkWidth (atScale);
    g.setColour (juce::Colour (0xFFFFB3A7u));
    g.setFont (type::regular (juce::jmin (12.5f * atScale, h)));
    g.drawText ("!", juce::Rectangle<float> (w - markWidth, 0.0f, markWidth, h), juce::Justification::centred, false);
}

void PlainValueEntry::resized()
{
    auto& editor = getTextEditor();
    editor.setFont (type::regular (fontHeight));
    const auto mark = refusalMarkWidth (1.0f);
    editor.setBounds (1, 1, juce::jmax (0, getWidth() - 2 - mark), juce::jmax (0, getHeight() - 2));
}
} // namespace tesk::ui
