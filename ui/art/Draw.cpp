/*
 * Draws named pictures from the current Store on the device pixel grid and adds coloured light
 * straight into image pixels. A drawing call turns a layout rectangle into a device pixel size,
 * asks the store for a picture of exactly that size and places it without further scaling. The
 * slice, parts and frame helpers work out their rectangles from the store's contracts and sizes,
 * and a false or empty result reports missing art. The light functions share the store's two sRGB
 * tables, so brightness is added in linear light. Background painting instead looks up the parent
 * chain for a ChassisSource.
 */
#include "ui/art/Draw.h"

#include <cmath>

#include "ui/art/Store.h"
#include "ui/frame/ChassisSource.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"

namespace tesk::ui::art
{
namespace
{
// Rounds a linear light value to an index into the linear to sRGB table: 0.5 gives 2048. Added
// light can pass 1, and the clamp makes such sums saturate at 4095 instead of reading past the
// table.
int clampIndex (float v)
{
    return juce::jlimit (0, 4095, static_cast<int> (v * 4095.0f + 0.5f));
}

// The search starts at the parent, so a component that is itself a source does not find itself.
// The holder is the same object seen as a Component, which callers need for its coordinates and
// width, and it is null exactly when the result is null.
frame::chassis::ChassisSource* findChassis (const juce::Component& component, juce::Component*& holder)
{
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* source = dynamic_cast<frame::chassis::ChassisSource*> (parent))
        {
            holder = parent;
            return source;
        }

    holder = nullptr;
    return nullptr;
}
} // namespace

// Follows the current floating-point rounding mode, which is ties to even by default: 2.5 gives 2
// and 3.5 gives 4.
int roundEven (float v)
{
    return static_cast<int> (std::nearbyint (v));
}

// Does not depend on the rounding mode: 2.5 gives 3 and -2.5 gives -3.
int roundAway (float v)
{
    return static_cast<int> (std::round (v));
}

float pixelScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

void fillBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float radius)
{
    g.setColour (colour);

    if (radius > 0.0f)
        g.fillRoundedRectangle (r, radius);
    else
        g.fillRect (r);
}

void drawAtScale (juce::Graphics& g, const juce::Image& picture, juce::Point<float> position, float scale)
{
    // Images take the context's current opacity, so a translucent colour set earlier would fade
    // the picture. This comes before the saved state, so full opacity stays set after the call.
    g.setOpacity (1.0f);

    if (g.getClipBounds().isEmpty() || ! picture.isValid())
        return;

    // The transform lands each picture pixel on one device pixel; nearest sampling keeps it an exact
    // copy where float rounding would otherwise make the renderer filter and fade the edges.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // At scale 2 a picture 200 pixels wide covers 100 units. The translation follows the scaling,
    // so the position stays in logical units.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale).translated (position));
}

// Returns false when the store has no such picture, and also when a side rounds to less than one
// device pixel, because the store refuses those sizes.
bool drawNamed (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r)
{
    const auto p = pixelScale (g);
    const auto picture = Store::instance().image (name, roundEven (p * r.getWidth()), roundEven (p * r.getHeight()), p);

    if (! picture.isValid())
        return false;

    // Snaps the corner to a whole device pixel, then converts back to logical units: at scale 1.5,
    // x = 10.5 becomes 15.75, then 16, then about 10.67.
    drawAtScale (g, picture, { static_cast<float> (roundAway (p * r.getX())) / p, static_cast<float> (roundAway (p * r.getY())) / p }, p);
    return true;
}

// "tab_{part}_on" with "left" gives "tab_left_on", while plain "tab" gives "tab_left".
juce::String partName (const juce::String& pattern, const juce::String& part)
{
    return pattern.contains ("{part}") ? pattern.replace ("{part}", part) : pattern + "_" + part;
}

