/*
 * Turns a knob's position and light levels into one composed image, keeps it, and draws it again
 * until its key, pixel scale or area changes. compose takes the frame and pointer angle from the
 * position, has paintLayers draw chassis, groove and body into the image, then adds ring light and
 * lens light to the pixels. The order matters, because the added light builds on what is already
 * painted. Missing body or ring art leads to flat drawing instead. paintLensKnob and
 * paintSlotSwitch follow the same cache pattern, with their state in an ArtCache owned by the
 * caller.
 */
#include "ui/obj/KnobArt.h"

#include <algorithm>
#include <cmath>

#include "ui/art/Draw.h"
#include "ui/art/Store.h"
#include "ui/frame/Palette.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = frame::palette;

// Degrees clockwise from straight up, so the travel runs from -135 through 0 at the top to +135.
constexpr float kTravel = 270.0f, kStart = -135.0f;
constexpr float kNoRingWithin = 0.75f; // degrees between pointer and origin that show no ring
constexpr float kFadePastPointer = 3.0f;
constexpr float kDegreesPerRadian = 57.295776f;

// Position 0 gives -135, 0.5 gives 0 and 1 gives 135; anything outside 0..1 stops at the nearer
// end.
float pointerAngle (float position)
{
    return juce::jlimit (0.0f, 1.0f, position) * kTravel + kStart;
}

juce::Rectangle<int> toImagePixels (juce::Rectangle<float> r, juce::Point<int> origin, float pixelScale)
{
    return { art::roundEven ((r.getX() - static_cast<float> (origin.x)) * pixelScale),
             art::roundEven ((r.getY() - static_cast<float> (origin.y)) * pixelScale), art::roundEven (r.getWidth() * pixelScale),
             art::roundEven (r.getHeight() * pixelScale) };
}

// Grows to whole pixels so that no partly covered edge is cut: 3.2 to 7.5 becomes 3 to 8.
juce::Rectangle<int> widened (juce::Rectangle<float> r)
{
    const auto x0 = static_cast<int> (std::floor (r.getX())), y0 = static_cast<int> (std::floor (r.getY()));
    const auto x1 = static_cast<int> (std::ceil (r.getRight())), y1 = static_cast<int> (std::ceil (r.getBottom()));
    return { x0, y0, x1 - x0, y1 - y0 };
}

juce::String rectText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}

// Starts fully transparent and is at least one pixel each way, even for a tiny area or scale. The
// software type keeps the pixels in main memory, where the light functions can work on them.
juce::Image blankImage (juce::Rectangle<int> area, float pixelScale)
{
    return { juce::Image::ARGB, juce::jmax (1, art::roundEven (static_cast<float> (area.getWidth()) * pixelScale)),
             juce::jmax (1, art::roundEven (static_cast<float> (area.getHeight()) * pixelScale)), true, juce::SoftwareImageType() };
}

// Shifts the origin so that the component's coordinates line up with an image that begins at
// origin; the saved state puts it back for the layers that follow.
void chassisBehind (juce::Graphics& g, juce::Component& component, juce::Point<int> origin)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (-origin);
    art::paintChassisBehind (g, component);
}

// JUCE measures these angles clockwise from the top, the same convention as pointerAngle, so only
// the unit changes.
juce::Path arc (juce::Point<float> c, float radius, float fromDegrees, float toDegrees)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, fromDegrees / kDegreesPerRadian, toDegrees / kDegreesPerRadian, true);
    return p;
}

// The arc weight of a ring pixel at angle t: lit from the origin to the pointer, a hard edge at the
// origin and a short fade past the pointer.
float arcWeight (float t, float angle, float origin)
{
    // Bipolar knobs can have the pointer on either side of the origin. With the origin at 0 and
    // the pointer at -45, a pixel at -46.5 gets half weight and one at 1 gets none.
    const auto lo = std::min (angle, origin), hi = std::max (angle, origin);

    if (angle >= origin)
    {
        if (t < lo)
            return 0.0f;
        if (t > hi)
            return std::max (1.0f - (t - hi) / kFadePastPointer, 0.0f);
        return 1.0f;
    }

    if (t > hi)
        return 0.0f;
    if (t < lo)
        return std::max (1.0f - (lo - t) / kFadePastPointer, 0.0f);
    return 1.0f;
}
} // namespace

juce::String knobArtName (KnobSize size)
{
    switch (size)
    {
        case KnobSize::Hero: return "knob_hero";
        case KnobSize::Macro: return "knob_macro";
        case KnobSize::Secondary: return "knob_secondary";
        case KnobSize::Small: return "knob_small";
    }

    return "knob_small";
}

