#pragma once

#include "ui/frame/ChromeGlyph.h"

namespace tesk::ui
{
class TeskKeyboard;
}

namespace tesk::ui::frame
{
// The left cheek: the notes the computer's typing keys play and the two glyphs that shift them.
class OctaveCheek : public juce::Component
{
public:
    explicit OctaveCheek (TeskKeyboard& keyboard);

    // Places the glyphs and marks the one at its limit; the editor runs it after each octave change.
    void layoutGlyphs();

    // "C4–E5" at typing octave 5.
    juce::String rangeText() const;
    juce::Rectangle<int> rangePlate() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

    ChromeGlyph down, up;

private:
    float scale() const;
    juce::Rectangle<int> relative (juce::Rectangle<int> designRect) const;

    TeskKeyboard* keyboard;
};
} // namespace tesk::ui::frame