bool drawThreeSlice (juce::Graphics& g, const juce::String& pattern, juce::Rectangle<float> r)
{
    auto& store = Store::instance();
    const auto left = partName (pattern, "left"), mid = partName (pattern, "mid"), right = partName (pattern, "right");
    const auto ls = store.sizeOf (left), ms = store.sizeOf (mid), rs = store.sizeOf (right);

    // Tested before anything is drawn, so a missing slice never leaves a half-drawn piece behind a
    // false result.
    if (ls.x <= 0.0f || ms.x <= 0.0f || rs.x <= 0.0f)
        return false;

    // The left cap's height sets one scale for both caps, so they keep their proportions: a left
    // cap of 8 x 20 in a rectangle 40 high is drawn 16 wide.
    const auto k = r.getHeight() / juce::jmax (ls.y, 1.0f);
    const auto lw = static_cast<float> (roundAway (k * ls.x));
    const auto rw = static_cast<float> (roundAway (k * rs.x));

    drawNamed (g, left, { r.getX(), r.getY(), juce::jmax (lw, 0.0f), r.getHeight() });
    // The middle takes what the caps leave: 100 wide with two caps of 16 gives 68. In a rectangle
    // narrower than its caps the width clamps to 0 and nothing is drawn here.
    drawNamed (g, mid, { r.getX() + lw, r.getY(), juce::jmax (juce::jmax (r.getRight() - (r.getX() + lw), 0.0f) - rw, 0.0f), r.getHeight() });
    drawNamed (g, right, { r.getRight() - rw, r.getY(), juce::jmax (rw, 0.0f), r.getHeight() });
    return true;
}

// Gives the rectangle for the whole picture, shadow or border included, that makes its inner area
// land on the target. Without a known size or a usable inner area, the target comes back
// unchanged.
juce::Rectangle<float> contractBounds (const juce::String& name, juce::Rectangle<float> target)
{
    auto& store = Store::instance();

    // The nearest contract: the name itself, then the name cut at its last "_", and so on.
    auto key = name;
    const Contract* c = nullptr;

    for (;;)
    {
        if (store.hasContract (key))
        {
            c = &store.contract (key);
            break;
        }

        if (key.isEmpty() || ! key.containsChar ('_'))
            break;

        // "key_lit_hover" becomes "key_lit", then "key". Each cut shortens the key, so the loop
        // ends.
        key = key.upToLastOccurrenceOf ("_", false, false);
    }

    if (c == nullptr)
        c = &store.contract ({});

    const auto s = store.sizeOf (name);

    if (s.x <= 0.0f || s.y <= 0.0f)
        return target;

    juce::Rectangle<float> inner;

    // An explicit inner rectangle wins over a margin. A margin of 10 in a picture of 120 x 60
    // gives an inner area of 100 x 40 at (10, 10).
    if (c->hasInner)
        inner = c->inner;
    else if (c->margin > 0.0f)
        inner = { c->margin, c->margin, s.x - 2 * c->margin, s.y - 2 * c->margin };

    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return target;

    // The axes scale separately. With that inner area and a target of 200 x 40 at the origin, the
    // factors are 2 and 1, and the result is 240 x 60 at (-20, -10).
    const auto fx = target.getWidth() / inner.getWidth(), fy = target.getHeight() / inner.getHeight();
    return { target.getX() - fx * inner.getX(), target.getY() - fy * inner.getY(), fx * s.x, fy * s.y };
}

// Scales the contract's margin to a body of the given height: a base 60 high with margin 10 has a
// body of 40, so height 80 gives 20. It looks up the exact base name, without the shortening that
// contractBounds does.
int sliceMargin (const juce::String& base, float height)
{
    auto& store = Store::instance();
    const auto m = store.contract (base).margin;

    if (m <= 0.0f)
        return 0;

    const auto s = store.sizeOf (base);

    // Margins that use up the whole height leave no body to scale by, and the divisor below would
    // be zero or negative.
    if (s.y <= 2 * m)
        return 0;

    return roundEven (m * height / (s.y - 2 * m));
}

// Grows the rectangle by the scaled margin on every side, so the body of the plate, not its
// border, fills r. The suffix follows the part name, as in "base_left" plus suffix.
bool drawParts (juce::Graphics& g, const juce::String& base, const juce::String& suffix, juce::Rectangle<float> r)
{
    const auto a = static_cast<float> (sliceMargin (base, r.getHeight()));
    const juce::Rectangle<float> grown (r.getX() - a, r.getY() - a, juce::jmax (r.getWidth() + 2 * a, 0.0f),
                                        juce::jmax (r.getHeight() + 2 * a, 0.0f));
    return drawThreeSlice (g, base + "_{part}" + suffix, grown);
}

