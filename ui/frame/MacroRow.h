#pragma once

#include "ui/frame/SlotRow.h"

class TeskAudioProcessor;

namespace tesk::ui::frame
{
// The four macro knobs under the sill, and the one place that names the macros: the preset's name
// for it, else the parameter its first route drives, else "Macro N".
class MacroRow : public SlotRow<4>
{
public:
    static constexpr int kMacros = 4;

    explicit MacroRow (TeskAudioProcessor& processor);

    // The macro's first live route (lowest slot, unmuted, with a destination), or an invalid tree.
    juce::ValueTree routes (int macro) const;
    bool isRouted (int macro) const;
    juce::String caption (int macro) const;

    // Re-reads captions and values; repaints once and answers true when any changed.
    bool refresh();

    const juce::String& storedCaption (int macro) const { return captions[static_cast<size_t> (juce::jlimit (0, 3, macro))]; }
    int storedPercent (int macro) const { return percents[static_cast<size_t> (juce::jlimit (0, 3, macro))]; }

protected:
    int clampSlot (int slot) const override { return juce::jlimit (0, kMacros - 1, slot); }

private:
    TeskAudioProcessor& processor;
    std::array<juce::String, kMacros> captions;
    std::array<int, kMacros> percents { -1, -1, -1, -1 };
};
} // namespace tesk::ui::frame
