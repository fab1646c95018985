#pragma once

#include <functional>

#include "ui/frame/ChromeGlyph.h"

namespace tesk::ui::frame
{
// The previous / next pair beside the preset title. It takes no clicks itself; its glyphs do.
class PresetRocker : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    PresetRocker();

    // Given -1 or +1; set by the editor.
    std::function<void (int)> onStep;

    void setScaledBounds (juce::Rectangle<int> bounds, float newScale);
    void resized() override;

    ChromeGlyph previous, next;

private:
    float scale = 1.0f;
};
} // namespace tesk::ui::frame