juce::String grooveArtName (juce::Rectangle<int> grooveRect, bool bipolar)
{
    if (grooveRect.getWidth() <= 0 || grooveRect.getHeight() <= 0)
        return {};

    return "groove_" + juce::String (grooveRect.getWidth()) + (bipolar ? "_bi" : "");
}

// The unlit cases come first, so a hovered or pressed knob stays dark while it is off, inert or
// inactive. Press and hover then win over sounding, which only lifts the idle level from 0.25 to
// 0.7.
float knobRingLevel (int state, bool active, bool inert, bool off, bool sounding)
{
    if (inert || off || ! active)
        return 0.0f;
    if (state == 2)
        return 1.0f;
    if (state == 1)
        return 0.85f;
    return sounding ? 0.7f : 0.25f;
}

float knobLensGlow (int state, bool lit, float position, float valueGlow, float glowFloor)
{
    if (! lit)
        return 0.0f;

    // Steps of 1/20 keep small moves from changing the glow and forcing a new composition:
    // position 0.52 with a valueGlow of 1 gives 10.4, rounded to 10, so 0.5. The floor and the
    // state minimums are applied afterwards and can only raise it.
    auto h = static_cast<float> (art::roundEven (position * valueGlow * 20.0f)) / 20.0f;
    h = std::max (h, glowFloor);

    if (state == 2)
        h = std::max (h, 1.0f);
    else if (state == 1)
        h = std::max (h, 0.25f);

    return h;
}

//==============================================================================
juce::String KnobPicture::keyFor (int frame, float ringLevel, float angle, float lensGlow, juce::Rectangle<int> area)
{
    // Inputs are rounded so that invisible changes reuse the image: levels to 1/40, the angle to a
    // quarter degree. A ring level of 0.85 becomes 34 and an angle of 12.3 becomes 49. The pixel
    // scale is not part of the text; compose compares it on its own.
    return juce::String (frame) + "|" + juce::String (art::roundEven (ringLevel * 40.0f)) + "|"
           + juce::String (art::roundEven (angle * 4.0f)) + "|" + juce::String (art::roundEven (lensGlow * 40.0f)) + "|1|"
           + rectText (area);
}

// Zero sizes cannot match a ring in addRing, which returns early below one pixel, so its next use
// builds the table afresh.
void KnobPicture::forgetAngles()
{
    angles.clear();
    angleWidth = angleHeight = 0;
}

// An empty area draws nothing and leaves the cached image as it was.
void KnobPicture::compose (juce::Graphics& g, juce::Component& component, const Layers& layers, float position,
                           float ringLevel, float lensGlow)
{
    if (layers.area.isEmpty())
        return;

    const auto p = art::pixelScale (g);
    const auto clamped = juce::jlimit (0.0f, 1.0f, position);
    // frameRect also sets frame, the index of the body picture for this position, which the key
    // and the art names below need.
    int frame = 0;
    const auto frameRect = art::frameRect (layers.body, clamped, layers.knob.getCentre(), layers.knob.getWidth(), frame);
    const auto angle = pointerAngle (clamped);
    const auto key = keyFor (frame, ringLevel, angle, lensGlow, layers.area);

    if (! picture.isValid() || key != cacheKey || scale != p)
    {
        // Key and scale are stored before painting because addRing reads the scale member for its
        // pixel sizes.
        cacheKey = key;
        scale = p;
        picture = blankImage (layers.area, p);

        {
            // This block closes the drawing context before light is added to the picture directly.
            juce::Graphics ig (picture);
            ig.addTransform (juce::AffineTransform::scale (p));
            paintLayers (ig, component, layers, frame, frameRect, angle, ringLevel, lensGlow);
        }

        const auto origin = layers.bipolar ? 0.0f : kStart;

        // At its origin the ring has no length to show. Unipolar, position 0.002 is 0.54 degrees
        // from the start and stays unlit; bipolar, the same holds around 0.5.
        if (! layers.groovePlaced.isEmpty() && ringLevel > 0.0f && std::abs (angle - origin) >= kNoRingWithin)
            addRing (layers, angle, ringLevel);

        // paintLayers has just set drawnBody. Lens light belongs to the body art, so the flat disc
        // goes without it and shows the glow through its pointer colour.
        if (drawnBody)
        {
            const auto lensRect = toImagePixels (frameRect, layers.area.getPosition(), p);

            // The two lens pictures crossfade: a glow of 0.25 adds the idle one at 0.75 and the
            // lit one at 0.25.
            if (lensGlow < 1.0f)
                art::addLight (picture, art::frameName (layers.body + "_lensidle", frame), lensRect, p, juce::Colours::white, 1.0f - lensGlow);
            if (lensGlow > 0.0f)
                art::addLight (picture, art::frameName (layers.body + "_lens", frame), lensRect, p, juce::Colours::white, lensGlow);
        }
    }

    art::drawAtScale (g, picture, layers.area.getPosition().toFloat(), p);
}

