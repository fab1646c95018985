/*
 * Paints plates of fixed width in a raised and a pressed state and cuts each picture into left,
 * middle and right slices, written as PNGs at two resolutions. Control runs from the list of
 * heights through the state loop to the slicer, which calls back into the painter once per
 * resolution. Sizes are recorded in design pixels, so one entry serves both resolutions.
 */
#include "Families.h"

namespace tesk::artgen
{
namespace
{
// Three-slice plates: the picture is the plate with a margin for its shadow and rim on every
// side; the left and right slices hold the rounded ends, the middle one stretches.
constexpr float kMargin = 3, kEnd = 13, kMid = 8, kRadius = 4;

// The plate is inset by the margin on all sides: the picture is 2 * 13 + 8 = 34 wide, so the plate
// is 28 wide, starting at 3.
void paintPlate (juce::Graphics& g, float height, bool down)
{
    const auto width = 2 * kEnd + kMid;
    paintPlateBody (g, { kMargin, kMargin, width - 2 * kMargin, height }, kRadius, down);
}

void writePlate (ArtFolder& art, const juce::String& base, float height)
{
    const juce::Point<float> size (2 * kEnd + kMid, height + 2 * kMargin);
    art.sizeContract (base, size);
    art.contract (base).setProperty ("margin1xPx", kMargin);

    for (const auto down : { false, true })
    {
        const juce::String suffix = down ? "_down" : "_up";
        // Cuts fall at 0, 13, 21 and 34. The left corner's curve ends at 3 + 4 = 7, well inside
        // its slice, so the middle holds only straight edges and can stretch.
        const int ends[] { 0, juce::roundToInt (kEnd), juce::roundToInt (kEnd + kMid), juce::roundToInt (size.x) };
        writeSlices (art, base, suffix, size, ends, [height, down] (juce::Graphics& g) { paintPlate (g, height, down); });
    }
}
} // namespace

void paintPlateBody (juce::Graphics& g, juce::Rectangle<float> plate, float radius, bool down)
{
    if (down)
    {
        // Pressed into the face: a dark rim that catches light only at its lower edge.
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        // Painted first and shifted down, so the dark rim drawn next covers all but a sliver along
        // the bottom.
        g.fillRoundedRectangle (plate.translated (0, 0.75f).expanded (0.5f), radius + 0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (plate.expanded (0.5f), radius + 0.5f);
        const auto body = roundedPath (plate, radius);
        fillVertical (g, body, plate, juce::Colour (0xFF25272Bu), juce::Colour (0xFF303237u));
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip keeps the square-cornered fills below inside the rounded body.
        g.reduceClipRegion (body);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0, plate.getY(), juce::Colours::transparentBlack, 0, plate.getY() + 5, false));
        g.fillRect (plate.withHeight (5));
        return;
    }

    // Raised: a soft drop shadow, a body lit from above, a bright top lip and a dark rim.
    softShadow (g, plate.translated (0, 1.0f), radius, 2.2f, juce::Colours::black.withAlpha (0.55f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (plate.expanded (0.5f), radius + 0.5f);

    const auto body = roundedPath (plate, radius);
    fillVertical (g, body, plate, juce::Colour (0xFF3E4046u), juce::Colour (0xFF2D2F34u));

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (body);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), 0, plate.getY(), juce::Colours::transparentWhite, 0, plate.getCentreY(), false));
    g.fillRect (plate);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillRect (juce::Rectangle<float> (plate.getX() + 1.5f, plate.getY() + 0.25f, plate.getWidth() - 3, 0.6f));
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (juce::Rectangle<float> (plate.getX(), plate.getBottom() - 0.75f, plate.getWidth(), 0.75f));
}

// The ends must ascend from 0 to the rounded width, or slices would overlap or lose columns.
void writeSlices (ArtFolder& art, const juce::String& base, const juce::String& suffix, juce::Point<float> size,
                  const int (&ends)[4], const std::function<void (juce::Graphics&)>& paint)
{
    const char* parts[] { "left", "mid", "right" };

    for (const auto& resolution : { kX2, kX36 })
    {
        // Painted whole before cutting, so shading runs unbroken across the seams.
        const auto whole = render (size, resolution.scale, [&paint] (juce::Graphics& g, juce::Rectangle<float>) { paint (g); });
        // Neighbours share a rounded edge, so no column is lost or doubled: at a scale of 3.6, 13
        // gives 47 and 21 gives 76. The last edge takes the image's real width, however that was
        // rounded.
        const auto px = [&resolution, &whole, &size] (int design)
        { return design >= juce::roundToInt (size.x) ? whole.getWidth() : juce::roundToInt (static_cast<float> (design) * resolution.scale); };

        for (int i = 0; i < 3; ++i)
            art.writePng (base + "_" + parts[i] + suffix + resolution.suffix + ".png",
                          whole.getClippedImage ({ px (ends[i]), 0, px (ends[i + 1]) - px (ends[i]), whole.getHeight() }).createCopy());
    }

    for (int i = 0; i < 3; ++i)
        art.sizeContract (base + "_" + parts[i] + suffix, { static_cast<float> (ends[i + 1] - ends[i]), size.y });
}

void drawPlates (ArtFolder& art)
{
    writePlate (art, "plain28", 28);
    writePlate (art, "plain32", 32);
}
} // namespace tesk::artgen
