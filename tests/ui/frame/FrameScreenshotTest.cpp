/*
 * Renders a fully dressed editor frame off screen, with and without art at two widths, and writes
 * each picture and four crops of it as PNG files, twenty in all. For each combination a fresh rig
 * is built, its empty slots are filled, a tuning and a held chord are put in place, and the views
 * are refreshed before the snapshot is taken. Two pixel checks guard the result: one tells the art
 * from the plain look, the other finds the light on a held key.
 */
#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/TeskLookAndFeel.h"
#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"
#include "ui/frame/StandInKnob.h"

// The frame as a player sees it, at the narrowest common and the widest size, with the drawn art
// and without any: written to the test artefacts folder to be looked at.
namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
namespace art = tesk::ui::art;
namespace frame = tesk::ui::frame;
namespace palette = tesk::ui::frame::palette;

// Stand-ins for the sill's selector and keys, which are not the frame's own.
struct WordStrip : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        // Scale is taken from the component's own width against a design width of 192. At 288
        // pixels wide it is 1.5, giving a centred band 42 high.
        const auto s = static_cast<float> (getWidth()) / 192.0f;
        art::drawWordTabs (g, getLocalBounds().toFloat().withSizeKeepingCentre (static_cast<float> (getWidth()), 28.0f * s),
                           { "Poly", "Mono", "Legato" }, 0, -1, s, {}, {}, {}, -1);
    }
};

// Draws one fixed state, chosen at construction, and takes no input. Its scale is its width over
// 124, so 186 pixels give 1.5.
struct Key : juce::Component
{
    Key (const char* w, bool on) : word (w), lit (on) {}
    void paint (juce::Graphics& g) override
    {
        const auto s = static_cast<float> (getWidth()) / 124.0f;
        art::drawWordKey (g, getLocalBounds().toFloat(), word, s, lit, false, lit);
    }
    juce::String word;
    bool lit;
};

// Fills the rig's frame with components and sample state, then returns its picture. The look is
// handed to the knobs, so it has to outlive the rig. The folder receives the scale file, which
// each call overwrites.
juce::Image dress (FrameRig& rig, tesk::ui::TeskLookAndFeel& look, const juce::File& folder)
{
    auto& f = rig.frame;
    auto& tree = rig.processor.parameters;
    const auto& l = frame::layout();

    for (int i = 0; i < 4; ++i)
    {
        auto knob = std::make_unique<frame::StandInKnob> (tree, frame::macroKnobSpec (i), look);
        // Read before the knob is moved into the row, since afterwards this pointer is empty.
        const auto rect = knob->designBounds();
        knob->setLabel (f.macroRow.caption (i));
        f.macroRow.install (i, std::move (knob), rect);
    }
    // The installed area is the union of knob, value and caption, so that all three parts lie
    // within the component's bounds.
    f.sill.install (3, std::make_unique<frame::StandInKnob> (tree, frame::StandInKnob::Spec { "glideTime", "Glide", l.glideKnob, l.glideValue, l.glideCaption }, look),
                    l.glideKnob.getUnion (l.glideValue).getUnion (l.glideCaption));
    f.sill.install (0, std::make_unique<WordStrip>(), l.voiceModeSelector);
    f.sill.install (1, std::make_unique<Key> ("Chord Glide", true), l.chordGlideKey);
    f.sill.install (2, std::make_unique<Key> ("Clean Legato", false), l.cleanLegatoKey);
    f.outCheek.install (0, std::make_unique<frame::StandInKnob> (tree, frame::StandInKnob::Spec { "outGain", "Out", l.outKnob, l.outValue, l.outCaption }, look),
                        l.outKnob.getUnion (l.outValue).getUnion (l.outCaption));

    f.header.title.setSound ("Slow Pour", juce::String::fromUTF8 ("Factory \xc2\xb7 Pads"));
    f.header.library.lit = false;
    f.rail.selected = 3;

    const auto scale = folder.getChildFile ("Werckmeister III.scl");
    // Twelve notes: entries with a decimal point are cents, and the closing 2/1 is a ratio, the
    // octave.
    scale.replaceWithText ("Werckmeister III\n12\n90.225\n192.18\n294.135\n390.225\n498.045\n588.27\n696.09\n792.18\n888.27\n996.09\n1092.18\n2/1\n");
    EXPECT_EQ (rig.tuningTag.load (scale), "");

    // A chord held, its keys lit and its tiles on the mouth rail; the meter near the top.
    for (const auto note : { 60, 64, 67, 70 })
    {
        rig.processor.keyboardState.noteOn (1, note, 0.8f);
        // The glow arrays start at note 36, so the chord's 60, 64, 67 and 70 land on 24, 28, 31
        // and 34.
        const auto e = static_cast<size_t> (note - 36);
        f.keyBed.glow.keyGlow[e] = 0.85f;
        f.keyBed.glow.keyDown[e] = true;
        f.keyBed.glow.tiles.add ({ static_cast<float> (note), 0.9f });
    }
    // Advancing the glow normally raises these flags when something changes. The values above were
    // written directly, so the flags are raised by hand.
    f.keyBed.glow.keysDirty = f.keyBed.glow.lightDirty = true;
    // Full scale is 88 steps, so the level stands at about two thirds and the peak mark at about
    // four fifths.
    f.outCheek.levelSteps = 58;
    f.outCheek.peakSteps = 71;

    // The parts are refreshed after all the state is set and before the snapshot, so the picture
    // shows that state and not what they held when built.
    f.sill.refresh();
    f.macroRow.refresh();
    rig.tuningTag.refresh();
    return f.createComponentSnapshot (f.getLocalBounds(), true, 1.0f);
}

