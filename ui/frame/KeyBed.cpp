/*
 * Draws the key bed from two cached images kept in glow. keysImage holds the chassis and the white
 * keys; lightImage starts as a copy of it and gains glow, black keys, mouth tiles and the marker
 * line, so the key layer must be current before the light layer is built. Code that changes
 * keyDown has to set keysDirty, and code that changes keyGlow, tiles or shimmer has to set
 * lightDirty, or the old picture stays. The marker's label goes on last, above the child keyboard.
 */
#include "ui/frame/KeyBed.h"

#include <cmath>

#include "ui/TeskKeyboard.h"
#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::frame
{
namespace
{
// Glow and shimmer at or below this are skipped, which spares a blend for light too faint to
// matter.
constexpr float kGlowFloor = 0.002f;

// Picks the white key sprite by where the neighbouring black keys cut into it: C and F share one
// shape, E and B another, and D, G and A the third. Black notes would fall into the default, so
// callers test isBlackKey first.
juce::String whiteShape (int note)
{
    // Note 96 is a C and would get "cf" below, but no black key follows it at the end of the
    // keyboard, so it has its own shape.
    if (note == KeyGlow::kLastNote)
        return "topc";

    switch (note % 12)
    {
        case 0:
        case 5: return "cf";
        case 4:
        case 11: return "eb";
        default: return "dga";
    }
}

// Index into keyGlow and keyDown: note 60 gives 24. The note must lie in 36 to 96, since a lower
// one would wrap to a huge unsigned index.
size_t entry (int note)
{
    return static_cast<size_t> (note - KeyGlow::kFirstNote);
}

// A rectangle in the bed's pixels as the art store draws it on a device-pixel layer.
juce::Rectangle<int> devicePixels (juce::Rectangle<float> r, float p)
{
    return { art::roundAway (p * r.getX()), art::roundAway (p * r.getY()), art::roundEven (p * r.getWidth()),
             art::roundEven (p * r.getHeight()) };
}

juce::Image makeLayer (int width, int height, float p)
{
    // Sizes round up so that a fractional last pixel is still covered: 1001 wide at p 1.25 is
    // 1251.25, so 1252. An empty component still gets a valid 1 x 1 image. paintWithArt repeats
    // this formula to detect a stale layer, so the two must change together, or the key layer is
    // rebuilt on every paint.
    return juce::Image (juce::Image::RGB, juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (width) * p))),
                        juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (height) * p))), true,
                        juce::SoftwareImageType());
}
} // namespace

// The bed shows the keyboard as its child but does not own it, so the keyboard must outlive the
// bed.
KeyBed::KeyBed (TeskKeyboard& keys) : keyboard (&keys)
{
    setTitle ("Keys");
    addAndMakeVisible (keys);
    // A child that is not opaque makes JUCE paint the bed beneath it, which is what lets the drawn
    // keys show through.
    keys.setOpaque (false);
    keys.setDrawsPlainKeys (! hasKeyboardArt());
}

bool KeyBed::hasKeyboardArt()
{
    auto& store = art::Store::instance();
    return store.has ("key_white_cf_up") && store.has ("key_black_up");
}

float KeyBed::scale() const
{
    // The parent's width gives the whole editor's scale, free of the rounding in the bed's own
    // width: 1920 over 1280 is 1.5. Without a parent the bed's own width is measured against the
    // rail's 1008.
    if (auto* parent = getParentComponent())
        return static_cast<float> (parent->getWidth()) / static_cast<float> (kDesignWidth);
    return static_cast<float> (getWidth()) / static_cast<float> (layout().keyBedRail.getWidth());
}

juce::Rectangle<int> KeyBed::relative (juce::Rectangle<int> designRect) const
{
    const auto& l = layout();
    // The bed's design rectangle takes x and width from the rail and y and height from the area,
    // giving (136, 720, 1008, 140). The keyboard at (136, 732) therefore lands at (0, 12) at scale
    // 1.
    const juce::Rectangle<int> bed (l.keyBedRail.getX(), l.keyBedArea.getY(), l.keyBedRail.getWidth(), l.keyBedArea.getHeight());
    return scaleRect (designRect, bed, scale());
}

juce::Rectangle<int> KeyBed::mouthRail() const
{
    return relative (layout().keyBedRail);
}

