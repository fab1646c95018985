#include "Families.h"

#include <cmath>

namespace tesk::artgen
{
namespace
{
// The knob body is drawn 1.6 times the body's diameter, so the shadow and skirt fit around it.
constexpr float kSide = 512, kBody = kSide / 1.6f;

void paintBody (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto c = r.getCentre();
    const auto radius = kBody / 2;

    // Shadow on the face, falling a little below, as the light comes from above.
    for (int i = 12; i >= 1; --i)
    {
        const auto t = static_cast<float> (i) / 12.0f;
        const auto rr = radius * (1.0f + 0.24f * t);
        g.setColour (juce::Colours::black.withAlpha (0.09f * (1.0f - t) + 0.015f));
        g.fillEllipse (c.x - rr, c.y - rr + radius * 0.09f * t + 4, 2 * rr, 2 * rr);
    }

    // Skirt: a dark satin collar with a lit upper edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3B3D43u), c.x, c.y - radius, juce::Colour (0xFF101114u), c.x, c.y + radius, false));
    g.fillEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius);

    // Cap: inset, machined face with concentric grain and a soft sheen from the top left.
    const auto cap = radius * 0.84f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF34363Bu), c.x, c.y - cap, juce::Colour (0xFF1E1F23u), c.x, c.y + cap, false));
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);

    juce::Random random (0x51ab);
    for (float rr = 4.0f; rr < cap; rr += 1.5f)
    {
        const auto v = random.nextFloat();
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (0.012f + 0.02f * std::abs (v - 0.5f)));
        g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.75f);
    }

    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.10f), c.x - cap * 0.35f, c.y - cap * 0.55f,
                                juce::Colours::transparentWhite, c.x - cap * 0.35f + cap * 1.2f, c.y - cap * 0.55f, true);
    g.setGradientFill (sheen);
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);

    // The step between skirt and cap: shadow below, light above.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (c.x - cap - 1, c.y - cap - 0.5f, 2 * cap + 2, 2 * cap + 2, 2.0f);
    juce::Path lit;
    lit.addCentredArc (c.x, c.y, cap + 0.5f, cap + 0.5f, 0.0f, -1.2f, 1.2f, true);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.strokePath (lit, juce::PathStrokeType (1.2f));

    // Outer rim.
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius, 1.5f);
}
} // namespace

void drawKnobBody (ArtFolder& art)
{
    // Read by the look-and-feel as one file; 1024 pixels serves the largest knob at 3.6x closely.
    art.writePng ("knob_body.png", render ({ kSide, kSide }, 1024.0f / kSide, paintBody));
}

juce::Image drawWordmark (const juce::Typeface::Ptr& face)
{
    // 394 x 96 pixels: the maker's mark, "Morvane Audio", with the accent as a short bar under the
    // first letter. The product word stands beside it in the header, so the mark never repeats it.
    return render ({ 394, 96 }, 1.0f, [&face] (juce::Graphics& g, juce::Rectangle<float> r)
                   {
                       const auto font = (face != nullptr ? juce::Font (face) : juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::plain))
                                             .withHeight (92.0f).withExtraKerningFactor (0.04f);
                       juce::GlyphArrangement glyphs;
                       glyphs.addLineOfText (font, "Morvane Audio", 0, 0);
                       juce::Path text;
                       glyphs.createPath (text);
                       // The words and the bar under them, centred together.
                       const juce::Rectangle<float> area (6, 8, r.getWidth() - 12, 68);
                       text.applyTransform (text.getTransformToScaleToFit (area, true, juce::Justification::centredLeft));
                       text.applyTransform (juce::AffineTransform::translation (0, -7));
                       g.setColour (juce::Colour (0xFFF2F5F8u));
                       g.fillPath (text);
                       // The regular face is thin at this size; a fine outline gives the mark its weight.
                       g.strokePath (text, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered));

                       const auto placed = text.getBounds();
                       g.setColour (juce::Colour (0xFFE8402Cu));
                       g.fillRoundedRectangle ({ placed.getX(), placed.getBottom() + 8, 44, 6 }, 1.5f);
                   });
}
} // namespace tesk::artgen