// Paints back to front in component coordinates less the area's corner. Besides drawing, it
// records in drawnBody whether the body art was found, which compose relies on.
void KnobPicture::paintLayers (juce::Graphics& g, juce::Component& component, const Layers& layers, int frame,
                               juce::Rectangle<float> frameRect, float angle, float ringLevel, float lensGlow)
{
    const auto offset = layers.area.getPosition().toFloat();
    chassisBehind (g, component, layers.area.getPosition());

    // When the groove art cannot be drawn, a dark ellipse fills the page's own groove rectangle,
    // if there is one.
    if (layers.groove.isNotEmpty() && ! layers.groovePlaced.isEmpty())
        if (! art::drawNamed (g, layers.groove, layers.groovePlaced - offset) && ! layers.grooveRect.isEmpty())
        {
            g.setColour (palette::seamDark);
            g.fillEllipse (layers.grooveRect - offset);
        }

    drawnBody = ! frameRect.isEmpty() && art::drawNamed (g, art::frameName (layers.body, frame), frameRect - offset);

    if (! drawnBody)
    {
        // A flat disc with a pointer: the value still reads without the body art.
        const auto knob = layers.knob - offset;
        art::fillBox (g, knob, palette::plainPlate, knob.getWidth() / 2);

        const auto c = knob.getCentre();
        const auto r = knob.getWidth() / 2;
        const auto rad = angle / kDegreesPerRadian;
        juce::Path pointer;
        // Zero degrees points up and y grows downwards, hence sin for x and minus cos for y. With
        // a radius of 20 the line runs from 4 to 14.4 pixels off centre and is 1.8 wide.
        pointer.startNewSubPath (c.x + 0.2f * r * std::sin (rad), c.y - 0.2f * r * std::cos (rad));
        pointer.lineTo (c.x + 0.72f * r * std::sin (rad), c.y - 0.72f * r * std::cos (rad));
        g.setColour (palette::textDim.interpolatedWith (palette::textBright, juce::jlimit (0.0f, 1.0f, lensGlow)));
        g.strokePath (pointer, juce::PathStrokeType (std::max (1.5f, 0.09f * r), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Ring art is left to addRing, which works on the finished picture; without it the flat ring
    // is drawn here, over the body.
    if (! layers.groovePlaced.isEmpty() && ! art::Store::instance().has (layers.groove + "_ring"))
        flatRing (g, layers, angle, ringLevel);
}

// Used when the store has no ring art for the groove, and keeps to the same origin and dead zone
// as the lit ring.
void KnobPicture::flatRing (juce::Graphics& g, const Layers& layers, float angle, float ringLevel) const
{
    // The groove's light track drawn flat: its whole travel dark, the lit part in the accent.
    const auto offset = layers.area.getPosition().toFloat();
    const auto groove = (layers.grooveRect.isEmpty() ? layers.groovePlaced : layers.grooveRect) - offset;
    const auto c = groove.getCentre();
    const auto grooveRadius = std::min (groove.getWidth(), groove.getHeight()) / 2;
    const auto knobRadius = layers.knob.getWidth() / 2;
    // The track runs midway between knob edge and groove edge: radii 20 and 30 give 25, with a
    // thickness of 2.2. If the groove is no larger than the knob, the track sits 3 pixels outside
    // the knob and is 2 thick.
    const auto radius = grooveRadius > knobRadius ? (grooveRadius + knobRadius) / 2 : knobRadius + 3.0f;
    const auto thickness = std::max (2.0f, 0.22f * (grooveRadius - knobRadius));
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    g.setColour (palette::seamLight);
    g.strokePath (arc (c, radius, kStart, kStart + kTravel), stroke);

    const auto origin = layers.bipolar ? 0.0f : kStart;

    // The idle level of 0.25 comes out at an alpha of 0.55, a full level at 1.
    if (ringLevel > 0.0f && std::abs (angle - origin) >= kNoRingWithin)
    {
        // Flat paint has no glow to carry the faint levels: the idle ring must still read.
        g.setColour (palette::accent.withAlpha (0.4f + 0.6f * juce::jlimit (0.0f, 1.0f, ringLevel)));
        // Ordering the ends lets one call serve a bipolar value on either side of the top.
        g.strokePath (arc (c, radius, std::min (angle, origin), std::max (angle, origin)), stroke);
    }
}

// Takes the ring art as a brightness mask, weights it by angle, and adds it twice: once sharp,
// once blurred as bloom. It needs scale and picture already set by compose.
void KnobPicture::addRing (const Layers& layers, float angle, float ringLevel)
{
    const auto r = toImagePixels (layers.groovePlaced, layers.area.getPosition(), scale);
    const auto w = r.getWidth(), h = r.getHeight();

    if (w < 1 || h < 1)
        return;

    const auto ring = art::Store::instance().image (layers.groove + "_ring", w, h, scale);

    if (! ring.isValid())
        return;

    auto shape = art::lightPlane (ring);
    // The small floor avoids dividing by zero when the ring art is black.
    const auto peak = std::max (*std::max_element (shape.begin(), shape.end()), 0.000001f);

    // Pixels at 35% of the peak or more count as fully lit: with a peak of 0.8, a value of 0.28
    // becomes 1 and 0.14 becomes 0.5.
    for (auto& v : shape)
        v = std::min (v / (0.35f * peak), 1.0f);

    // Angles depend on the ring's pixel size alone, so the table survives value changes.
    if (angleWidth != w || angleHeight != h)
    {
        // Swapping the usual atan2 arguments puts zero at the top and counts clockwise, as
        // pointerAngle does. Half a pixel is added to measure from pixel centres: in a 40 by 40
        // ring, pixel (39, 19) lies at about 88.5 degrees.
        angles.resize (shape.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                angles[static_cast<size_t> (y * w + x)] = std::atan2 (static_cast<float> (x) + 0.5f - static_cast<float> (w) / 2,
                                                                      static_cast<float> (h) / 2 - (static_cast<float> (y) + 0.5f))
                                                          * kDegreesPerRadian;
        angleWidth = w;
        angleHeight = h;
    }

    const auto origin = layers.bipolar ? 0.0f : kStart;
    std::vector<float> sharp (shape.size(), 0.0f);

    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] > 0.0f)
            sharp[i] = shape[i] * arcWeight (angles[i], angle, origin);

    const auto accent = palette::accent;
    art::addGlow (picture, r.getPosition(), sharp, w, h, accent, ringLevel);

    // The bloom stays inside the ring's own shape.
    auto bloom = sharp;
    // The blur radius follows the pixel scale, 6 at scale 2, so the bloom keeps its apparent size.
    // Multiplying by shape afterwards removes what spilled off the ring.
    art::boxBlur (bloom, w, h, std::max (art::roundEven (scale * 3.0f), 1));
    for (size_t i = 0; i < bloom.size(); ++i)
        bloom[i] *= shape[i];

    // The bloom ends up at 0.45 of the ring level.
    art::addGlow (picture, r.getPosition(), bloom, w, h, accent, ringLevel * 0.18f * 2.5f);
}

//==============================================================================
bool paintLensKnob (juce::Graphics& g, juce::Component& component, ArtCache& cache, const juce::String& grooveName,
                    juce::Rectangle<float> grooveRect, const juce::String& bodyName, float position,
                    juce::Rectangle<float> bodyRect)
{
    // As in KnobPicture, the frame comes from the clamped position; an empty rectangle means there
    // is no body to draw, and the caller hears false.
    int frame = 0;
    const auto frameRect = art::frameRect (bodyName, juce::jlimit (0.0f, 1.0f, position), bodyRect.getCentre(), bodyRect.getWidth(), frame);

    if (frameRect.isEmpty())
        return false;

    auto covered = frameRect;
    juce::Rectangle<float> groovePlaced;

    if (grooveName.isNotEmpty())
    {
        groovePlaced = art::contractBounds (grooveName, grooveRect);
        covered = groovePlaced.getUnion (frameRect);
    }

    const LightLayer lens { art::frameName (bodyName + "_lensidle", frame), frameRect, 0xFFFFFFFF, 1.0f };
    // Positions that resolve to the same frame and rectangle share one image.
    const auto key = art::frameName (bodyName, frame) + "|" + frameRect.toString();
    // The image covers groove and body but is clipped to the component, so parts outside it cost
    // no pixels.
    const auto area = widened (covered).getIntersection (component.getLocalBounds());

    if (area.isEmpty())
        return false;

    const auto p = art::pixelScale (g);

    // A failed attempt is remembered too: while key, area and scale stay the same, it returns
    // false without trying the art again.
    if (cache.image.isValid() && cache.key == key && juce::Rectangle<int> (cache.x, cache.y, cache.width, cache.height) == area
        && cache.pixelScale == p)
    {
        if (cache.drawn)
            art::drawAtScale (g, cache.image, area.getPosition().toFloat(), p);
        return cache.drawn;
    }

    cache.key = key;
    cache.x = area.getX();
    cache.y = area.getY();
    cache.width = area.getWidth();
    cache.height = area.getHeight();
    cache.pixelScale = p;
    cache.image = blankImage (area, p);

    {
        const auto offset = area.getPosition().toFloat();
        juce::Graphics ig (cache.image);
        ig.addTransform (juce::AffineTransform::scale (p));
        chassisBehind (ig, component, area.getPosition());
        if (grooveName.isNotEmpty())
            art::drawNamed (ig, grooveName, groovePlaced - offset);
        // The body alone decides success; a groove that cannot be drawn does not fail the knob.
        cache.drawn = art::drawNamed (ig, art::frameName (bodyName, frame), frameRect - offset);
    }

    if (! cache.drawn)
        return false;

    art::addLight (cache.image, lens.artName, toImagePixels (lens.rect, area.getPosition(), p), p, juce::Colour (lens.colour), lens.strength);
    art::drawAtScale (g, cache.image, area.getPosition().toFloat(), p);
    return true;
}

// The plate is drawn directly on every paint; only its left part with the slit light goes through
// the cache. The result tells whether the plate was drawn, so later exits return true even when no
// light is shown.
bool paintSlotSwitch (juce::Graphics& g, juce::Component& component, ArtCache& cache, const juce::String& baseName,
                      juce::Rectangle<float> r, bool down, float light)
{
    const juce::String suffix = down ? "_down" : "_up";

    if (! art::drawParts (g, baseName, suffix, r))
        return false;

    if (light <= 0.0f)
        return true;

    auto& store = art::Store::instance();
    const auto m = static_cast<float> (art::sliceMargin (baseName, r.getHeight()));
    // The slit rectangle reaches one margin beyond the plate above and below, and its width keeps
    // the left art's proportions. A plate 24 high with a margin of 6 gives 36, and left art of 30
    // by 60 then gives a width of 18.
    const auto slitHeight = std::max (2 * m + r.getHeight(), 0.0f);
    const auto leftName = baseName + "_left" + suffix;
    const auto left = store.sizeOf (leftName);
    const auto slitWidth = static_cast<float> (std::max (art::roundEven (slitHeight / std::max (left.y, 1.0f) * left.x), 0));
    const juce::Rectangle<float> slit (r.getX() - m, r.getY() - m, slitWidth, slitHeight);
    const LightLayer lit { baseName + (down ? "_slit_lit" : "_slit_lit_up"), slit, palette::accent.getARGB(), light };
    // Light is rounded to 1/40 here, so a slow fade recomposes in steps.
    const auto key = lit.artName + "|" + juce::String (art::roundEven (light * 40.0f)) + "|" + slit.toString();
    const juce::Rectangle<int> area (art::roundEven (slit.getX()), art::roundEven (slit.getY()), art::roundEven (slit.getWidth()),
                                     art::roundEven (slit.getHeight()));

    if (area.isEmpty())
        return true;

    const auto p = art::pixelScale (g);

    if (! (cache.image.isValid() && cache.key == key && juce::Rectangle<int> (cache.x, cache.y, cache.width, cache.height) == area
           && cache.pixelScale == p))
    {
        cache.key = key;
        cache.x = area.getX();
        cache.y = area.getY();
        cache.width = area.getWidth();
        cache.height = area.getHeight();
        cache.pixelScale = p;
        cache.image = blankImage (area, p);

        {
            juce::Graphics ig (cache.image);
            ig.addTransform (juce::AffineTransform::scale (p));
            chassisBehind (ig, component, area.getPosition());
            // The left part is painted again over the chassis because the light has to be added to
            // the pixels it shines on, and those are not read back from g.
            cache.drawn = art::drawNamed (ig, leftName, slit - area.getPosition().toFloat());
        }

        if (cache.drawn)
            art::addLight (cache.image, lit.artName, toImagePixels (lit.rect, area.getPosition(), p), p, juce::Colour (lit.colour), lit.strength);
    }

    if (cache.drawn)
        art::drawAtScale (g, cache.image, area.getPosition().toFloat(), p);

    return true;
}
} // namespace tesk::ui::obj
