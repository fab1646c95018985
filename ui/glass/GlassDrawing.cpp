/*
 * Measures and draws what views over a round lens have in common. A view derives a LensGeometry
 * from its own size, and design lengths are multiplied by its s, so the drawing grows with the
 * component. The drawing functions leave their colour, and some their font, set in the graphics
 * context, so callers set their own before drawing more.
 */
#include "ui/glass/GlassDrawing.h"

#include <cmath>

#include "ui/art/Draw.h"
#include "ui/type/Faces.h"

namespace tesk::ui::glass
{
namespace
{
constexpr double kLowHz = 30.0, kHighHz = 18000.0;
const juce::Colour kScaleText { 0xFF5A616Cu };
} // namespace

float logFrequencyX (double frequency, float centreX, float halfWidth)
{
    // The clamp pins outlying frequencies to the ends and keeps zero and negative ones out of the
    // logarithm. 1000 Hz gives 3.507 / 6.397 = 0.548, just right of the centre.
    const auto t = std::log (std::clamp (frequency, kLowHz, kHighHz) / kLowHz) / std::log (kHighHz / kLowHz);
    return centreX - halfWidth + static_cast<float> (t) * 2.0f * halfWidth;
}

LensGeometry LensGeometry::of (const juce::Component& view)
{
    LensGeometry l;
    const auto w = static_cast<float> (view.getWidth());
    // Scale and radius follow the width alone, so a view that is not square still gets a true
    // circle: 264 wide gives s = 0.5 and r = 120.
    l.s = w / 528.0f;
    l.cx = w * 0.5f;
    l.cy = static_cast<float> (view.getHeight()) * 0.5f;
    l.r = 240.0f * l.s;
    return l;
}

void LensGeometry::clip (juce::Graphics& g) const
{
    juce::Path circlePath;
    circlePath.addEllipse (circle());
    g.reduceClipRegion (circlePath);
}

float LensGeometry::halfChord (float y) const
{
    return std::sqrt (std::max (r * r - (y - cy) * (y - cy), 0.0f));
}

int nearest (float x)
{
    return art::roundEven (x);
}

void fillGridLine (juce::Graphics& g, const LensGeometry& lens, float y, float inset, juce::Colour colour)
{
    const auto half = lens.halfChord (y) - inset;
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (lens.cx - half, y, 2.0f * half, lens.line()));
}

void drawFrequencyScale (juce::Graphics& g, const LensGeometry& lens, int y0, float labelTop)
{
    const auto s = lens.s;
    g.setFont (type::regular (10.0f * s));

    static const std::pair<double, const char*> marks[] { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [hz, text] : marks)
    {
        // The label box is placed from the rounded x, so the text stays centred on its tick.
        const auto x = nearest (logFrequencyX (hz, lens.cx, lens.r));
        g.setColour (kScaleText);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (x), static_cast<float> (y0) - 3.0f * s, lens.line(), 7.0f * s));
        const juce::Rectangle<int> box (nearest (static_cast<float> (x) - 20.0f * s), nearest (labelTop),
                                        nearest (40.0f * s), nearest (12.0f * s));
        g.drawText (text, box, juce::Justification::centred, false);
    }
}

void drawLevelLabel (juce::Graphics& g, const LensGeometry& lens, const juce::String& text, float y, float width)
{
    const auto s = lens.s;
    const auto half = lens.halfChord (y);
    g.setFont (type::regular (10.0f * s));
    g.setColour (kScaleText);
    const juce::Rectangle<int> box (nearest (lens.cx - half + 20.0f * s), nearest (y - 13.0f * s), nearest (width * s),
                                    nearest (12.0f * s));
    g.drawText (text, box, juce::Justification::centredLeft, false);
}

void strokeCurve (juce::Graphics& g, const juce::Path& path, float s, bool on)
{
    using Stroke = juce::PathStrokeType;
    if (on)
    {
        // The wide translucent stroke goes down first; drawn second, it would tint the bright
        // core.
        g.setColour (juce::Colour (0x38E8402Cu));
        g.strokePath (path, Stroke (5.0f * s, Stroke::curved, Stroke::rounded));
        g.setColour (juce::Colour (0xF0FFEDE9u));
        g.strokePath (path, Stroke (1.6f * s, Stroke::curved, Stroke::rounded));
        return;
    }

    g.setColour (juce::Colour (0xCC828A96u));
    g.strokePath (path, Stroke (1.2f * s, Stroke::curved, Stroke::rounded));
}

void drawHandle (juce::Graphics& g, juce::Point<float> centre, float s, bool held, bool hovered, bool on)
{
    const auto radius = 5.0f * s;
    const juce::Rectangle<float> dot (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (held ? juce::Colour (0xFFE8402Cu) : hovered ? juce::Colour (0x8CE8402Cu) : juce::Colour (0xFF07080Au));
    g.fillEllipse (dot);

    const auto rim = on ? juce::Colour (0xFFFFEDE9u) : juce::Colour (0xFF828A96u);
    g.setColour (rim.withAlpha (static_cast<juce::uint8> (held || hovered ? 0xFF : 0xE0)));
    g.drawEllipse (dot, 1.4f * s);
}

void drawReadout (juce::Graphics& g, const LensGeometry& lens, const juce::String& text, juce::Point<float> handle,
                  float highY)
{
    const auto s = lens.s;
    const auto font = type::regular (11.0f * s);
    const auto width = font.getStringWidthFloat (text) + 4.0f * s;
    const auto height = 14.0f * s;

    auto x = handle.x - width * 0.5f;
    // Holds the text within 0.8 of the radius either side of the centre. With cx = 264 and r = 240
    // that is 72 to 456, so a text 100 wide may start between 72 and 356.
    if (x < lens.cx - 0.8f * lens.r)
        x = lens.cx - 0.8f * lens.r;
    else if (x > lens.cx + 0.8f * lens.r - width)
        x = lens.cx + 0.8f * lens.r - width;
    // The box is 14 high, so starting 26 above the handle leaves the same gap of 12 as starting 12
    // below it.
    const auto y = handle.y < highY ? handle.y + 12.0f * s : handle.y - 26.0f * s;

    g.setFont (font);
    g.setColour (juce::Colour (0xFFF2F5F8u));
    g.drawText (text, juce::Rectangle<float> (x, y, width, height).getSmallestIntegerContainer(),
                juce::Justification::centredLeft, false);
}
} // namespace tesk::ui::glass
