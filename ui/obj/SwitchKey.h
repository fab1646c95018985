#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/obj/Animated.h"
#include "ui/obj/Interaction.h"

namespace tesk::ui::obj
{
// The on/off key of a boolean parameter: a flat plate with a round LED and its word. A click, Space
// or Return flips the parameter as one complete gesture; the LED eases to its new brightness over
// the following frames. Message thread only.
class SwitchKey : public juce::Component,
                  public juce::SettableTooltipClient,
                  public Animated,
                  public InteractionGroup
{
public:
    struct Spec
    {
        juce::String paramId, label, tooltip;
        juce::Rectangle<int> keyRect;     // design px
        juce::Rectangle<int> captionRect; // the key's caption line; empty when it has none
    };

    SwitchKey (juce::AudioProcessorValueTreeState& tree, Spec spec);
    ~SwitchKey() override;

    // Called after the key's on state changed, following the parameter.
    std::function<void()> onChange;
    // Asked with the state a user toggle would give; true when it applied the change itself.
    std::function<bool (bool newState)> onToggle;

    void setLabel (const juce::String& text);
    const juce::String& getCaption() const noexcept { return caption; }
    void setDimmed (bool shouldBeDimmed);
    bool isOn() const noexcept { return on; }
    bool isDimmed() const noexcept { return dimmed; }
    float getLight() const noexcept { return light; }
    const juce::String& getArtName() const noexcept { return artName; }

    // The user's flip, by click or key.
    void toggle();

    bool tick (float elapsedMs) override;
    void finish() override;
    void cancelInteraction() override;

    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics&) override;

    const juce::Rectangle<int> area; // design px: everything the key draws
    float scale = 1.0f;

private:
    static juce::Rectangle<int> areaFor (const Spec& spec, const juce::String& artName);
    juce::Rectangle<int> localRect (juce::Rectangle<int> design) const;
    float lightTarget() const noexcept;
    void valueChanged (float value);

    juce::AudioProcessorValueTreeState& tree;
    const Spec spec;
    const juce::String artName;
    juce::String caption;
    float light = 0.0f;
    bool on = false, dimmed = false, hovered = false, pressed = false;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace tesk::ui::obj
