/*
 * Binds a rotary slider to a parameter and draws the value and label around it. The Spec's design
 * rectangles are mapped into the component by the ratio of its current width to the width of their
 * union, so slider and texts scale together.
 */
#include "ui/frame/StandInKnob.h"

#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
StandInKnob::StandInKnob (juce::AudioProcessorValueTreeState& state, Spec s, juce::LookAndFeel& look)
    : tree (state), spec (std::move (s))
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setLookAndFeel (&look);
    slider.getProperties().set ("morvane.controller.parameter", spec.parameterId);
    // The value text is drawn by this component, not by the slider, so a slider change must
    // repaint it.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);

    // With an unknown ID the slider stays unattached, and paint leaves out the value text.
    if (tree.getParameter (spec.parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, spec.parameterId, slider);

    setBounds (designBounds());
}

StandInKnob::~StandInKnob()
{
    // The attachment refers to the slider and must go while it exists. The look is not owned, so
    // the slider lets go of it before being destroyed.
    attachment.reset();
    slider.setLookAndFeel (nullptr);
}

juce::Rectangle<int> StandInKnob::designBounds() const
{
    // For macro 0 the union is x 648, y 564, width 152, height 136.
    return spec.knob.getUnion (spec.value).getUnion (spec.caption);
}

void StandInKnob::setLabel (const juce::String& text)
{
    spec.label = text;
    repaint();
}

juce::Rectangle<int> StandInKnob::local (juce::Rectangle<int> designRect) const
{
    // Only the width sets the scale; jmax avoids a division by zero when the union is empty.
    const auto s = static_cast<float> (getWidth()) / static_cast<float> (juce::jmax (1, designBounds().getWidth()));
    return scaleRect (designRect, designBounds(), s);
}

void StandInKnob::resized()
{
    slider.setBounds (local (spec.knob));
}

void StandInKnob::paint (juce::Graphics& g)
{
    const auto s = static_cast<float> (getWidth()) / static_cast<float> (juce::jmax (1, designBounds().getWidth()));
    auto* parameter = tree.getParameter (spec.parameterId);

    if (! spec.value.isEmpty() && parameter != nullptr)
    {
        g.setColour (palette::textBright);
        g.setFont (type::regular (13.0f * s));
        g.drawText (parameter->getCurrentValueAsText(), local (spec.value), juce::Justification::centred, true);
    }

    if (! spec.caption.isEmpty())
    {
        g.setColour (palette::text);
        g.setFont (type::regular (12.0f * s));
        g.drawText (spec.label, local (spec.caption), juce::Justification::centred, true);
    }
}

StandInKnob::Spec macroKnobSpec (int macro)
{
    // The index counts from 0 and the names from 1: macro 2 gives "macro3", shifted by 304, with
    // its knob at x 988.
    const auto dx = 152 * macro;
    return { "macro" + juce::String (macro + 1), "Macro " + juce::String (macro + 1), { 684 + dx, 592, 80, 80 },
             { 648 + dx, 684, 152, 16 }, { 648 + dx, 564, 152, 16 } };
}
} // namespace tesk::ui::frame
