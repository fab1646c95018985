#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/WheelAccumulator.h"

namespace tesk::ui::obj
{
// The row of word tabs with which a page chooses its view. A tab may carry a power key at its
// left end, bound to an on/off parameter or to an amount that counts as on while it is not zero
// (off writes 0; on restores the last non-zero amount, or a default). Message thread only.
class WordTabs : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    WordTabs (juce::StringArray words, juce::Rectangle<int> rect, const juce::String& tooltip);
    ~WordTabs() override;

    std::function<void (int)> onChange;
    std::function<void()> onPowerChange;

    void setPowers (juce::AudioProcessorValueTreeState& tree, const juce::StringArray& ids);
    void setAmountPower (juce::AudioProcessorValueTreeState& tree, int tab, const juce::String& id, float defaultAmount);

    bool isPowered (int tab) const;
    bool hasPowerKey (int tab) const;
    void togglePower (int tab);
    void select (int tab);
    int getSelected() const noexcept { return selected; }

    juce::Rectangle<int> tabBounds() const;
    int tabAt (float localX) const;
    bool hitsPowerKey (int tab, float localX) const;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    void paint (juce::Graphics&) override;

    // The focus line shows while the tabs are used from the keyboard, not after a click.
    bool usedFromKeys() const noexcept { return keyboardFocused; }
    bool showsFocusLine() const { return hasKeyboardFocus (false) && keyboardFocused; }

    const juce::StringArray words;
    const juce::Rectangle<int> rect; // design px
    const juce::Rectangle<int> area; // design px
    float scale = 1.0f;

private:
    static juce::Rectangle<int> areaFor (juce::Rectangle<int> r);
    int count() const noexcept { return std::max (words.size(), 1); }
    bool inRange (int tab) const noexcept { return tab >= 0 && tab < static_cast<int> (powers.size()); }

    int selected = 0, hoveredTab = -1, hoveredPower = -1;
    bool keyboardFocused = false;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> powers;
    std::vector<float> powerValues, defaultAmounts, lastAmounts;
    pavra3::ui::WheelAccumulator wheel;
};
} // namespace tesk::ui::obj
