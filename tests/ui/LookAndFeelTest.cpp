/*
 * Checks the font lookup and the two looks by calling them directly and reading back names,
 * states, sizes and pixels, with no window. The font test swaps the faces in use through scoped
 * objects, first with files and then without. The look tests feed table rows or slider settings to
 * a look and measure what comes out; paintKnob does this for rotary knobs by drawing into a blank
 * image and counting pixels. The cache test compares buffer addresses to tell a kept image from a
 * new one.
 */
#include <gtest/gtest.h>

#include "pavra3/glass/GlassLookAndFeel.h"
#include "tests/ui/ArtFixtures.h"
#include "ui/TeskLookAndFeel.h"
#include "ui/type/Faces.h"

namespace
{
using tesk::ui::TeskLookAndFeel;
namespace type = tesk::ui::type;

juce::File drawnArt()
{
    return juce::File (TESK_DRAWN_ART_DIR);
}

// The result of the read is ignored: a missing file leaves the block as it came, just as the empty
// loader further down does.
void loadFrom (const juce::File& folder, juce::MemoryBlock& block, const juce::String& name)
{
    folder.getChildFile (name).loadFileAsData (block);
}

TEST (EditorFonts, FacesComeFromTheArtFolderAndFallBackWhenMissing)
{
    type::Faces drawn ([] (juce::MemoryBlock& block, const juce::String& name) { loadFrom (drawnArt(), block, name); });
    {
        // The inner block ends this use before the second set of faces is put in place.
        const type::Faces::ScopedUse use (drawn);
        EXPECT_EQ (type::regular (13).getTypefaceName(), "Archivo");
        EXPECT_EQ (type::light (13).getTypefaceName(), "Archivo");
        // Both weights share one family name, so the style has to tell them apart.
        EXPECT_NE (type::light (13).getTypefacePtr()->getStyle(), type::regular (13).getTypefacePtr()->getStyle());
        EXPECT_FLOAT_EQ (type::regular (17.5f).getHeight(), 17.5f);
    }

    type::Faces missing ([] (juce::MemoryBlock&, const juce::String&) {});
    const type::Faces::ScopedUse use (missing);
    EXPECT_EQ (missing.regularFace(), nullptr);
    EXPECT_EQ (type::regular (13).getTypefaceName(), pavra3::glass::glassFont (13, false).getTypefaceName());
    EXPECT_EQ (type::light (13).getTypefaceName(), type::regular (13).getTypefaceName());

    // Text still draws without the faces.
    auto image = tesk::test::flatImage (80, 20, juce::Colours::black);
    juce::Graphics g (image);
    // The returned width is that of the value at size 13 plus the unit at size 10 plus 3.
    const auto width = type::drawLabelValue (g, "12.5", "dB", { 0, 0, 80, 20 }, juce::Justification::centred,
                                             juce::Colours::white, juce::Colours::grey, 13, 10);
    EXPECT_NEAR (width, type::regular (13).getStringWidthFloat ("12.5") + type::regular (10).getStringWidthFloat ("dB") + 3, 0.01f);
}

TEST (TeskLook, ButtonStatesAndWords)
{
    juce::TextButton button;

    // One row: a forced state (-1 for none), the button's flags and the expected state. The rows
    // show the scheme: 0 idle, 1 highlighted, 2 down, 3 toggled, 4 toggled and down. A forced
    // number replaces the mouse flags but not the toggle, so 2 with the toggle gives 4, and 1 with
    // toggle and down gives 3.
    struct Case
    {
        int forced;
        bool toggled, highlighted, down;
        int state;
    };

    for (const auto& c : { Case { -1, false, false, false, 0 }, Case { -1, false, true, false, 1 }, Case { -1, false, true, true, 2 },
                           Case { -1, true, false, false, 3 }, Case { -1, true, false, true, 4 }, Case { 2, false, false, false, 2 },
                           Case { 2, true, false, false, 4 }, Case { 1, true, false, true, 3 }, Case { 0, false, true, true, 0 } })
    {
        // The same button serves all rows, so an old property has to be removed or it would carry
        // over into the next row.
        if (c.forced >= 0)
            button.getProperties().set ("p3ForceState", c.forced);
        else
            button.getProperties().remove ("p3ForceState");
        button.setToggleState (c.toggled, juce::dontSendNotification);
        EXPECT_EQ (TeskLookAndFeel::forcedState (button, c.highlighted, c.down), c.state)
            << c.forced << " " << c.toggled << c.highlighted << c.down;
    }

    // Longer words in capitals keep just their first one, mixed case stays as it is, and a double
    // space becomes a single one.
    for (const auto& [text, shown] : { std::pair { "SAVE ALL", "Save All" }, std::pair { "LIBRARY", "Library" },
                                       std::pair { "OK", "OK" }, std::pair { "Save", "Save" }, std::pair { "A  B", "A B" } })
        EXPECT_EQ (TeskLookAndFeel::buttonWords (text), shown);
}

// What paintKnob measures: the bounds of the pixels that were drawn at all, and how many show the
// accent colour.
struct KnobPicture
{
    int accentPixels = 0;
    juce::Rectangle<int> drawn;
};

KnobPicture paintKnob (int size, double minimum, double maximum, double value, int forced = -1)
{
    TeskLookAndFeel look;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (minimum, maximum);
    slider.setValue (value, juce::dontSendNotification);
    if (forced >= 0)
        slider.getProperties().set ("p3ForceState", forced);
    slider.setBounds (0, 0, size, size);

    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        const auto params = slider.getRotaryParameters();
        // The look is given a position from 0 to 1, not the value: 0 in a range of -1 to 1 becomes
        // 0.5.
        look.drawRotarySlider (g, 0, 0, size, size, static_cast<float> (slider.valueToProportionOfLength (value)),
                               params.startAngleRadians, params.endAngleRadians, slider);
    }
    slider.setLookAndFeel (nullptr);

