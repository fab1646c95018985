/*
 * Draws the piano keys and the light masks that belong to them, in up and down states and at two
 * resolutions. Key pictures go through ArtFolder::picture with paintWhite or paintBlack; masks go
 * through writeMask, which starts from black and lets lightLobe add light to the pixels. A key and
 * its mask share one design size, so they line up. The front heights in the glow functions repeat
 * those in the paint functions and have to change with them.
 */
#include "Families.h"

namespace tesk::artgen
{
namespace
{
constexpr float kWhiteW = 28, kWhiteH = 112, kBlackW = 16, kBlackH = 68;

// Which sides of a white key a black key overlaps: the shade it casts falls there.
struct Shape
{
    // Part of the file and contract names: "cf" gives key_white_cf_up_2x.png and
    // key_glow_white_cf_up_2x.png.
    const char* name;
    bool left, right;
};

constexpr Shape kShapes[] { { "cf", false, true }, { "eb", true, false }, { "dga", true, true }, { "topc", false, false } };

void paintWhite (juce::Graphics& g, const Shape& shape, bool down)
{
    // A pressed key shows less front face and more top: the edge between them lies at 102 when up
    // and at 106 when down.
    const auto front = down ? 6.0f : 10.0f;
    const auto top = kWhiteH - front;
    // Half a pixel stays free on each side, so two pictures side by side show a one pixel gap.
    const juce::Rectangle<float> key (0.5f, 0, kWhiteW - 1.0f, kWhiteH);

    // Gap between keys: the dark bed shows through.
    g.fillAll (juce::Colour (0xFF0A0B0Eu));

    // The body starts 3 pixels above the picture, so its rounded top corners are cut off and only
    // the bottom ones show. The gradient still spans the visible key.
    const auto body = roundedPath (key.withTrimmedTop (-3), 2.5f);
    fillVertical (g, body, key, juce::Colour (down ? 0xFFE2DCD2u : 0xFFF1ECE4u), juce::Colour (down ? 0xFFD3CCC1u : 0xFFE0D9CEu));

    // A faint satin sheen down the middle and shade at the sides give the top its curvature.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.07f), key.getX(), 0, juce::Colours::transparentBlack,
                                             key.getX() + 5, 0, false));
    g.fillRect (key.withWidth (5).withHeight (top));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.09f), key.getRight(), 0, juce::Colours::transparentBlack,
                                             key.getRight() - 5, 0, false));
    g.fillRect (key.withX (key.getRight() - 5).withWidth (5).withHeight (top));

    // The shade the neighbouring black keys throw onto this key.
    const auto shade = [&g] (float x0, float x1)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.16f), 0, kBlackH, juce::Colours::transparentBlack,
                                                 0, kBlackH + 7, false));
        // Starts at 67, where paintBlack's body ends, keeps full strength to 68 and has faded out
        // at 75.
        g.fillRect (juce::Rectangle<float> (x0, kBlackH - 1, x1 - x0, 8));
    };
    // Each strip is half a black key's width plus one pixel: 0 to 9 on the left, 19 to 28 on the
    // right.
    if (shape.left)
        shade (0, kBlackW / 2 + 1);
    if (shape.right)
        shade (kWhiteW - kBlackW / 2 - 1, kWhiteW);

    // Where the pressed key dips under the rail.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (down ? 0.30f : 0.18f), 0, 0, juce::Colours::transparentBlack, 0, down ? 10.0f : 6.0f, false));
    g.fillRect (key.withHeight (10));

    // Front edge: a lit chamfer, then the front face falling into shadow.
    g.setColour (juce::Colours::white.withAlpha (down ? 0.35f : 0.6f));
    g.fillRect (juce::Rectangle<float> (key.getX() + 0.5f, top - 1.0f, key.getWidth() - 1, 0.75f));
    juce::Path face;
    face.addRoundedRectangle (key.getX(), top, key.getWidth(), front, 2.5f, 2.5f, false, false, true, true);
    fillVertical (g, face, { 0, top, 1, front }, juce::Colour (0xFFCBC4B8u), juce::Colour (0xFF9E968Au));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (juce::Rectangle<float> (key.getX(), top, key.getWidth(), 0.5f));

    // Seams.
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRect (juce::Rectangle<float> (key.getRight() - 0.5f, 0, 0.5f, top));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillRect (juce::Rectangle<float> (key.getX(), 0, 0.5f, top));
}