juce::Rectangle<float> frameRect (const juce::String& base, float value, juce::Point<float> anchor, float diameter, int& frameIndex)
{
    auto& store = Store::instance();
    const auto c = store.contract (base);
    const auto last = juce::jmax (c.frames, 1) - 1;
    // The value runs from 0 to 1 over the frames and is clamped outside that: with 128 frames, 0.5
    // gives 63.5 and so frame 64. A contract without a frame count is treated as one frame.
    const auto i = juce::jlimit (0, last, roundAway (static_cast<float> (last) * value));
    // Written before the size test, so the caller gets the index even when the rectangle is empty.
    frameIndex = i;

    const auto s = store.sizeOf (frameName (base, i));

    if (s.x <= 0.0f)
        return {};

    // contentFrac is the share of the frame's width that the diameter refers to: a frame 100 wide
    // at 0.8 with diameter 40 is drawn 50 wide. The floor prevents division by zero.
    const auto k = juce::jmax (s.x * c.contentFrac, 0.001f);
    const auto f = diameter / k;
    const auto w = f * s.x, h = f * s.y;
    return { anchor.x - w * c.anchor.x, anchor.y - h * c.anchor.y, w, h };
}

// False means the store gave no picture. Zero strength or no overlap still returns true, since
// there is simply nothing to add. The rectangle is in destination pixels and may reach past the
// image.
bool addLight (juce::Image& destination, const juce::String& name, juce::Rectangle<int> r, float scale,
               juce::Colour tint, float strength)
{
    auto& store = Store::instance();
    const auto src = store.image (name, r.getWidth(), r.getHeight(), scale);

    if (! src.isValid())
        return false;

    if (! destination.isValid() || strength <= 0.0f)
        return true;

    const auto area = r.getIntersection (destination.getBounds());

    if (area.isEmpty())
        return true;

    const auto& lin = store.srgbToLinear();
    const auto& srgb = store.linearToSrgb();
    // Tint and strength are folded together once here, in linear light, rather than for each
    // pixel.
    const float tr = strength * lin[tint.getRed()], tg = strength * lin[tint.getGreen()], tb = strength * lin[tint.getBlue()];

    const juce::Image::BitmapData from (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (destination, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                juce::Image::BitmapData::readWrite);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The destination view starts at the overlap, but the source starts at r. With r at x
            // = -5 the overlap starts at 0, so the first column read is source column 5.
            const auto s = from.getPixelColour (area.getX() - r.getX() + x, area.getY() - r.getY() + y);
            const auto sr = src.getFormat() == juce::Image::SingleChannel ? s.getAlpha() : s.getRed();
            const auto sg = src.getFormat() == juce::Image::SingleChannel ? s.getAlpha() : s.getGreen();
            const auto sb = src.getFormat() == juce::Image::SingleChannel ? s.getAlpha() : s.getBlue();

            // Black adds no light, so the pixel keeps its exact bytes and skips the trip through
            // the tables.
            if (sr == 0 && sg == 0 && sb == 0)
                continue;

            const auto d = to.getPixelColour (x, y);
            const auto r8 = srgb[(size_t) clampIndex (tr * lin[sr] + lin[d.getRed()])];
            const auto g8 = srgb[(size_t) clampIndex (tg * lin[sg] + lin[d.getGreen()])];
            const auto b8 = srgb[(size_t) clampIndex (tb * lin[sb] + lin[d.getBlue()])];
            to.setPixelColour (x, y, juce::Colour (r8, g8, b8, d.getAlpha()));
        }

    return true;
}

// Yields one linear value per pixel, row after row without padding, the layout boxBlur and addGlow
// expect. Colour pictures are read by their green channel alone.
std::vector<float> lightPlane (const juce::Image& picture)
{
    if (! picture.isValid())
        return {};

    const auto& lin = Store::instance().srgbToLinear();
    std::vector<float> plane (static_cast<size_t> (picture.getWidth() * picture.getHeight()));
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const auto single = picture.getFormat() == juce::Image::SingleChannel;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            plane[static_cast<size_t> (y * picture.getWidth() + x)] = lin[single ? c.getAlpha() : c.getGreen()];
        }

    return plane;
}

