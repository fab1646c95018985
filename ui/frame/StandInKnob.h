#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
// A plain rotary knob bound to one parameter, with its label and value text, for the frame's
// slots until the editor installs its own knob control in their place. Its rectangles are design
// rectangles; its own bounds are their union, which is what a slot is given.
class StandInKnob : public juce::Component
{
public:
    struct Spec
    {
        juce::String parameterId;
        juce::String label;
        juce::Rectangle<int> knob, value, caption;
    };

    StandInKnob (juce::AudioProcessorValueTreeState& state, Spec spec, juce::LookAndFeel& look);
    ~StandInKnob() override;

    juce::Rectangle<int> designBounds() const;
    void setLabel (const juce::String& text);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Slider slider;

private:
    juce::Rectangle<int> local (juce::Rectangle<int> designRect) const;

    juce::AudioProcessorValueTreeState& tree;
    Spec spec;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// The four macro knobs and the sill's glide knob as the frame's slots want them.
StandInKnob::Spec macroKnobSpec (int macro);
} // namespace tesk::ui::frame