void paintBlack (juce::Graphics& g, bool down)
{
    const auto front = down ? 7.0f : 11.0f;
    // The free pixel at each side holds the spread of the contact shadow. Nothing fills the
    // background here, so it stays transparent around the key, unlike in paintWhite.
    const juce::Rectangle<float> key (1.0f, 0, kBlackW - 2.0f, kBlackH - 1.0f);
    const auto top = key.getBottom() - front;

    // Contact shadow where it stands on the white keys.
    softShadow (g, key.withTrimmedTop (key.getHeight() - 6).translated (0, 0.5f), 2.0f, 1.0f, juce::Colours::black.withAlpha (0.5f));

    const auto body = roundedPath (key.withTrimmedTop (-3), 2.0f);
    fillVertical (g, body, key, juce::Colour (0xFF2C3037u), juce::Colour (0xFF121418u));

    // Top face, inset, with a soft gloss streak near the player's end.
    const auto face = key.reduced (2.0f, 0).withHeight (top - 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (down ? 0xFF1D2026u : 0xFF24282Fu), 0, 0, juce::Colour (down ? 0xFF16181Du : 0xFF1A1D22u), 0, face.getBottom(), false));
    g.fillRoundedRectangle (face, 1.5f);
    // The streak covers the last 22 rows of the face: 33 to 55 when up, 37 to 59 when down.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), 0, face.getBottom() - 22, juce::Colours::white.withAlpha (down ? 0.06f : 0.12f),
                                             0, face.getBottom(), false));
    g.fillRoundedRectangle (face.withTrimmedTop (face.getHeight() - 22).reduced (1.0f, 0), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float> (key.getX() + 0.5f, 0, 0.5f, top));

    // Front bevel falling away towards the player.
    juce::Path bevel;
    bevel.addRoundedRectangle (key.getX(), top, key.getWidth(), front, 2.0f, 2.0f, false, false, true, true);
    fillVertical (g, bevel, { 0, top, 1, front }, juce::Colour (0xFF3A3F47u), juce::Colour (0xFF0E1013u));
    g.setColour (juce::Colours::white.withAlpha (down ? 0.10f : 0.18f));
    g.fillRect (juce::Rectangle<float> (key.getX() + 1.5f, top, key.getWidth() - 3, 0.5f));
}

// Light masks: grey on black, added to the keys in linear light in the accent colour.
void whiteGlow (juce::Image& image, float scale, bool down)
{
    const auto front = down ? 6.0f : 10.0f;
    // A tight lobe in the middle of the front face, at 107 when up and 109 when down; the next one
    // is a weak, tall spill up the key. They add: with the key up, the first centre gets about 140
    // plus 34 of 255.
    lightLobe (image, scale, { kWhiteW / 2, kWhiteH - front * 0.5f }, { 9.0f, 5.0f }, 0.55f);
    lightLobe (image, scale, { kWhiteW / 2, kWhiteH - front - 8 }, { 10.0f, 22.0f }, 0.16f);
}

void blackGlow (juce::Image& image, float scale, bool down)
{
    const auto front = down ? 7.0f : 11.0f;
    lightLobe (image, scale, { kBlackW / 2, kBlackH - front * 0.5f }, { 4.5f, 3.5f }, 0.32f);
    lightLobe (image, scale, { kBlackW / 2, kBlackH - front - 10 }, { 4.0f, 14.0f }, 0.06f);
}

// Does the work of ArtFolder::picture for masks, because lightLobe needs the image itself and a
// Painter only gets the Graphics. Since writePng records no contract, the size is recorded here.
void writeMask (ArtFolder& art, const juce::String& name, juce::Point<float> size,
                const std::function<void (juce::Image&, float)>& paint)
{
    for (const auto& resolution : { kX2, kX36 })
    {
        auto image = render (size, resolution.scale, [] (juce::Graphics& g, juce::Rectangle<float>) { g.fillAll (juce::Colours::black); });
        // Passes the scale the rounded width really has: 28 at 3.6 gives 101 pixels, so 101/28,
        // which puts design x 14 on the centre of the middle pixel, 50. The same factor serves
        // both axes.
        paint (image, static_cast<float> (image.getWidth()) / size.x);
        art.writePng (name + resolution.suffix + ".png", image);
    }

    art.sizeContract (name, size);
}
} // namespace

void drawKeys (ArtFolder& art)
{
    for (const auto& shape : kShapes)
        for (const auto down : { false, true })
        {
            const juce::String suffix = down ? "_down" : "_up";
            art.picture (juce::String ("key_white_") + shape.name + suffix, { kWhiteW, kWhiteH }, { kX2, kX36 },
                         [&shape, down] (juce::Graphics& g, juce::Rectangle<float>) { paintWhite (g, shape, down); });
            // The glow depends only on down, so all four shapes get the same mask, each under its
            // own name.
            writeMask (art, juce::String ("key_glow_white_") + shape.name + suffix, { kWhiteW, kWhiteH },
                       [down] (juce::Image& image, float scale) { whiteGlow (image, scale, down); });
        }

    for (const auto down : { false, true })
    {
        const juce::String suffix = down ? "_down" : "_up";
        art.picture ("key_black" + suffix, { kBlackW, kBlackH }, { kX2, kX36 },
                     [down] (juce::Graphics& g, juce::Rectangle<float>) { paintBlack (g, down); });
        writeMask (art, "key_glow_black" + suffix, { kBlackW, kBlackH },
                   [down] (juce::Image& image, float scale) { blackGlow (image, scale, down); });
    }

    // A lit tile on the mouth rail: the rail sits 14 design pixels below the tile's top.
    writeMask (art, "mouth_tile_lit", { 64, 48 }, [] (juce::Image& image, float scale)
               {
                   // 18 is the middle of the 8 pixel high rail that starts at 14. With the wide
                   // lobe below added, the brightest spot reaches about 221 of 255, short of
                   // clipping.
                   lightLobe (image, scale, { 32, 18 }, { 9.0f, 2.2f }, 0.75f);
                   lightLobe (image, scale, { 32, 20 }, { 16.0f, 9.0f }, 0.12f);
               });
}
} // namespace tesk::artgen
