/*
 * Checks the bottom strip of the editor: the key bed with its glow, marker and octave labels, the
 * output meter cheek and the octave cheek. Most checks set state on a component, paint it into a
 * software image and read pixels back, since colours are what these parts produce. Build counters
 * show whether a cached layer was reused or redrawn. The code that changes a glow value must also
 * raise the matching dirty flag before the next paint. The octave cheek is driven through posted
 * clicks and reads its range from the keyboard.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/frame/FrameFixture.h"
#include "ui/frame/Palette.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
namespace frame = tesk::ui::frame;
namespace palette = tesk::ui::frame::palette;

// The glow arrays start at C2, note 36, so note 60 is entry 24. A lower note would wrap round to a
// huge unsigned index, so callers must stay at 36 or above.
size_t entry (int note)
{
    return static_cast<size_t> (note - 36);
}

// Paints the bed together with its children, so the keyboard's own drawing is in the picture too.
// The image has the bed's size and starts transparent, so bed coordinates can be used directly as
// pixel positions.
juce::Image paintBed (frame::KeyBed& bed)
{
    juce::Image image (juce::Image::ARGB, bed.getWidth(), bed.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    bed.paintEntireComponent (g, true);
    return image;
}

TEST (KeyBed, KeysFromArtLightUpWithTheGlowTheyAreGiven)
{
    const ArtScope art (true);
    FrameRig rig;
    auto& bed = rig.frame.keyBed;
    ASSERT_TRUE (frame::KeyBed::hasKeyboardArt());

    const auto dark = paintBed (bed);
    EXPECT_FALSE (rig.keyboard.drawsPlainKeys()) << "the bed draws the keys";
    // The first paint builds both cached layers, and the later counts are measured from this 1.
    EXPECT_EQ (bed.keyLayerBuilds(), 1);
    EXPECT_EQ (bed.lightLayerBuilds(), 1);

    paintBed (bed);
    paintBed (bed);
    EXPECT_EQ (bed.keyLayerBuilds(), 1) << "nothing changed, nothing rebuilt";
    EXPECT_EQ (bed.lightLayerBuilds(), 1);

    // E4 (a white key) and F#4 (a black key) glow; the glow changes only the light layer.
    bed.glow.keyGlow[entry (64)] = 0.8f;
    bed.glow.keyGlow[entry (66)] = 0.8f;
    // The arrays are plain data and the bed is told of the change through this flag. With it set,
    // the next paint builds the light layer a second time and leaves the key layer at one build.
    bed.glow.lightDirty = true;
    const auto lit = paintBed (bed);
    EXPECT_EQ (bed.keyLayerBuilds(), 1);
    EXPECT_EQ (bed.lightLayerBuilds(), 2);

    // Redness summed over a key's rectangle: more where a key glows, the same where none does.
    const auto redness = [&bed] (const juce::Image& image, int note)
    {
        // Sums red minus blue over the whole rectangle, so a neutral grey adds nothing and a warm
        // glow adds a lot. The margin of 500 keeps a few stray pixels from passing as a lit key.
        const auto r = bed.keyRect (note).toNearestInt();
        juce::int64 sum = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                sum += image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getBlue();
        return sum;
    };
    EXPECT_GT (redness (lit, 64), redness (dark, 64) + 500);
    EXPECT_GT (redness (lit, 66), redness (dark, 66) + 500);
    // A3 lies well away from the two lit keys, so its sum must match exactly, which shows that the
    // glow does not spill that far.
    EXPECT_EQ (redness (lit, 57), redness (dark, 57));

    // A key drawn pressed rebuilds the key layer.
    bed.glow.keyDown[entry (60)] = true;
    // Pressing goes through its own flag, separate from the glow's, because it alters the keys
    // themselves.
    bed.glow.keysDirty = true;
    paintBed (bed);
    EXPECT_EQ (bed.keyLayerBuilds(), 2);
}

TEST (KeyBed, TheMarkerStandsOnItsNoteOrPointsBeyondTheKeys)
{
    const ArtScope art (true);
    FrameRig rig;
    auto& bed = rig.frame.keyBed;

    // Follows 69 + 12 * log2 (hz / 440): 20 Hz gives 69 - 53.51 = 15.49 and 4000 Hz gives 69 +
    // 38.21 = 107.21.
    EXPECT_NEAR (frame::KeyBed::markerNote (20.0f), 15.49f, 0.01f);
    EXPECT_NEAR (frame::KeyBed::markerNote (4000.0f), 107.2f, 0.02f);
    EXPECT_FLOAT_EQ (bed.noteX (15.5f), bed.keyRect (36).getCentreX()) << "clamped to C2";
    // A fractional note lies between the centres of its two neighbours, here exactly halfway.
    EXPECT_FLOAT_EQ (bed.noteX (60.5f), (bed.keyRect (60).getCentreX() + bed.keyRect (61).getCentreX()) / 2);

    bed.setMarker (frame::KeyBed::Marker { 20.0f, "Low Keep" });
    // 20 Hz is below the lowest key, yet it does not count as beyond the keyboard: the marker is
    // clamped to C2 and stands there as a line. Past the top end, as with 4000 Hz below, it turns
    // into a bar at the right edge.
    EXPECT_FALSE (bed.markerBeyondKeyboard());
    const auto low = paintBed (bed);
    const auto x = juce::roundToInt (bed.noteX (15.5f));
    const auto railY = bed.mouthRail().getCentreY();
    EXPECT_GT (low.getPixelAt (x, railY).getBrightness(), 0.6f) << "the steel line on the rail";

    bed.setMarker (frame::KeyBed::Marker { 4000.0f, "Low Keep" });
    EXPECT_TRUE (bed.markerBeyondKeyboard());
    const auto high = paintBed (bed);
    const auto barX = rig.keyboard.getRight() - 2;
    EXPECT_EQ (high.getPixelAt (barX, railY), palette::steel) << "the bar at the right end";

    bed.setMarker (std::nullopt);
    const auto none = paintBed (bed);
    // Clearing the marker has to take the bar away again, so the same pixel is read a third time.
    EXPECT_NE (none.getPixelAt (barX, railY), palette::steel);
}

TEST (KeyBed, WithoutKeyArtTheKeyboardDrawsPlainKeys)
{
    const ArtScope art (false);
    FrameRig rig;
    const auto image = paintBed (rig.frame.keyBed);
    EXPECT_TRUE (rig.keyboard.drawsPlainKeys());
    // D2 carries no octave label, and its middle runs between two black keys, so this point shows
    // bare ivory.
    const auto ivory = rig.frame.keyBed.keyRect (38).getRelativePoint (0.5f, 0.3f).toInt();
    EXPECT_GT (image.getPixelAt (ivory.x, ivory.y).getBrightness(), 0.75f);
    const auto rail = rig.frame.keyBed.mouthRail();
    EXPECT_EQ (image.getPixelAt (rail.getCentreX(), rail.getCentreY()), palette::seamDark) << "the plain rail's groove";
}

// WCAG's relative luminance of a pixel.
double luminance (juce::Colour c)
{
    // Undoes the sRGB curve for one channel, with a straight line near black and a power curve
    // above it. White gives 1 and black 0, and since the three weights add up to 1 the result also
    // runs from 0 to 1.
    const auto channel = [] (juce::uint8 v)
    {
        const auto x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

TEST (KeyBed, OctaveLabelsStandOutFromTheIvoryAtEveryWidth)
{
    for (const auto withArt : { true, false })
    {
        const ArtScope art (withArt);
        for (const auto width : { 1280, 1920 })
        {
            SCOPED_TRACE (juce::String (withArt ? "art " : "plain ") + juce::String (width));
            FrameRig rig (width);
            auto& bed = rig.frame.keyBed;
            const auto image = paintBed (bed);
            tesk::test::writeArtefact (image.getClippedImage (bed.keyRect (60).toNearestInt().expanded (40, 4)),
                                       juce::String ("keybed_label_") + (withArt ? "art_" : "plain_") + juce::String (width));

            // Each C against the D beside it, the same ivory without a label: the ink is where they
            // differ most, below the black keys.
            for (const auto c : { 36, 48, 60, 72, 84 })
            {
                const auto key = bed.keyRect (c).toNearestInt();
                // The distance from the C key's left edge to the D key's. Adding it to x finds the
                // same spot on the neighbouring key, so shading common to both keys largely
                // cancels out and the label remains.
                const auto dx = juce::roundToInt (bed.keyRect (c + 2).getX()) - key.getX();
                double best = 1.0;
                // Looks at the lowest 30 percent of the key and its middle 60 percent across,
                // which leaves out the black keys and the gaps at the sides.
                for (int y = key.getY() + key.getHeight() * 7 / 10; y < key.getBottom(); ++y)
                    for (int x = key.getX() + key.getWidth() / 5; x < key.getRight() - key.getWidth() / 5; ++x)
                    {
                        const auto a = luminance (image.getPixelAt (x, y)), b = luminance (image.getPixelAt (x + dx, y));
                        // WCAG's contrast ratio, lighter over darker with 0.05 added to both.
                        // Equal pixels give 1, which is why the search starts there, and white on
                        // black gives 1.05 / 0.05 = 21. The limit of 3 checked below is WCAG's for
                        // large text.
                        best = std::max (best, (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05));
                    }
                EXPECT_GE (best, 3.0) << "C" << (c / 12 - 1);
            }
        }
    }
}

TEST (OutCheek, TheMeterDrawsTheStepsItIsGiven)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& out = rig.frame.outCheek;
    // The bars are 88 pixels high, so one step of level or peak is one row of pixels.
    EXPECT_EQ (out.meterBar (0), juce::Rectangle<int> (86, 20, 3, 88));
    EXPECT_EQ (out.meterBar (1), juce::Rectangle<int> (93, 20, 3, 88));

    const auto paintWith = [&out] (int level, int peak)
    {
        // Writes the steps straight into the cheek, so the drawing is tested without audio or a
        // refresh in between.
        out.levelSteps = level;
        out.peakSteps = peak;
        juce::Image image (juce::Image::ARGB, out.getWidth(), out.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        out.paint (g);
        return image;
    };

    auto image = paintWith (88, 88);
    for (const auto bar : { 0, 1 })
    {
        const auto r = out.meterBar (bar);
        EXPECT_EQ (image.getPixelAt (r.getX() + 1, r.getY()), palette::text) << "the peak line at the top";
        EXPECT_EQ (image.getPixelAt (r.getX() + 1, r.getY() + 1), palette::accent);
        EXPECT_EQ (image.getPixelAt (r.getX() + 1, r.getBottom() - 1), palette::accent);
    }

    image = paintWith (44, 66);
    const auto r = out.meterBar (0);
    // The fill grows from the bottom. The bar ends at y 108, so 44 steps light the rows from 64
    // down, row 63 keeps the dark groove, and the peak of 66 is a line on row 42.
    EXPECT_EQ (image.getPixelAt (r.getX(), r.getBottom() - 44), palette::accent);
    EXPECT_EQ (image.getPixelAt (r.getX(), r.getBottom() - 45), palette::seamDark);
    EXPECT_EQ (image.getPixelAt (r.getX(), r.getBottom() - 66), palette::text);

    EXPECT_FALSE (out.getValueText().isEmpty());
    EXPECT_FALSE (out.refresh());
    auto* gain = rig.processor.parameters.getParameter ("outGain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (-6.0f));
    // refresh reports whether something shown has changed. It was false just before the gain moved
    // and is true now, with the value text following the parameter.
    EXPECT_TRUE (out.refresh());
    EXPECT_EQ (out.getValueText(), gain->getCurrentValueAsText());
}

TEST (OctaveCheek, ShowsTheTypingRangeAndStopsAtItsLimits)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& cheek = rig.frame.octaveCheek;
    auto& keys = rig.keyboard;
    // The octave belongs to the keyboard, and this callback makes the cheek lay out its glyphs
    // again after a change, before the limit flags are read below.
    keys.onOctaveChange = [&cheek] { cheek.layoutGlyphs(); };

    EXPECT_EQ (cheek.getTitle(), "Octave");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ (cheek.rangeText(), juce::String::fromUTF8 ("C4\xe2\x80\x93" "E5"));
    EXPECT_EQ (cheek.down.getTitle(), "Z");
    EXPECT_EQ (cheek.up.getDescription(), "Octave up");
    EXPECT_EQ (cheek.rangePlate(), juce::Rectangle<int> (20, 36, 108, 30));
    // The down glyph is centred in the left 30 by 30 square of the range plate: 20 + 15 = 35 and
    // 36 + 15 = 51.
    EXPECT_EQ (cheek.down.getBounds().getCentre(), juce::Point<int> (35, 51));

    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    click (cheek.down);
    click (cheek.down);
    EXPECT_EQ (keys.getTypingOctave(), 3);
    EXPECT_TRUE (cheek.down.atLimit);
    EXPECT_EQ (cheek.rangeText(), juce::String::fromUTF8 ("C2\xe2\x80\x93" "E3"));
    click (cheek.down);
    EXPECT_EQ (keys.getTypingOctave(), 3) << "a click at the limit changes nothing";

    // One click more than is needed: from 3 the octave goes to 4, 5 and 6, and the fourth click
    // must have no effect. Octave 6 shows C5 to E6, so the lowest name is one below the octave
    // number.
    for (int i = 0; i < 4; ++i)
        click (cheek.up);
    EXPECT_EQ (keys.getTypingOctave(), 6);
    EXPECT_TRUE (cheek.up.atLimit);
    EXPECT_FALSE (cheek.down.atLimit);
    EXPECT_EQ (cheek.rangeText(), juce::String::fromUTF8 ("C5\xe2\x80\x93" "E6"));
}
} // namespace
