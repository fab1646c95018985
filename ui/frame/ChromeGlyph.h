#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
// A small glyph on a plain plate: the preset rocker's arrows and the octave cheek's. At its limit it
// draws dimmed and never looks pressed, though a click still reaches its callback.
// A juce::Button is already a settable tooltip client.
class ChromeGlyph : public juce::Button
{
public:
    ChromeGlyph (const juce::String& name, const juce::String& glyphText, float glyphSize);

    // Bounds in the parent's pixels, the centre the plate sits on in the parent's coordinates.
    void setScaledBounds (juce::Rectangle<int> bounds, juce::Point<float> centreInParent, float newScale);

    float getScale() const noexcept { return scale; }
    juce::Point<float> getCentre() const noexcept { return centre; }
    juce::Rectangle<float> plateRect() const;

    bool atLimit = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String glyph;
    float glyphSize;
    float scale = 1.0f;
    juce::Point<float> centre;
};
} // namespace tesk::ui::frame
