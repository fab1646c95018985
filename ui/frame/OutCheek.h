#pragma once

#include "ui/frame/SlotRow.h"

class TeskAudioProcessor;

namespace tesk::ui::frame
{
// The right cheek: the output knob the editor installs in slot 0 and the two-bar output meter,
// which draws the steps the frame tick gives it.
class OutCheek : public SlotRow<2>
{
public:
    static constexpr int kMeterSteps = 88;

    explicit OutCheek (TeskAudioProcessor& processor);

    // Re-reads the output gain's text; repaints and answers true when it changed.
    bool refresh();
    const juce::String& getValueText() const noexcept { return valueText; }

    // The frame tick's meter state, and what is drawn (0 to 88 steps).
    float meterLevel = 0.0f, meterPeak = 0.0f, peakHoldMs = 0.0f;
    int levelSteps = 0, peakSteps = 0;

    juce::Rectangle<int> meterBar (int bar) const;

    void paint (juce::Graphics& g) override;

private:
    float scale() const;

    TeskAudioProcessor& processor;
    juce::String valueText;
};
} // namespace tesk::ui::frame
