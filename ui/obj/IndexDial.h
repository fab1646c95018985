#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/WheelAccumulator.h"
#include "ui/obj/Interaction.h"

namespace tesk::ui::obj
{
// Chooses one value of a choice parameter from a vertical list of its choice names on a flat
// plate; the chosen row is raised and marked with an accent bar. A click chooses, the wheel and
// the arrow keys step. Message thread only.
class IndexDial : public juce::Component,
                  public juce::SettableTooltipClient,
                  public InteractionGroup
{
public:
    struct Spec
    {
        juce::String paramId, label, tooltip;
        juce::Rectangle<int> dialRect;
        std::vector<juce::Rectangle<int>> wordRects; // replaced by the list's rows
        std::vector<float> angles;                   // kept for the pages; the list does not read them
        juce::Rectangle<int> labelRect;
        float dialRadius = 33.0f, labelRadius = 42.0f; // kept for the pages
        juce::StringArray captions;                  // kept for the pages
        juce::Rectangle<int> captionRect;            // kept for the pages
        juce::Rectangle<int> listRect;               // empty: beside the dial
    };

    IndexDial (juce::AudioProcessorValueTreeState& tree, Spec spec);
    ~IndexDial() override;

    std::function<void()> onChange;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    int getSelected() const noexcept { return selected; }
    const juce::StringArray& getWords() const noexcept { return words; }
    const Spec& getSpec() const noexcept { return spec; }
    int wordAt (juce::Point<int> local) const;

    void cancelInteraction() override {}

    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { repaint(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics&) override;

    const juce::Rectangle<int> area; // design px
    float scale = 1.0f;

private:
    static Spec laidOut (Spec spec, int count);
    static juce::Rectangle<int> areaFor (const Spec& spec);
    juce::Rectangle<int> localRect (juce::Rectangle<int> design) const;
    void valueChanged (float value);
    void choose (int index);

    juce::AudioProcessorValueTreeState& tree;
    const juce::StringArray words;
    const Spec spec;
    int selected = 0, hovered = -1;
    bool active = true;
    pavra3::ui::WheelAccumulator wheel;
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace tesk::ui::obj
