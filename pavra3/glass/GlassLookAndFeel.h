#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

// The UI library's dark glass look for standard widgets: dark fields, lit accent pills, slim
// linear tracks and round knobs inside an accent arc.
namespace pavra3::glass
{
// JUCE 7 makes a font without a typeface from the process's default look-and-feel, which a
// plug-in must leave alone. An editor names its face here instead, and every font of the library
// is made from it; null from the source, or no source, leaves JUCE's default.
using TypefaceSource = juce::Typeface::Ptr (*)();
void setTypefaceSource (TypefaceSource source);

// With a source, bold text keeps the source's face: a bold face of another family would stand out more.
juce::Font glassFont (float height, bool bold);
juce::Font glassFontWithKerning (float height, float kerning, bool bold);
float sliderValueFontHeight (const juce::Slider& slider);

void paintGlassField (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, bool hover, bool down);
void paintAccentPill (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour accent, juce::Colour accentBright,
                      float cornerRadius, bool down);

class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    void setAccentColours (juce::Colour accent, juce::Colour accentBright);
    juce::Colour getAccent() const noexcept { return accent; }
    juce::Colour getAccentBright() const noexcept { return accentBright; }

    // The round knob at a diameter (logical pixels) and pixel scale, rendered once into the cache.
    const juce::Image& getKnobImage (int diameter, float pixelScale);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    // The stock menu lays pale stripes over its colour and sets headers in a bold face the
    // library's source may not have: a plain field, and headers in the menu's own font.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    static constexpr int kKnobCacheSize = 24;

private:
    struct KnobCacheEntry
    {
        int diameter = 0;
        juce::uint32 colourKey = 0;
        juce::Image image;
        float scale = 0.0f;
        juce::uint64 lastUsed = 0;
    };

    juce::Image renderKnob (int diameter, float scale, juce::Colour key) const;

    juce::uint64 knobCacheClock = 0;
    std::array<KnobCacheEntry, kKnobCacheSize> knobCache {};
    juce::Colour accent { 0xFFFF4A2Bu };
    juce::Colour accentBright { 0xFFFF7861u };
};
} // namespace pavra3::glass
