#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/ui/SheetTheme.h"

namespace morvane::midi
{
// A clickable word with an underline, from which every action of the controller sheet is made.
class ControllerWord : public juce::Button
{
public:
    ControllerWord (const juce::String& buttonText, const juce::String& helpText);

    const SheetLook& getLook() const noexcept { return look != nullptr ? *look : SheetLook::fallback(); }
    const juce::String& wordText() const noexcept { return displayText.isNotEmpty() ? displayText : getButtonText(); }
    int preferredWidth() const;

    void paintButton (juce::Graphics& g, bool mouseOver, bool isDown) override;

    const SheetLook* look = nullptr;
    juce::Justification justification { juce::Justification::centredLeft };
    bool dim = false;
    juce::String displayText;
};
} // namespace morvane::midi
