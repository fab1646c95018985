#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
// A key of the header: a word on a plate (Save, Library) or the three dots of Options.
// A juce::Button is already a settable tooltip client.
class HeaderKey : public juce::Button
{
public:
    enum Kind
    {
        word = 0,
        glyph = 1
    };

    HeaderKey (const juce::String& name, int kind);

    void setScaledBounds (juce::Rectangle<int> bounds, float newScale);
    float getScale() const noexcept { return scale; }
    int getKind() const noexcept { return kind; }

    // Lit while what the key opens is showing; the owner repaints.
    bool lit = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    int kind;
    float scale = 1.0f;
};
} // namespace tesk::ui::frame
