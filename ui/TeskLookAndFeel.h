#pragma once

#include "pavra3/glass/GlassLookAndFeel.h"

namespace tesk::ui
{
// The editor's look: the glass look with the product's accent, its own knobs, keys, labels, combo
// boxes and scrollbars, and every font made explicitly from the editor's faces.
class TeskLookAndFeel : public pavra3::glass::GlassLookAndFeel
{
public:
    TeskLookAndFeel();

    // The drawn interaction state of a button: 0 idle, 1 hover, 2 held, 3 on, 4 on and held;
    // "p3ForceState" on the component forces it.
    static int forcedState (const juce::Button& button, bool highlighted, bool down);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int, int, bool, bool) override {}

    // JUCE 7 makes these from the default typeface, which an editor's own look cannot set.
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

    // The title-case form the buttons show for an all-capital word of three or more characters.
    static juce::String buttonWords (const juce::String& text);
};
} // namespace tesk::ui