void boxBlur (std::vector<float>& plane, int width, int height, int radius)
{
    if (width < 1 || height < 1 || radius < 1 || plane.size() < static_cast<size_t> (width * height))
        return;

    std::vector<float> scratch (plane.size());
    const auto at = [width] (int x, int y) { return static_cast<size_t> (y * width + x); };
    const auto norm = 1.0f / static_cast<float> (2 * radius + 1);

    // The second round turns the flat box into a tent-shaped falloff that reaches twice the
    // radius.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float sum = 0.0f;
                // Samples past an edge repeat the edge pixel, so there are always 2 * radius + 1
                // terms and the border does not darken.
                for (int k = -radius; k <= radius; ++k)
                    sum += plane[at (juce::jlimit (0, width - 1, x + k), y)];
                scratch[at (x, y)] = sum * norm;
            }

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float sum = 0.0f;
                for (int k = -radius; k <= radius; ++k)
                    sum += scratch[at (x, juce::jlimit (0, height - 1, y + k))];
                plane[at (x, y)] = sum * norm;
            }
    }
}

// The origin is the plane's top left corner in destination pixels and may be negative. The result
// saturates at full brightness.
void addGlow (juce::Image& destination, juce::Point<int> origin, const std::vector<float>& plane, int planeWidth,
              int planeHeight, juce::Colour tint, float strength)
{
    if (! destination.isValid() || plane.empty() || strength <= 0.0f || planeWidth < 1 || planeHeight < 1
        || plane.size() < static_cast<size_t> (planeWidth * planeHeight))
        return;

    // The loop below writes three colour bytes directly, which a single-channel image does not
    // have.
    if (destination.getFormat() != juce::Image::RGB && destination.getFormat() != juce::Image::ARGB)
        return;

    const auto area = juce::Rectangle<int> (origin.x, origin.y, planeWidth, planeHeight).getIntersection (destination.getBounds());

    if (area.isEmpty())
        return;

    auto& store = Store::instance();
    const auto& lin = store.srgbToLinear();
    const auto& srgb = store.linearToSrgb();
    // Bytes as stored: blue, green, red.
    const float channel[3] { lin[tint.getBlue()], lin[tint.getGreen()], lin[tint.getRed()] };

    juce::Image::BitmapData data (destination, juce::Image::BitmapData::readWrite);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto g = plane[static_cast<size_t> ((y - origin.y) * planeWidth + (x - origin.x))];

            // At strength 1 this is about 0.04 of a table step, too little to change the result.
            if (g <= 0.00001f)
                continue;

            auto* pixel = data.getPixelPointer (x, y);

            // Stops after three bytes, so the alpha of an ARGB pixel stays as it was.
            for (int c = 0; c < 3; ++c)
                pixel[c] = srgb[(size_t) clampIndex (g * strength * channel[c] + lin[pixel[c]])];
        }
}

void paintChassisBehind (juce::Graphics& g, juce::Component& component)
{
    juce::Component* holder = nullptr;

    if (auto* source = findChassis (component, holder))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        const auto offset = holder->getLocalPoint (&component, juce::Point<int>());
        // The source paints in the holder's coordinates. For a component at (30, 40) the origin
        // moves by (-30, -40), which lines the background up with what surrounds it.
        g.setOrigin (-offset);
        source->paintChassis (g);
        return;
    }

    g.fillAll (frame::palette::chassis);
}

// The holder's width relative to the design width, so twice that width gives 2. Without a holder
// the scale is 1.
float chassisScale (const juce::Component& component)
{
    juce::Component* holder = nullptr;

    if (findChassis (component, holder) != nullptr)
        return static_cast<float> (holder->getWidth()) / static_cast<float> (frame::kDesignWidth);

    return 1.0f;
}

void drawCached (juce::Graphics& g, const CachedLayer& layer)
{
    if (! layer.image.isValid())
        return;

    g.setOpacity (1.0f);
    // A layer 300 pixels wide at scale 1.5 covers 200 units from the context's origin. The floor
    // keeps a zero scale from dividing by zero.
    g.drawImageTransformed (layer.image, juce::AffineTransform::scale (1.0f / juce::jmax (layer.scale, 0.0001f)));
}
} // namespace tesk::ui::art
