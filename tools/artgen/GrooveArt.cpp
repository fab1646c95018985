#include "Families.h"
#include "KnobGeometry.h"

#include <cmath>

// The grooves the knobs stand in: a dish sunk into the chassis with a light track over the knob's
// travel, and beside each groove its ring: the light mask of that track, which the editor lights
// from the start of travel (or the top, for a bipolar groove) to the pointer.
namespace tesk::artgen
{
namespace
{
using knobs::Family;

float radians (float degrees)
{
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

juce::Point<float> polar (juce::Point<float> c, float radius, float degrees)
{
    return { c.x + radius * std::sin (radians (degrees)), c.y - radius * std::cos (radians (degrees)) };
}

struct Groove
{
    float width, well, body, ringRadius, ringWidth;

    explicit Groove (const Family& f)
        : width (f.groove), well (f.groove / 2), body (f.body / 2), ringRadius ((f.body / 2 + f.groove / 2) / 2),
          ringWidth (juce::jmax (2.0f, (f.groove / 2 - f.body / 2) * 0.22f))
    {
    }

    float side() const { return width + 2 * knobs::kGrooveMargin; }
    juce::Point<float> centre() const { return { side() / 2, side() / 2 }; }
};

juce::Path track (const Groove& gr, float radius)
{
    juce::Path p;
    const auto c = gr.centre();
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, radians (knobs::kStart), radians (knobs::kStart + knobs::kTravel), true);
    return p;
}

void tick (juce::Graphics& g, const Groove& gr, float degrees, juce::Colour colour, float thickness)
{
    const auto c = gr.centre();
    const auto from = gr.ringRadius + gr.ringWidth / 2 + 0.8f, to = gr.well - 1.0f;

    if (to <= from)
        return;

    juce::Path p;
    p.startNewSubPath (polar (c, from, degrees));
    p.lineTo (polar (c, to, degrees));
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintGroove (juce::Graphics& g, const Groove& gr, bool bipolar)
{
    const auto c = gr.centre();
    const auto rw = gr.well;

    // The chassis lip around the dish: lit along its upper edge, shaded below.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.08f), c.x, c.y - rw, juce::Colours::black.withAlpha (0.35f),
                                             c.x, c.y + rw, false));
    g.drawEllipse (c.x - rw - 0.7f, c.y - rw - 0.7f, 2 * rw + 1.4f, 2 * rw + 1.4f, 1.0f);

    // The dish floor, darkest at its rim.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0E0F12u), c.x, c.y, juce::Colour (0xFF060708u), c.x + rw, c.y, true));
    g.fillEllipse (c.x - rw, c.y - rw, 2 * rw, 2 * rw);

    // Its wall: in shadow under the upper lip, catching the lamp on the lower side.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), c.x, c.y - rw, juce::Colours::white.withAlpha (0.09f),
                                             c.x, c.y + rw, false));
    g.drawEllipse (c.x - rw + 0.6f, c.y - rw + 0.6f, 2 * rw - 1.2f, 2 * rw - 1.2f, 1.2f);

    // The light track: a dark diffuser set into the floor, with a fine black border.
    const auto t = track (gr, gr.ringRadius);
    g.setColour (juce::Colour (0xFF030304u));
    g.strokePath (t, juce::PathStrokeType (gr.ringWidth + 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xFF1E1517u));
    g.strokePath (t, juce::PathStrokeType (gr.ringWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.strokePath (track (gr, gr.ringRadius + gr.ringWidth * 0.3f), juce::PathStrokeType (0.5f));

    // Marks at the ends of travel; a bipolar groove also marks its centre.
    tick (g, gr, knobs::kStart, juce::Colour (0xFF3A3F47u), 1.0f);
    tick (g, gr, knobs::kStart + knobs::kTravel, juce::Colour (0xFF3A3F47u), 1.0f);

    if (bipolar)
        tick (g, gr, 0.0f, juce::Colour (0xFF6A717Cu), 1.3f);
}

void paintRing (juce::Graphics& g, const Groove& gr)
{
    g.fillAll (juce::Colours::black);
    const auto t = track (gr, gr.ringRadius);

    // A soft edge around a full core; the editor treats everything above a third of the peak as lit.
    const struct
    {
        float widthFactor, grey;
    } layers[] { { 2.2f, 0.14f }, { 1.6f, 0.32f }, { 1.2f, 0.6f }, { 0.85f, 1.0f } };

    for (const auto& layer : layers)
    {
        g.setColour (juce::Colour::greyLevel (layer.grey));
        g.strokePath (t, juce::PathStrokeType (gr.ringWidth * layer.widthFactor, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

void drawGroove (ArtFolder& art, const Family& f, bool bipolar)
{
    const Groove gr (f);
    const auto name = "groove_" + juce::String (juce::roundToInt (gr.width)) + (bipolar ? "_bi" : "");
    const juce::Point<float> size (gr.side(), gr.side());

    art.picture (name, size, { kX2, kX36 }, [&gr, bipolar] (juce::Graphics& g, juce::Rectangle<float>) { paintGroove (g, gr, bipolar); });
    art.contract (name).setProperty ("margin1xPx", knobs::kGrooveMargin);
    art.contract (name).setProperty ("kind", "groove");

    art.picture (name + "_ring", size, { kX2, kX36 }, [&gr] (juce::Graphics& g, juce::Rectangle<float>) { paintRing (g, gr); });
    art.contract (name + "_ring").setProperty ("margin1xPx", knobs::kGrooveMargin);
}
} // namespace

void drawGrooves (ArtFolder& art)
{
    for (const auto& family : knobs::kFamilies)
        for (const auto bipolar : { false, true })
            drawGroove (art, family, bipolar);
}
} // namespace tesk::artgen
