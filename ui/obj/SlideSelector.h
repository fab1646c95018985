#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/WheelAccumulator.h"
#include "ui/obj/Animated.h"
#include "ui/obj/Interaction.h"

namespace tesk::ui::obj
{
// Chooses one value of a choice parameter from a row of words on a flat strip. A click chooses a
// word; a press on the chosen word and a sideways drag slides the choice word by word; the wheel
// and the arrow keys step. Every change is one complete gesture. Message thread only.
class SlideSelector : public juce::Component,
                      public juce::SettableTooltipClient,
                      public Animated,
                      public InteractionGroup
{
public:
    struct Spec
    {
        Spec() = default;
        // One rectangle for both the strip and the label area.
        Spec (juce::String id, juce::StringArray wordList, juce::Rectangle<int> rect, juce::String tip = {});

        juce::String paramId, tooltip;
        juce::StringArray words;
        juce::Rectangle<int> stripRect; // design px
        juce::Rectangle<int> labelRect; // the page's label for it; the strip centres on it; may be empty
    };

    SlideSelector (juce::AudioProcessorValueTreeState& tree, Spec spec);
    ~SlideSelector() override;

    // Called after the chosen word changed, following the parameter.
    std::function<void()> onChange;

    int getSelected() const noexcept { return selected; }
    float getHighlight() const noexcept { return highlight; }
    juce::Rectangle<int> stripBounds() const;
    int wordAt (float localX) const;

    bool tick (float elapsedMs) override;
    void finish() override;
    void cancelInteraction() override;

    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics&) override;

    const juce::StringArray& getWords() const noexcept { return spec.words; }

    const juce::Rectangle<int> area; // design px: everything the selector draws
    float scale = 1.0f;

private:
    static juce::Rectangle<int> spanOf (const Spec& spec);
    static juce::Rectangle<int> areaFor (const Spec& spec);
    juce::Rectangle<int> localRect (juce::Rectangle<int> design) const;
    int count() const noexcept { return std::max (spec.words.size(), 1); }
    void valueChanged (float value);
    void choose (int index);

    juce::AudioProcessorValueTreeState& tree;
    const Spec spec;
    float highlight = 0.0f;
    int selected = 0, dragStart = 0, hovered = -1;
    bool dragArmed = false;
    pavra3::ui::WheelAccumulator wheel;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace tesk::ui::obj
