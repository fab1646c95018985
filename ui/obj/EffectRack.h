#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/WheelAccumulator.h"

namespace tesk::ui::obj
{
// The Effects page's rack: nine rows top to bottom in the order the page passes, each with a
// power key at its left and the effect's name. A press on a name chooses the row; a click on a key
// switches its effect. The rack never moves rows and never touches the processor's effect order.
// Message thread only.
class EffectRack : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    static constexpr int rows = 9;

    EffectRack (juce::AudioProcessorValueTreeState& tree, juce::StringArray names, juce::StringArray powerIds,
                juce::Rectangle<int> rect);
    ~EffectRack() override;

    std::function<void (int)> onChange;
    std::function<void()> onPowerToggle;

    bool isPowered (int row) const;
    void select (int row);
    void togglePower (int row);
    int getSelected() const noexcept { return selected; }

    juce::Rectangle<float> rackBounds() const;
    juce::Rectangle<float> keyBounds (int row) const;
    juce::Rectangle<float> nameBounds (int row) const;
    int rowIndexAt (float localY) const;
    bool hitsKey (int row, float localX) const;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics&) override;

    const juce::StringArray names, powerIds;
    const juce::Rectangle<int> rect; // design px
    const juce::Rectangle<int> area; // design px
    float scale = 1.0f;

private:
    static int clampRow (int row) noexcept { return juce::jlimit (0, rows - 1, row); }

    juce::AudioProcessorValueTreeState& tree;
    int selected = 0, hoveredRow = -1, pressedKey = -1;
    bool keyHovered = false;
    std::array<std::unique_ptr<juce::ParameterAttachment>, rows> powers;
    pavra3::ui::WheelAccumulator wheel;
};
} // namespace tesk::ui::obj
