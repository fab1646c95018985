#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/pages/SourcePage.h"

namespace tesk::ui::pages
{
// An oscillator's wavetable name between two step arrows that wrap around the built-in tables; a
// click on the name opens all of them in four columns. The choice goes through the processor.
class SourcePage::TablePicker : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    TablePicker (TeskAudioProcessor& processor, int osc, juce::Rectangle<int> designRect);

    std::function<void()> onChange;

    void refresh();
    int zoneAt (int x) const;
    void choose (const juce::String& table);
    // The menu a click on the name opens, with the current table ticked.
    juce::PopupMenu menu (const juce::StringArray& names, int ticked) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    const juce::String& getName() const noexcept { return name; }
    int getPressedZone() const noexcept { return pressedZone; }
    int getOsc() const noexcept { return osc; }

    const juce::Rectangle<int> designRect;

private:
    TeskAudioProcessor& processor;
    int pressedZone = -1;
    const int osc;
    juce::String name;
    int hoverZone = -1;
};
} // namespace tesk::ui::pages