TEST (EditorFrameFace, DrawsAtEachWidthWithTheArtAndWithoutIt)
{
    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();
    const auto folder = tesk::test::makeScratchFolder ("face");

    for (const auto withArt : { true, false })
    {
        // Lives outside the width loop, as the look does, so the art stays in use until each rig
        // inside has been destroyed.
        const ArtScope scope (withArt);
        tesk::ui::TeskLookAndFeel look;

        for (const auto width : { 1280, 1920 })
        {
            FrameRig rig (width);
            const auto image = dress (rig, look, folder);
            // Gives names such as frame_art_1280.png and frame_plain_1920.png; the crops add their
            // part, as in frame_art_1280_sill.png.
            const auto name = juce::String ("frame_") + (withArt ? "art_" : "plain_") + juce::String (width) + ".png";
            tesk::test::writePng (artefacts.getChildFile (name), image);

            // Closer looks: the header's left half, the sill with the macros, the bottom band's ends.
            const auto stem = name.upToLastOccurrenceOf (".", false, false);
            // Takes its rectangle in the 1280-wide design and scales it to the picture. At 1920
            // the sill's 640, 480, 640, 240 becomes 960, 720, 960, 360, so both widths show the
            // same region.
            const auto crop = [&] (const char* part, juce::Rectangle<int> designRect)
            {
                tesk::test::writePng (artefacts.getChildFile (stem + "_" + part + ".png"),
                                      image.getClippedImage (frame::scaleRect (designRect, {}, static_cast<float> (width) / 1280.0f)));
            };
            crop ("header", { 0, 0, 760, 96 });
            crop ("sill", { 640, 480, 640, 240 });
            crop ("keys_left", { 0, 712, 640, 148 });
            crop ("keys_right", { 640, 712, 640, 148 });

            const auto s = static_cast<float> (width) / 1280.0f;
            const auto at = [s] (int x, int y) { return juce::Point<int> (juce::roundToInt (static_cast<float> (x) * s), juce::roundToInt (static_cast<float> (y) * s)); };
            // A design point that maps to 450, 600 at width 1920.
            const auto chassis = at (300, 400);
            // One comparison covers both looks: without art the pixel must be exactly the chassis
            // colour, and with art it must differ, which fails if the art did not get drawn there.
            EXPECT_EQ (image.getPixelAt (chassis.x, chassis.y) == palette::chassis, ! withArt) << name;

            // The lit key glows warm in either look; the ivory beside it stays ivory.
            const auto lit = rig.frame.keyBed.keyRect (64).getRelativePoint (0.5f, 0.9f).toInt() + rig.frame.keyBed.getPosition();
            // The key's rectangle is relative to the key bed, so the bed's position was added to
            // reach frame coordinates. The point lies nine tenths of the way down key 64, one of
            // the chord's lit keys.
            const auto pixel = image.getPixelAt (lit.x, lit.y);
            // Compares channels rather than an exact colour, so the same check holds for drawn and
            // plain keys.
            EXPECT_GT (pixel.getRed(), pixel.getBlue()) << name;
        }
    }
}
} // namespace