    KnobPicture picture;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The first pixel replaces the empty rectangle, because a union with that would pull
            // in the corner at 0, 0.
            if (c.getAlpha() > 0)
                picture.drawn = picture.drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : picture.drawn.getUnion ({ x, y, 1, 1 });
            // Red must exceed green by more than 60, so greys do not count; the accent 0xE8402C
            // has 232 against 64.
            if (c.getAlpha() > 60 && c.getRed() > c.getGreen() + 60)
                ++picture.accentPixels;
        }
    return picture;
}

TEST (TeskLook, RotaryKnobGeometry)
{
    EXPECT_TRUE (paintKnob (7, 0, 1, 0.5).drawn.isEmpty()) << "below 8 units nothing is drawn";
    EXPECT_EQ (paintKnob (300, 0, 1, 0.5).drawn.getWidth(), paintKnob (220, 0, 1, 0.5).drawn.getWidth()) << "drawn at 220 at most";
    EXPECT_GT (paintKnob (300, 0, 1, 0.5).drawn.getWidth(), 210);

    EXPECT_EQ (paintKnob (60, -1, 1, 0).accentPixels, 0) << "a bipolar knob at its middle has no value arc";
    EXPECT_GT (paintKnob (60, -1, 1, 0.5).accentPixels, 0);
    // So close to the minimum no arc may appear at all, not even a speck.
    EXPECT_EQ (paintKnob (60, 0, 1, 0.004).accentPixels, 0);
    EXPECT_GT (paintKnob (60, 0, 1, 0.3).accentPixels, 0);
    EXPECT_GT (paintKnob (60, 0, 1, 0.3, 2).accentPixels, paintKnob (60, 0, 1, 0.3, 0).accentPixels)
        << "a forced held state shows the held look";
}

TEST (GlassLook, KnobCacheAndFieldColours)
{
    pavra3::glass::GlassLookAndFeel glass;
    EXPECT_EQ (glass.getKnobImage (4, 1.0f).getWidth(), 8 + 2 * 3) << "a diameter below 8 renders an 8-pixel knob";
    // The margin is 6 on both sides here: (20 + 12) * 2 = 64 pixels.
    EXPECT_EQ (glass.getKnobImage (20, 2.0f).getWidth(), static_cast<int> (std::ceil ((20 + 2 * 6) * 2.0)));
    // Holding this image keeps its buffer allocated, so a later render cannot land at the same
    // address and the final inequality stays meaningful.
    const auto first = glass.getKnobImage (20, 2.0f);
    EXPECT_EQ (glass.getKnobImage (20, 2.0f).getPixelData(), first.getPixelData()) << "a hit returns the cached image";
    EXPECT_EQ (glass.getKnobImage (20, 1.0f).getWidth(), 32) << "another scale replaces the entry of that diameter";
    EXPECT_NE (glass.getKnobImage (20, 2.0f).getPixelData(), first.getPixelData());

    TeskLookAndFeel tesk;
    EXPECT_EQ (tesk.getAccent(), juce::Colour (0xFFE8402Cu));
    // The accent's red, green and blue with an alpha of 0xE6.
    EXPECT_EQ (tesk.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xE6E8402Cu));
    EXPECT_EQ (glass.findColour (juce::ComboBox::arrowColourId), juce::Colour (0xFF79818Cu));

    // A disabled button paints at 0.38 of its enabled opacity.
    juce::TextButton button ("Go");
    button.setBounds (0, 0, 60, 24);
    // Reads the middle of the button from a fresh transparent image, so the alpha is that of the
    // button alone and the two calls can be compared.
    const auto paint = [&glass, &button]
    {
        juce::Image image (juce::Image::ARGB, 60, 24, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        glass.drawButtonBackground (g, button, {}, false, false);
        return image.getPixelAt (30, 12);
    };
    const auto enabled = paint();
    button.setEnabled (false);
    EXPECT_NEAR (paint().getFloatAlpha(), enabled.getFloatAlpha() * 0.38f, 0.01f);
}
} // namespace
