/*
 * Checks the pictures a knob is put together from: the names and sizes in the drawn art folder,
 * the light levels for each state, and the composed image itself, pixel by pixel. A Store becomes
 * current through ScopedUse, and the naming, layout and drawing helpers then work against it, so
 * each test that draws puts a store in use first. Composer keeps one KnobPicture between calls,
 * which lets the tests see when its cached image is kept and when it is rebuilt. Further tests
 * take art away and check the flat drawing that replaces it, or that the helpers decline to draw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/ArtFixtures.h"
#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/Palette.h"
#include "ui/obj/KnobArt.h"

namespace
{
namespace obj = tesk::ui::obj;
namespace palette = tesk::ui::frame::palette;
using tesk::ui::art::Store;

// The folder is fixed at compile time and built once, so the returned reference stays valid for
// the whole run.
const juce::File& drawnArt()
{
    static const juce::File folder (TESK_DRAWN_ART_DIR);
    return folder;
}

// The drawn art less the pictures whose names start with a prefix, as an art folder missing them.
Store::Source drawnWithout (const juce::String& prefix)
{
    // Only the list of names is shortened; the files stay on disk. A prefix removes a whole family
    // at once: "knob_hero" takes the body frames together with the lens layers, whose names begin
    // the same way.
    auto source = Store::Source::folder (drawnArt());
    juce::StringArray kept;
    for (const auto& name : source.names)
        if (! name.startsWith (prefix))
            kept.add (name);
    source.names = kept;
    return source;
}

// The hero geometry of the pages: groove (672, 200, 144, 144), knob (688, 216, 112, 112), laid out
// relative to the groove with the groove art's own margin around it.
obj::KnobPicture::Layers heroLayers (bool bipolar)
{
    // Must be called while a store is in use, because contractBounds looks up the groove's margin
    // there. With the drawn art the groove picture covers (0, 0, 156, 156): 144 px of groove and 6
    // px of margin on each side.
    obj::KnobPicture::Layers l;
    l.body = obj::knobArtName (obj::KnobSize::Hero);
    l.groove = obj::grooveArtName ({ 672, 200, 144, 144 }, bipolar);
    l.bipolar = bipolar;
    l.grooveRect = { 6.0f, 6.0f, 144.0f, 144.0f };
    // The knob keeps its page offset from the groove: 688 - 672 + 6 and 216 - 200 + 6 both give
    // 22.
    l.knob = { 22.0f, 22.0f, 112.0f, 112.0f };
    l.groovePlaced = tesk::ui::art::contractBounds (l.groove, l.grooveRect);
    l.area = l.groovePlaced.getSmallestIntegerContainer();
    return l;
}

// Calls on the same Composer share the picture's cache, while a new one starts without an image.
// The returned reference belongs to the picture, so a later compose on the same object can change
// what it refers to.
struct Composer
{
    juce::Component component;
    obj::KnobPicture picture;
    // Only a surface to draw on. The tests look at the picture's own image, so it doesn't matter
    // that 156 px at scale 3, which is 468, runs past these 400.
    juce::Image target { juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType() };

    const juce::Image& compose (const obj::KnobPicture::Layers& layers, float p, float ring, float glow, float scale = 2.0f)
    {
        juce::Graphics g (target);
        // The picture takes its resolution from the scale of the graphics context, so this
        // transform decides how many pixels the composed image has.
        g.addTransform (juce::AffineTransform::scale (scale));
        picture.compose (g, component, layers, p, ring, glow);
        return picture.image();
    }
};

// The composed image's pixel on the ring at an angle (degrees from straight up, clockwise).
juce::Colour onRing (const juce::Image& image, const obj::KnobPicture::Layers& l, float degrees, float radius, float scale = 2.0f)
{
    // Works in design units relative to the image's corner and multiplies by the scale last. For
    // the hero with its art, -90 degrees at radius 64 gives (78 - 64, 78), which is pixel (28,
    // 156) at scale 2.
    const auto c = l.grooveRect.getCentre() - l.area.getPosition().toFloat();
    const auto rad = degrees / 57.295776f;
    return image.getPixelAt (juce::roundToInt ((c.x + radius * std::sin (rad)) * scale), juce::roundToInt ((c.y - radius * std::cos (rad)) * scale));
}

TEST (KnobArt, NamesFollowTheSizeAndTheGroove)
{
    EXPECT_EQ (obj::knobArtName (obj::KnobSize::Hero), "knob_hero");
    EXPECT_EQ (obj::knobArtName (obj::KnobSize::Macro), "knob_macro");
    EXPECT_EQ (obj::knobArtName (obj::KnobSize::Secondary), "knob_secondary");
    EXPECT_EQ (obj::knobArtName (obj::KnobSize::Small), "knob_small");
    // A size outside the enum falls back to the small knob instead of giving a name that no
    // picture has.
    EXPECT_EQ (obj::knobArtName (static_cast<obj::KnobSize> (9)), "knob_small");
    // The number in the name is the groove's width, and its position plays no part. An empty
    // rectangle gives an empty name, meaning no groove at all.
    EXPECT_EQ (obj::grooveArtName ({ 1004, 131, 54, 54 }, true), "groove_54_bi");
    EXPECT_EQ (obj::grooveArtName ({ 672, 200, 144, 144 }, false), "groove_144");
    EXPECT_EQ (obj::grooveArtName ({ 10, 10, 0, 54 }, false), "");
}

TEST (KnobArt, TheDrawnFolderHoldsEveryPictureTheControlsName)
{
    Store store (Store::Source::folder (drawnArt()));
    const Store::ScopedUse use (store);

    // Body frame series with their lens layers; the frame is square and centred on the body.
    struct Family
    {
        obj::KnobSize size;
        int frames;
        float body, groove;
    };
    // Each row gives the size, the number of frames, and the body and groove widths in design
    // pixels.
    for (const auto& f : { Family { obj::KnobSize::Hero, 128, 112, 144 }, Family { obj::KnobSize::Macro, 128, 80, 96 },
                           Family { obj::KnobSize::Secondary, 64, 56, 72 }, Family { obj::KnobSize::Small, 64, 40, 54 } })
    {
        const auto name = obj::knobArtName (f.size);
        const auto& c = store.contract (name);
        EXPECT_EQ (c.frames, f.frames) << name;
        // The frame is larger than the body it shows, to leave room for the shadow; contentFrac is
        // the body's share of the frame's width.
        EXPECT_FLOAT_EQ (c.contentFrac * c.size.x, f.body) << name;
        EXPECT_EQ (c.anchor, juce::Point<float> (0.5f, 0.5f));
        // The body and both lens layers need the same number of frames, since one frame index
        // picks all three. The first and the last stand for the series.
        for (const auto& layer : { juce::String(), juce::String ("_lens"), juce::String ("_lensidle") })
            for (const auto i : { 0, f.frames - 1 })
                EXPECT_TRUE (store.has (tesk::ui::art::frameName (name + layer, i))) << name << layer << i;
        // Frames count from 0, so the index equal to the count must not exist; otherwise the
        // contract would leave pictures unused.
        EXPECT_FALSE (store.has (tesk::ui::art::frameName (name, f.frames)));

        // The groove of the pages' width for this size, both polarities, each with a ring of its size.
        for (const auto bipolar : { false, true })
        {
            const auto groove = obj::grooveArtName ({ 0, 0, static_cast<int> (f.groove), static_cast<int> (f.groove) }, bipolar);
            EXPECT_TRUE (store.has (groove)) << groove;
            // The ring is laid over the groove in the same place, so a different size would shift
            // the light off its track.
            EXPECT_EQ (store.sizeOf (groove + "_ring"), store.sizeOf (groove)) << groove;
            EXPECT_EQ (tesk::ui::art::contractBounds (groove, { 0, 0, f.groove, f.groove }).getWidth(), store.sizeOf (groove).x)
                << "fitted by its margin at 1x";
            EXPECT_LE (c.size.x, store.sizeOf (groove).x) << "the body's shadow stays on the groove's picture";
        }
    }

    // Slot switches: three slices per state and a slit light the size of the left slice.
    for (const auto* base : { "switch28", "switch32" })
    {
        EXPECT_GT (store.contract (base).margin, 0.0f);
        for (const auto* state : { "_up", "_down" })
            for (const auto* part : { "_left", "_mid", "_right" })
                EXPECT_TRUE (store.has (juce::String (base) + part + state)) << base << part << state;
        // The light is laid over the left slice of the same state, so each state is compared with
        // its own slice.
        EXPECT_EQ (store.sizeOf (juce::String (base) + "_slit_lit"), store.sizeOf (juce::String (base) + "_left_down"));
        EXPECT_EQ (store.sizeOf (juce::String (base) + "_slit_lit_up"), store.sizeOf (juce::String (base) + "_left_up"));
    }
}

TEST (KnobArt, RingAndLensLevelsFollowTheState)
{
    struct Ring
    {
        int state;
        bool active, inert, off, sounding;
        float level;
    };
    // Inactive, inert and off each force the ring to 0, even when pressed or sounding. Otherwise
    // the brightest claim wins: a pressed knob stays at 1.0 while sounding, and an idle one rises
    // to 0.7.
    for (const auto& c : { Ring { 0, true, false, false, false, 0.25f }, Ring { 1, true, false, false, false, 0.85f },
                           Ring { 2, true, false, false, true, 1.0f }, Ring { 0, true, false, false, true, 0.7f },
                           Ring { 2, true, true, false, false, 0.0f }, Ring { 1, true, false, true, false, 0.0f },
                           Ring { 2, false, false, false, true, 0.0f } })
        EXPECT_FLOAT_EQ (obj::knobRingLevel (c.state, c.active, c.inert, c.off, c.sounding), c.level) << c.state << c.active << c.inert << c.off;

    // The lens glows in twentieths of the position times the value glow, raised by the floor and
    // by hover and press.
    struct Lens
    {
        int state;
        bool lit;
        float p, valueGlow, floor, glow;
    };
    // At 0.52 with a value glow of 0.7 the plain product is 0.364, and the expected 0.35 is the
    // twentieth below it. Such steps keep the cache key steady during small moves. Floor, hover
    // and press are lower limits, not sums: hover at full travel stays at 0.7, and a floor of 0.4
    // replaces 0.07. An unlit lens is 0 whatever else is set.
    for (const auto& c : { Lens { 0, true, 1.0f, 0.7f, 0.0f, 0.7f }, Lens { 0, true, 0.52f, 0.7f, 0.0f, 0.35f },
                           Lens { 0, true, 0.5f, 0.0f, 0.0f, 0.0f }, Lens { 0, true, 0.1f, 0.7f, 0.4f, 0.4f },
                           Lens { 1, true, 0.0f, 0.0f, 0.0f, 0.25f }, Lens { 1, true, 1.0f, 0.7f, 0.0f, 0.7f },
                           Lens { 2, true, 0.0f, 0.0f, 0.0f, 1.0f }, Lens { 2, false, 1.0f, 0.7f, 0.5f, 0.0f } })
        EXPECT_FLOAT_EQ (obj::knobLensGlow (c.state, c.lit, c.p, c.valueGlow, c.floor), c.glow) << c.state << " " << c.p;
}

TEST (KnobArt, FramePickAndCacheKeys)
{
    Store store (Store::Source::folder (drawnArt()));
    const Store::ScopedUse use (store);
    ASSERT_EQ (store.contract ("knob_hero").frames, 128);

    Composer k;
    const auto l = heroLayers (false);

    // The frame is the nearest of the 128 to the position; the angle is kept in quarter degrees.
    struct Pick
    {
        float p;
        const char* keyStart;
    };
    // The key starts with the frame, the ring level in fortieths, the angle in quarter degrees and
    // the lens glow in fortieths. At 0.25 the frame is 0.25 * 127 = 31.75, rounded to 32, the ring
    // 0.25 * 40 = 10, and the angle -67.5 * 4 = -270. At 0.5 the frame 63.5 rounds up to 64.
    for (const auto& c : { Pick { 0.0f, "0|10|-540|0|1|" }, Pick { 1.0f, "127|10|540|0|1|" }, Pick { 0.5f, "64|10|0|0|1|" },
                           Pick { 0.25f, "32|10|-270|0|1|" } })
    {
        k.compose (l, c.p, 0.25f, 0.0f);
        EXPECT_TRUE (k.picture.key().startsWith (c.keyStart)) << c.p << ": " << k.picture.key();
    }
    // The area is part of the key too, so a knob laid out differently can't reuse an image made
    // for another size.
    EXPECT_TRUE (k.picture.key().endsWith ("|" + juce::String (l.area.getX()) + " " + juce::String (l.area.getY()) + " "
                                           + juce::String (l.area.getWidth()) + " " + juce::String (l.area.getHeight())));

    // Less than a quarter degree keeps the image; a new ring level, lens glow or scale rebuilds it.
    k.compose (l, 0.5f, 0.25f, 0.0f);
    // The address of the pixels tells whether the image was rebuilt, even where the new one would
    // look the same.
    const auto* before = k.picture.image().getPixelData();
    // A tenth of a degree is 0.4 quarter degrees and rounds to 0, and the frame stays at 64, so
    // the key doesn't change.
    k.compose (l, 0.5f + 0.1f / 270.0f, 0.25f, 0.0f);
    EXPECT_EQ (k.picture.image().getPixelData(), before);

    k.compose (l, 0.5f, 0.7f, 0.0f);
    EXPECT_NE (k.picture.image().getPixelData(), before);
    EXPECT_TRUE (k.picture.key().startsWith ("64|28|0|0|"));

    k.compose (l, 0.5f, 0.7f, 0.25f);
    EXPECT_TRUE (k.picture.key().startsWith ("64|28|0|10|"));

    // The lights and the position are unchanged here, so only the new scale can cause the image to
    // be made again at the new width.
    k.compose (l, 0.5f, 0.7f, 0.25f, 1.0f);
    EXPECT_EQ (k.picture.image().getWidth(), l.area.getWidth());
    k.compose (l, 0.5f, 0.7f, 0.25f, 3.0f);
    EXPECT_EQ (k.picture.image().getWidth(), 3 * l.area.getWidth());
    EXPECT_FLOAT_EQ (k.picture.pixelScale(), 3.0f);
}

TEST (KnobArt, RingLightsFromItsOriginToThePointer)
{
    Store store (Store::Source::folder (drawnArt()));
    const Store::ScopedUse use (store);

    // Red light added by the ring, against the same knob with its ring unlit.
    const auto lit = [] (bool bipolar, float p, std::initializer_list<float> angles)
    {
        // Two separate Composers, because both images are compared at the same time and one
        // picture holds only its latest image.
        Composer on, off;
        const auto l = heroLayers (bipolar);
        // The lens glow is 0 in both images, so the ring level is the only difference between
        // them.
        const auto& withRing = on.compose (l, p, 1.0f, 0.0f);
        const auto& without = off.compose (l, p, 0.0f, 0.0f);
        std::vector<int> added;
        // Radius 64 is the middle of the track, halfway between the knob's edge at 56 and the
        // groove's edge at 72.
        for (const auto a : angles)
            added.push_back (onRing (withRing, l, a, 64.0f).getRed() - onRing (without, l, a, 64.0f).getRed());
        return added;
    };

    // Unipolar at the middle: from the bottom-left start up to the pointer at the top.
    auto uni = lit (false, 0.5f, { -120.0f, -90.0f, -5.0f, 12.0f, 90.0f });
    // Position 0.5 lights the arc from -135 to 0 degrees. The first three angles lie inside it, 12
    // degrees is just past its end, and 90 is far outside.
    EXPECT_GT (uni[0], 60);
    EXPECT_GT (uni[1], 60);
    EXPECT_GT (uni[2], 60);
    EXPECT_LT (uni[3], 10) << "past the pointer only the bloom's edge remains";
    EXPECT_LE (uni[4], 2);

    // Bipolar left of centre: from the top anticlockwise to the pointer at -67.5 degrees.
    auto bi = lit (true, 0.25f, { -100.0f, -60.0f, -20.0f, 30.0f });
    // The angles -100 and 30 lie beyond the two ends of the lit arc, so this also catches a ring
    // drawn from the unipolar start or past the centre.
    EXPECT_LE (bi[0], 2);
    EXPECT_GT (bi[1], 60);
    EXPECT_GT (bi[2], 60);
    EXPECT_LE (bi[3], 2);

    // Bipolar centred, and unipolar at its start: no ring at all.
    for (const auto& none : { lit (true, 0.5f, { -90.0f, -2.0f, 2.0f, 90.0f }), lit (false, 0.0f, { -134.0f, -90.0f, 0.0f }) })
        for (const auto v : none)
            EXPECT_LE (v, 1);
}

TEST (KnobArt, LensCrossFadesFromIdleToLit)
{
    Store store (Store::Source::folder (drawnArt()));
    const Store::ScopedUse use (store);
    const auto l = heroLayers (false);

    // The lens lies along the pointer: at the top for the middle position.
    const auto lensBrightness = [&l] (float glow)
    {
        // A new picture for each glow, with the ring at 0 so that its light can't brighten the
        // sample.
        Composer k;
        const auto& image = k.compose (l, 0.5f, 0.0f, glow);
        const auto c = l.knob.getCentre() - l.area.getPosition().toFloat();
        // 56 is the body's radius, and the lens is sampled at 0.45 of it above the centre, 25.2
        // design px. At scale 2 that is pixel (156, 106).
        return image.getPixelAt (juce::roundToInt (c.x * 2), juce::roundToInt ((c.y - 0.45f * 56) * 2)).getBrightness();
    };

    const auto idle = lensBrightness (0.0f), hover = lensBrightness (0.25f), pressed = lensBrightness (1.0f);
    EXPECT_GT (idle, 0.2f) << "the idle lens keeps the pointer readable";
    EXPECT_GT (hover, idle);
    EXPECT_GT (pressed, hover);
    EXPECT_GT (pressed, 0.9f);
}

TEST (KnobArt, WithoutArtAFlatDiscRingAndPointerShowTheValue)
{
    // A source without names holds no pictures, so each lookup fails and the plain drawing has to
    // take over.
    Store store (Store::Source {});
    const Store::ScopedUse use (store);
    const auto l = heroLayers (false);
    Composer k;
    const auto& image = k.compose (l, 0.5f, 1.0f, 0.0f);
    EXPECT_FALSE (k.picture.bodyDrawn());

    const auto c = (l.knob.getCentre() - l.area.getPosition().toFloat()) * 2.0f;
    // The sample is 20 design px right of and below the centre, well inside the disc's radius of
    // 56 and away from the pointer, which points up.
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (c.x + 40), juce::roundToInt (c.y + 40)), palette::plainPlate) << "the disc";
    EXPECT_GT (image.getPixelAt (juce::roundToInt (c.x), juce::roundToInt (c.y - 0.45f * 56 * 2)).getBrightness(), 0.4f) << "the pointer";
    EXPECT_EQ (onRing (image, l, -90.0f, 64.0f), palette::accent) << "the lit ring";
    EXPECT_EQ (onRing (image, l, 90.0f, 64.0f), palette::seamLight) << "the unlit track";
    // 180 degrees falls in the gap between the two ends of the sweep at 135 and -135, where
    // neither the ring nor its track is drawn.
    EXPECT_EQ (onRing (image, l, 180.0f, 64.0f), palette::seamDark) << "the flat groove";

    // At its start a unipolar knob shows its track only.
    Composer start;
    // The ring level is still 1.0 here, but at position 0 the arc has no length, so only the track
    // shows at -90.
    EXPECT_EQ (onRing (start.compose (l, 0.0f, 1.0f, 0.0f), l, -90.0f, 64.0f), palette::seamLight);
}

TEST (KnobArt, MissingBodyArtKeepsTheRingAndDropsTheLens)
{
    // The groove and its ring stay available, so the fallback is decided picture by picture and
    // not for the knob as a whole.
    Store store (drawnWithout ("knob_hero"));
    const Store::ScopedUse use (store);
    const auto l = heroLayers (false);
    Composer k, off;
    const auto& image = k.compose (l, 0.5f, 1.0f, 1.0f);
    EXPECT_FALSE (k.picture.bodyDrawn());

    const auto c = (l.knob.getCentre() - l.area.getPosition().toFloat()) * 2.0f;
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (c.x + 40), juce::roundToInt (c.y + 40)), palette::plainPlate);
    // Both images are composed with the same lens glow of 1.0, so the difference in red comes from
    // the ring alone.
    EXPECT_GT (onRing (image, l, -90.0f, 64.0f).getRed() - onRing (off.compose (l, 0.5f, 0.0f, 1.0f), l, -90.0f, 64.0f).getRed(), 60)
        << "the ring still lights from its art";
}

TEST (KnobArt, LensKnobAndSlotSwitch)
{
    juce::Component component;
    component.setBounds (0, 0, 200, 100);
    juce::Image target (juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    {
        // The empty store has its own scope, so its use ends before the drawn art is put in use
        // below.
        Store none (Store::Source {});
        const Store::ScopedUse use (none);
        obj::ArtCache knob, slot;
        // False tells the caller that nothing was drawn and that it has to paint its own fallback.
        // The cache must stay empty as well, or a later repaint could take it for a finished
        // image.
        EXPECT_FALSE (obj::paintLensKnob (g, component, knob, "groove_54", { 0, 0, 54, 54 }, "knob_small", 0.5f, { 7, 7, 40, 40 }));
        EXPECT_FALSE (obj::paintSlotSwitch (g, component, slot, "switch32", { 80, 10, 60, 32 }, true, 1.0f));
        EXPECT_TRUE (knob.key.isEmpty());
        EXPECT_EQ (target.getPixelAt (54, 54).getAlpha(), 0) << "nothing drawn";
    }

    Store store (Store::Source::folder (drawnArt()));
    const Store::ScopedUse use (store);

    obj::ArtCache knob;
    ASSERT_TRUE (obj::paintLensKnob (g, component, knob, "groove_54", { 0, 0, 54, 54 }, "knob_small", 0.5f, { 7, 7, 40, 40 }));
    EXPECT_TRUE (knob.drawn);
    // The small knob has 64 frames: 0.5 * 63 is 31.5, which rounds to frame 32.
    EXPECT_TRUE (knob.key.startsWith ("knob_small_032|"));
    const auto* first = knob.image.getPixelData();
    ASSERT_TRUE (obj::paintLensKnob (g, component, knob, "groove_54", { 0, 0, 54, 54 }, "knob_small", 0.5f, { 7, 7, 40, 40 }));
    EXPECT_EQ (knob.image.getPixelData(), first) << "a repaint draws the cached image";

    // Off: the plate alone; on: the slit lit in the accent over the plate's left end.
    obj::ArtCache slot;
    ASSERT_TRUE (obj::paintSlotSwitch (g, component, slot, "switch32", { 80, 10, 60, 32 }, false, 0.0f));
    // Without light the plate is drawn directly, so nothing is put in the cache.
    EXPECT_TRUE (slot.key.isEmpty());
    // The sample point (88, 26) is 8 px in from the switch's left end and at half its height,
    // where the slit lies; the factor 2 is the scale of the target.
    const auto dark = target.getPixelAt (2 * 88, 2 * 26);
    ASSERT_TRUE (obj::paintSlotSwitch (g, component, slot, "switch32", { 80, 10, 60, 32 }, false, 1.0f));
    // The raised switch uses the light made for the up state, and the glow of 1.0 appears in the
    // key as 40 fortieths.
    EXPECT_TRUE (slot.key.startsWith ("switch32_slit_lit_up|40|"));
    const auto lit = target.getPixelAt (2 * 88, 2 * 26);
    EXPECT_GT (lit.getRed(), dark.getRed() + 80) << dark.toDisplayString (true) << " -> " << lit.toDisplayString (true);
    // Red well above blue shows that the light has the accent's tint and is not just a brighter
    // grey.
    EXPECT_GT (lit.getRed(), lit.getBlue() + 60);
}
} // namespace
