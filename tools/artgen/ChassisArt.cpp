#include "Families.h"

namespace tesk::artgen
{
namespace
{
const juce::Colour chassis { 0xFF141519u };
const juce::Colour seamDark { 0xFF08090Bu };
const juce::Colour seamLight { 0xFF24262Cu };

void seam (juce::Graphics& g, float x0, float x1, float y)
{
    g.setColour (seamDark);
    g.fillRect (juce::Rectangle<float> (x0, y - 1.0f, x1 - x0, 1.0f));
    g.setColour (seamLight);
    g.fillRect (juce::Rectangle<float> (x0, y, x1 - x0, 1.0f));
}

// A fine horizontal grain, too faint to see as lines, that keeps large dark areas from banding.
void grain (juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 seed)
{
    juce::Random random (static_cast<juce::int64> (seed));

    for (float y = area.getY(); y < area.getBottom(); y += 0.5f)
    {
        const auto v = random.nextFloat();
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (0.008f + 0.012f * std::abs (v - 0.5f)));
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 0.5f));
    }
}

void screw (juce::Graphics& g, juce::Point<float> c)
{
    const auto r = 3.2f;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (c.x - r - 0.6f, c.y - r - 0.2f, 2 * r + 1.2f, 2 * r + 1.4f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3C42u), c.x, c.y - r, juce::Colour (0xFF1A1B1Fu), c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (juce::Colour (0xFF0C0D10u));
    g.drawLine (c.x - r * 0.6f, c.y + r * 0.35f, c.x + r * 0.6f, c.y - r * 0.35f, 0.9f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (c.x - r + 0.3f, c.y - r + 0.3f, 2 * r - 0.6f, 2 * r - 0.6f, 0.5f);
}

void paintChassis (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Body: a calm vertical falloff around the chassis colour.
    g.setGradientFill (juce::ColourGradient (chassis.brighter (0.10f), 0, 96, chassis.darker (0.18f), 0, 720, false));
    g.fillRect (r);

    // Soft top light over the plate area, as from a lamp above the instrument.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 640, 140,
                                             juce::Colours::white.withAlpha (0.0f), 640, 760, true));
    g.fillRect (juce::Rectangle<float> (0, 96, 1280, 624));

    // Header: a slightly raised cap with a lit top edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1D1E23u), 0, 0, juce::Colour (0xFF16171Bu), 0, 48, false));
    g.fillRect (juce::Rectangle<float> (0, 0, 1280, 48));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float> (0, 0, 1280, 1));

    // Rail: a shallow channel, darker, shaded under the header's lip.
    g.setColour (juce::Colour (0xFF111216u));
    g.fillRect (juce::Rectangle<float> (0, 48, 1280, 48));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0, 48, juce::Colours::black.withAlpha (0.0f), 0, 56, false));
    g.fillRect (juce::Rectangle<float> (0, 48, 1280, 8));

    // Key bed: a deep well between the cheeks; the cheeks stand as end blocks.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0C0D10u), 0, 720, juce::Colour (0xFF101115u), 0, 860, false));
    g.fillRect (juce::Rectangle<float> (136, 720, 1008, 140));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0, 720, juce::Colours::black.withAlpha (0.0f), 0, 736, false));
    g.fillRect (juce::Rectangle<float> (136, 720, 1008, 16));

    for (const auto x : { 0.0f, 1144.0f })
    {
        const juce::Rectangle<float> cheek (x, 720, 136, 140);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1A1B20u), 0, 720, juce::Colour (0xFF131418u), 0, 860, false));
        g.fillRect (cheek);
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillRect (juce::Rectangle<float> (x, 721, 136, 1));
        // The cheek's inner wall, lit on one side and shaded on the other.
        g.setColour (x == 0.0f ? juce::Colours::black.withAlpha (0.45f) : juce::Colours::white.withAlpha (0.04f));
        g.fillRect (juce::Rectangle<float> (x == 0.0f ? 135.0f : 1144.0f, 720, 1, 140));
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), x == 0.0f ? 136.0f : 1144.0f, 0,
                                                 juce::Colours::black.withAlpha (0.0f), x == 0.0f ? 150.0f : 1130.0f, 0, false));
        g.fillRect (juce::Rectangle<float> (x == 0.0f ? 136.0f : 1130.0f, 720, 14, 140));
        screw (g, { x + 12, 848 });
        screw (g, { x + 124, 848 });
    }

    grain (g, r, 0x7e5c);

    // Vignette at the far edges keeps the eye on the face.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.22f), 0, 430, juce::Colours::black.withAlpha (0.0f), 60, 430, false));
    g.fillRect (juce::Rectangle<float> (0, 0, 60, 860));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.22f), 1280, 430, juce::Colours::black.withAlpha (0.0f), 1220, 430, false));
    g.fillRect (juce::Rectangle<float> (1220, 0, 60, 860));

    // The three seams of the flat chassis, in the same places. The sill's groove is the frame's to
    // draw: it goes with the sill when a page hides it.
    for (const auto y : { 48.0f, 96.0f, 720.0f })
        seam (g, 0, 1280, y);
}

void paintMouthRail (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1C1D22u), 0, 0, juce::Colour (0xFF121317u), 0, r.getHeight(), false));
    g.fillRect (r);
    g.setColour (seamDark);
    g.fillRoundedRectangle (juce::Rectangle<float> (2, 3, r.getWidth() - 4, 2), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (juce::Rectangle<float> (2, 5, r.getWidth() - 4, 0.5f));
}
} // namespace

void drawChassis (ArtFolder& art)
{
    art.picture ("chassis_static", { 1280, 860 }, { kX2, kX36 }, paintChassis);
    art.picture ("mouth_rail_dark", { 1008, 8 }, { kX2, kX36 }, paintMouthRail);
}
} // namespace tesk::artgen