juce::Rectangle<int> KeyBed::labelStrip() const
{
    return relative (layout().keyBedFoot);
}

juce::Rectangle<float> KeyBed::keyRect (int note) const
{
    // The keyboard answers in its own coordinates, so its position in the bed is added.
    return keyboard->getRectangleForKey (note).translated (static_cast<float> (keyboard->getX()),
                                                          static_cast<float> (keyboard->getY()));
}

void KeyBed::resized()
{
    keyboard->setBounds (relative (layout().keyboard));
    // Key rectangles move even when the rounded image size stays equal, so the size test in
    // paintWithArt is not enough. The light layer follows because buildKeyLayer marks it stale.
    glow.keysDirty = true;
}

float KeyBed::noteX (float n) const
{
    const auto centre = [this] (int note)
    {
        return keyboard->getRectangleForKey (note).getCentreX() + static_cast<float> (keyboard->getX());
    };
    const auto k = juce::jlimit (KeyGlow::kFirstNote, KeyGlow::kLastNote, static_cast<int> (std::floor (n)));
    const auto next = juce::jlimit (KeyGlow::kFirstNote, KeyGlow::kLastNote, k + 1);
    return centre (k) + (centre (next) - centre (k)) * juce::jlimit (0.0f, 1.0f, n - static_cast<float> (k));
}

float KeyBed::markerNote (float frequency)
{
    // Equal temperament with A4 at 440 Hz as note 69, so 220 Hz gives 57 and 880 Hz gives 81. The
    // floor of 1 Hz keeps the logarithm finite for zero or negative input.
    return 12.0f * std::log2 (juce::jmax (frequency, 1.0f) / 440.0f) + 69.0f;
}

bool KeyBed::markerBeyondKeyboard() const
{
    // Half a semitone past the last key still counts as on the keyboard: with a range end of 96,
    // note 96.4 is on it and 96.6 is beyond. There is no such test at the low end, where noteX
    // holds the marker at the first key.
    return marker.has_value() && markerNote (marker->frequency) > static_cast<float> (keyboard->getRangeEnd()) + 0.5f;
}

void KeyBed::setMarker (std::optional<Marker> newMarker)
{
    marker = std::move (newMarker);
    glow.lightDirty = true;
    repaint();
}

void KeyBed::addTint (juce::Image& image, juce::Rectangle<int> r, juce::Colour colour, float strength)
{
    // Clipped first, because BitmapData needs an area inside the image and a marker may reach past
    // its edge.
    const auto area = r.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    auto& store = art::Store::instance();
    const auto& lin = store.srgbToLinear();
    const auto& srgb = store.linearToSrgb();
    const float tint[3] { strength * lin[colour.getRed()], strength * lin[colour.getGreen()], strength * lin[colour.getBlue()] };
    const auto mix = [&] (int channel, juce::uint8 value)
    {
        // The sum is made in linear light and scaled to the 4096 entries of the way back: 0.5 of
        // tint on 0.25 gives 0.75, so index 3071. Sums above 1 are held at the last entry, so
        // bright pixels saturate instead of wrapping.
        const auto index = static_cast<int> ((tint[channel] + lin[value]) * 4095.0f + 0.5f);
        return srgb[static_cast<size_t> (juce::jlimit (0, 4095, index))];
    };

    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::readWrite);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            data.setPixelColour (x, y, juce::Colour (mix (0, c.getRed()), mix (1, c.getGreen()), mix (2, c.getBlue())));
        }
}

void KeyBed::paint (juce::Graphics& g)
{
    // Parents paint before their children, so the modes set on the keyboard here are in force when
    // it paints itself straight afterwards.
    keyboard->setOpaque (false);

    if (! hasKeyboardArt())
    {
        keyboard->setDrawsPlainKeys (true);
        paintPlain (g);
        return;
    }

    keyboard->setDrawsPlainKeys (false);
    paintWithArt (g);
}

void KeyBed::paintPlain (juce::Graphics& g)
{
    const auto rail = mouthRail().toFloat();

    if (art::drawNamed (g, "mouth_rail_dark", rail))
        return;

    // Without the rail sprite, a darkened plate with a seam stands in for it, the seam stopping
    // two design pixels short of each end.
    const auto s = scale();
    g.setColour (palette::plainPlate.withMultipliedBrightness (0.55f));
    g.fillRect (rail);
    g.setColour (palette::seamDark);
    g.fillRect (rail.withSizeKeepingCentre (rail.getWidth() - 4.0f * s, 2.0f * s));
}

