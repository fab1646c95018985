#include <cmath>

#include "Families.h"

// The live lens: a round pane of dark glass sunk in a machined bezel, and the reflection laid over
// whatever the lens shows. Both are 528 design px square with the glass radius 240 px at the centre,
// where the editor draws the spectrum, waveform and glass views between the two.
namespace tesk::artgen
{
namespace
{
constexpr float kSize = 528.0f;
constexpr float kGlass = 240.0f;

void paintStatic (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto c = r.getCentre();
    const auto ring = [c] (float radius) { return juce::Rectangle<float> (c.x - radius, c.y - radius, 2 * radius, 2 * radius); };

    // The well the bezel sits in: a soft shadow cast down onto the chassis.
    for (int i = 0; i < 10; ++i)
    {
        const auto grow = 262.0f - static_cast<float> (i);
        g.setColour (juce::Colours::black.withAlpha (0.035f));
        g.fillEllipse (ring (grow).translated (0.0f, 3.0f));
    }

    // Bezel: brushed steel, lit from the top left, with a bevel on each edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A4E56u), c.x - 180, c.y - 200, juce::Colour (0xFF15161Au), c.x + 170, c.y + 210, false));
    g.fillEllipse (ring (256));
    for (int k = 0; k < 90; ++k)
    {
        // Fine rotational grain: alternate hair-line arcs, too faint to read as lines.
        const auto rad = 241.0f + static_cast<float> (k) * 0.17f;
        g.setColour (juce::Colours::white.withAlpha (k % 2 == 0 ? 0.012f : 0.0f));
        g.drawEllipse (ring (rad), 0.17f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (ring (255.5f), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (ring (244.0f), 2.0f);

    // The glass: deep smoked black, a little lighter toward the light.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A2C30u), c.x - 0.4f * kGlass, c.y - 0.5f * kGlass,
                                             juce::Colour (0xFF050607u), c.x + 0.3f * kGlass, c.y + 0.6f * kGlass, true));
    g.fillEllipse (ring (kGlass));

    // Graticule: three faint rings and the two axes, so the picture on the glass has a scale.
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (ring (kGlass));
        g.reduceClipRegion (clip);

        g.setColour (juce::Colour (0xFF5A616Cu).withAlpha (0.10f));
        for (const auto rad : { 80.0f, 160.0f, 230.0f })
            g.drawEllipse (ring (rad), 0.75f);
        g.drawLine (c.x - kGlass, c.y, c.x + kGlass, c.y, 0.75f);
        g.drawLine (c.x, c.y - kGlass, c.x, c.y + kGlass, 0.75f);
        for (int i = -11; i <= 11; ++i)
        {
            const auto x = c.x + static_cast<float> (i) * 20.0f;
            g.drawLine (x, c.y - 3.0f, x, c.y + 3.0f, 0.6f);
        }

        // Inner shadow at the rim: the glass lies below the bezel.
        juce::ColourGradient rim (juce::Colours::transparentBlack, c.x, c.y, juce::Colours::black.withAlpha (0.6f), c.x + kGlass, c.y, true);
        rim.addColour (0.86, juce::Colours::transparentBlack);
        g.setGradientFill (rim);
        g.fillEllipse (ring (kGlass));
    }

    g.setColour (juce::Colour (0xFF24262Cu));
    g.drawEllipse (ring (kGlass), 1.5f);
}

void paintReflect (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto c = r.getCentre();
    juce::Path glass;
    glass.addEllipse (c.x - kGlass, c.y - kGlass, 2 * kGlass, 2 * kGlass);
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (glass);

    // The room's light on the upper half of the glass: faint, fading before the middle, so the
    // picture beneath keeps its blacks.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f), c.x - 60.0f, c.y - kGlass,
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y - 40.0f, false));
    g.fillRect (r.withBottom (c.y));

    // A soft crescent along the upper-left rim: arcs that grow fainter toward the centre, and
    // toward both their ends, which the light at the arc's middle leaves in the dark.
    const juce::Point<float> light (c.x - kGlass * std::sin (1.3f), c.y - kGlass * std::cos (1.3f));
    for (int i = 0; i < 28; ++i)
    {
        const auto inset = 3.0f + static_cast<float> (i) * 1.1f;
        const auto alpha = 0.10f * std::pow (1.0f - static_cast<float> (i) / 28.0f, 2.0f);
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, kGlass - inset, kGlass - inset, 0.0f, -2.6f, 0.0f, true);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha), light.x, light.y,
                                                 juce::Colours::white.withAlpha (0.0f), light.x + 250.0f, light.y, true));
        g.strokePath (arc, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // A thin lit rim where the bezel's edge meets the glass, strongest toward the light.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x - 170.0f, c.y - 170.0f,
                                             juce::Colours::white.withAlpha (0.0f), c.x + 60.0f, c.y + 60.0f, false));
    g.drawEllipse (c.x - kGlass + 1.0f, c.y - kGlass + 1.0f, 2 * kGlass - 2.0f, 2 * kGlass - 2.0f, 1.0f);
}
} // namespace

void drawLens (ArtFolder& art)
{
    for (const auto& [name, paint] : { std::pair<const char*, Painter> { "lens_static", paintStatic },
                                       std::pair<const char*, Painter> { "lens_reflect", paintReflect } })
    {
        art.picture (name, { kSize, kSize }, { kX2, kX36 }, paint);
        auto& contract = art.contract (name);
        contract.setProperty ("kind", "lens");
        contract.setProperty ("outerDiameter1xPx", 2.0f * kGlass);
    }
}
} // namespace tesk::artgen