void KeyBed::buildKeyLayer (float p)
{
    auto& layer = glow.keysImage;
    layer = makeLayer (getWidth(), getHeight(), p);
    {
        juce::Graphics lg (layer);
        // Lets the sprites be placed in the bed's own coordinates while the image holds device
        // pixels.
        lg.addTransform (juce::AffineTransform::scale (p));
        art::paintChassisBehind (lg, *this);

        for (int note = KeyGlow::kFirstNote; note <= KeyGlow::kLastNote; ++note)
            if (! TeskKeyboard::isBlackKey (note))
                art::drawNamed (lg, "key_white_" + whiteShape (note) + (glow.keyDown[entry (note)] ? "_down" : "_up"),
                                keyRect (note));
    }

    // The scale is kept so that a later paint at another pixel scale is noticed. The light layer
    // contains a copy of this one, so it is stale from here on.
    glow.imageScale = p;
    glow.keysDirty = false;
    glow.lightDirty = true;
    ++keyBuilds;
}

// The order matters: glow on white keys goes in before the black keys, which then cover the part
// that would shine through them, and their own glow, the mouth tiles and the marker follow on top.
void KeyBed::buildLightLayer (float p)
{
    auto& light = glow.lightImage;
    const auto& keys = glow.keysImage;

    if (! light.isValid() || light.getBounds() != keys.getBounds())
        light = juce::Image (juce::Image::RGB, keys.getWidth(), keys.getHeight(), true, juce::SoftwareImageType());

    glow.lightDirty = false;
    ++lightBuilds;

    light.clear (light.getBounds());
    {
        juce::Graphics lg (light);
        // Copied without a transform, since both images have the same size in device pixels.
        lg.drawImageAt (keys, 0, 0);
    }

    // The glow sprite must be in the same up or down position as the key it lights, or the light
    // would sit beside the key's edges.
    const auto suffix = [this] (int note) { return glow.keyDown[entry (note)] ? juce::String ("_down") : juce::String ("_up"); };

    for (int note = KeyGlow::kFirstNote; note <= KeyGlow::kLastNote; ++note)
        if (! TeskKeyboard::isBlackKey (note) && glow.keyGlow[entry (note)] > kGlowFloor)
            art::addLight (light, "key_glow_white_" + whiteShape (note) + suffix (note), devicePixels (keyRect (note), p), p,
                           palette::accent, glow.keyGlow[entry (note)] * 2.6f);

    {
        juce::Graphics lg (light);
        lg.addTransform (juce::AffineTransform::scale (p));
        for (int note = KeyGlow::kFirstNote; note <= KeyGlow::kLastNote; ++note)
            if (TeskKeyboard::isBlackKey (note))
                art::drawNamed (lg, "key_black" + suffix (note), keyRect (note));
    }

    // Black keys take a stronger factor than white ones: a glow of 0.5 is added at 4.0 here
    // against 1.3 above.
    for (int note = KeyGlow::kFirstNote; note <= KeyGlow::kLastNote; ++note)
        if (TeskKeyboard::isBlackKey (note) && glow.keyGlow[entry (note)] > kGlowFloor)
            art::addLight (light, "key_glow_black" + suffix (note), devicePixels (keyRect (note), p), p, palette::accent,
                           glow.keyGlow[entry (note)] * 8.0f);

    const auto s = scale();
    const auto rail = mouthRail();

    if (art::Store::instance().has ("mouth_tile_lit"))
    {
        const auto tileAt = [&] (float note, float strength)
        {
            // The tile is 64 x 48 design pixels, centred on the note by the 32 to its left, and
            // starts 14 above the rail so its light spills past it. The note may be fractional.
            const juce::Rectangle<float> tile (noteX (note) - 32.0f * s, static_cast<float> (rail.getY()) - 14.0f * s, 64.0f * s, 48.0f * s);
            art::addLight (light, "mouth_tile_lit", devicePixels (tile, p), p, palette::accent, strength);
        };

        for (const auto& tile : glow.tiles)
            tileAt (tile.note, tile.strength);

        if (glow.shimmer > kGlowFloor)
            for (int note = KeyGlow::kFirstNote; note <= KeyGlow::kLastNote; ++note)
                tileAt (static_cast<float> (note), glow.shimmer);
    }

    // A marker beyond the last key has no place on the rail; paintOverChildren shows it at the
    // right edge instead.
    if (marker.has_value() && ! markerBeyondKeyboard())
    {
        const auto x = art::roundEven (noteX (markerNote (marker->frequency)));
        const auto line = juce::Rectangle<float> (static_cast<float> (x), static_cast<float> (rail.getY()), juce::jmax (s, 1.0f),
                                                  static_cast<float> (rail.getHeight()));
        addTint (light, devicePixels (line, p), palette::steel, 0.85f);

        // A very faint tint covers the keys from the left edge up to the marker, and is left out
        // when the marker sits at that edge.
        const auto area = keyboard->getBounds();
        if (x > area.getX())
            addTint (light, devicePixels (area.withRight (x).toFloat(), p), palette::steel, 0.015f);
    }
}

void KeyBed::paintWithArt (juce::Graphics& g)
{
    const auto p = art::pixelScale (g);
    const auto w = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (getWidth()) * p)));
    const auto h = juce::jmax (1, static_cast<int> (std::ceil (static_cast<float> (getHeight()) * p)));
    const auto& keys = glow.keysImage;

    // This test must come before the one for the light layer, because rebuilding the keys sets
    // lightDirty. When neither finds a change, the paint only draws the cached image and the
    // labels.
    if (! keys.isValid() || keys.getWidth() != w || keys.getHeight() != h || ! juce::approximatelyEqual (glow.imageScale, p)
        || glow.keysDirty)
        buildKeyLayer (p);

    if (glow.lightDirty || ! glow.lightImage.isValid() || glow.lightImage.getBounds() != glow.keysImage.getBounds())
        buildLightLayer (p);

    art::drawCached (g, { glow.lightImage, getWidth(), getHeight(), p });

    const auto s = scale();
    g.setColour (palette::ivoryInk);
    g.setFont (type::regular (11.0f * s));

    // Octave labels count note 60 as C4, so 36 reads C2 and 84 reads C6. The top C at 96 carries
    // none.
    for (const auto note : { 36, 48, 60, 72, 84 })
    {
        const auto key = keyRect (note);
        g.drawText ("C" + juce::String (note / 12 - 1),
                    juce::Rectangle<float> (key.getX(), key.getBottom() - 24.0f * s, key.getWidth(), 13.0f * s),
                    juce::Justification::centred, false);
    }
}

void KeyBed::paintOverChildren (juce::Graphics& g)
{
    if (! marker.has_value())
        return;

    const auto s = scale();
    const auto rail = mouthRail().toFloat();
    const auto strip = labelStrip().toFloat();
    const auto font = type::regular (11.0f * s);
    g.setFont (font);

    if (markerBeyondKeyboard())
    {
        const auto right = static_cast<float> (keyboard->getRight());
        g.setColour (palette::steel);
        g.fillRect (juce::Rectangle<float> (right - 4.0f * s, rail.getY(), 4.0f * s, rail.getHeight()));
        g.drawText (marker->label + juce::String::fromUTF8 (" \xe2\x86\x92"), strip.withTrimmedRight (2.0f * s),
                    juce::Justification::centredRight, false);
        return;
    }

    const auto colour = palette::steel.withAlpha (static_cast<juce::uint8> (0xD9));
    g.setColour (colour);
    const auto x = static_cast<float> (art::roundEven (noteX (markerNote (marker->frequency))));

    // With key art the line is already part of the light layer, and drawing it here too would
    // double it.
    if (! hasKeyboardArt())
        g.fillRect (juce::Rectangle<float> (x, rail.getY(), juce::jmax (s, 1.0f), rail.getHeight()));

    const auto width = font.getStringWidthFloat (marker->label) + 4.0f;
    // Centres the label on the marker, then pushes it back inside the strip. With a strip from 0
    // to 1008 and a width of 60, a marker at 10 gives left 0 and one at 1000 gives 948.
    auto left = juce::jmax (strip.getX(), x - width / 2);
    left = juce::jmin (left, strip.getRight() - width);
    g.drawText (marker->label, juce::Rectangle<float> (left, strip.getY(), width, strip.getHeight()), juce::Justification::centred, false);
}
} // namespace tesk::ui::frame
