#include "Families.h"
#include "KnobGeometry.h"

#include <cmath>

// The knob bodies as frame series: a dark satin skirt with fine knurling that turns with the knob,
// a machined cap whose grain and sheen stay put under the light from above, and a pointer slot
// holding a glass lens. Each body frame comes with two light masks of its lens: the idle one (a
// faint glint that keeps the pointer readable) and the lit one (the lens glowing from inside).
namespace tesk::artgen
{
namespace
{
using knobs::Family;

constexpr float kCap = 0.82f;          // cap radius over body radius
constexpr float kSlotFrom = 0.18f, kSlotTo = 0.70f;

float radians (float degrees)
{
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

juce::Point<float> polar (juce::Point<float> c, float radius, float degrees)
{
    return { c.x + radius * std::sin (radians (degrees)), c.y - radius * std::cos (radians (degrees)) };
}

juce::Path pointerLine (juce::Point<float> c, float r, float degrees, float inset)
{
    juce::Path p;
    p.startNewSubPath (polar (c, r * kSlotFrom + inset, degrees));
    p.lineTo (polar (c, r * kSlotTo - inset, degrees));
    return p;
}

void strokeRound (juce::Graphics& g, const juce::Path& p, float width)
{
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

float slotWidth (const Family& f)
{
    return juce::jmax (0.085f * f.body / 2, 2.2f);
}

void paintBase (juce::Graphics& g, const Family& f)
{
    const juce::Point<float> c (f.frame / 2, f.frame / 2);
    const auto r = f.body / 2;

    // Shadow on the face, falling a little below, as the light comes from above.
    for (int i = 12; i >= 1; --i)
    {
        const auto t = static_cast<float> (i) / 12.0f;
        const auto rr = r * (1.0f + 0.17f * t);
        g.setColour (juce::Colours::black.withAlpha (0.10f * (1.0f - t) + 0.018f));
        g.fillEllipse (c.x - rr, c.y - rr + r * (0.03f + 0.08f * t), 2 * rr, 2 * rr);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3B3D43u), c.x, c.y - r, juce::Colour (0xFF101114u), c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
}

void paintKnurl (juce::Graphics& g, const Family& f, float angle)
{
    const juce::Point<float> c (f.frame / 2, f.frame / 2);
    const auto r = f.body / 2;
    const auto count = juce::jmax (24, juce::roundToInt (juce::MathConstants<float>::twoPi * r / 3.2f));
    const auto step = 360.0f / static_cast<float> (count);

    for (int k = 0; k < count; ++k)
    {
        const auto phi = angle + step * static_cast<float> (k);
        // Ridges facing the lamp catch it; those turned away sink into the skirt's shade.
        const auto light = 0.5f + 0.5f * std::cos (radians (phi));
        juce::Path ridge;
        ridge.startNewSubPath (polar (c, r * 0.865f, phi));
        ridge.lineTo (polar (c, r * 0.982f, phi));
        g.setColour (juce::Colours::white.withAlpha (0.025f + 0.11f * light * light));
        g.strokePath (ridge, juce::PathStrokeType (0.6f));

        juce::Path valley;
        valley.startNewSubPath (polar (c, r * 0.865f, phi + step / 2));
        valley.lineTo (polar (c, r * 0.982f, phi + step / 2));
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.strokePath (valley, juce::PathStrokeType (0.7f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, juce::jmax (0.8f, r * 0.025f));
}

void paintCap (juce::Graphics& g, const Family& f)
{
    const juce::Point<float> c (f.frame / 2, f.frame / 2);
    const auto cap = f.body / 2 * kCap;

    // The cap's own short shadow on the skirt.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (c.x - cap - 0.6f, c.y - cap + 0.2f, 2 * cap + 1.2f, 2 * cap + 1.6f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF393B41u), c.x, c.y - cap, juce::Colour (0xFF1C1D21u), c.x, c.y + cap, false));
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);

    // Concentric machining grain: rotationally even, so it may stay still while the knob turns.
    juce::Random random (0x51ab);
    for (float rr = 2.0f; rr < cap - 0.5f; rr += 1.25f)
    {
        const auto v = random.nextFloat();
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (0.010f + 0.022f * std::abs (v - 0.5f)));
        g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 0.6f);
    }

    // Sheen from the lamp at the top left, and the bright arc of the cap's chamfer.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.11f), c.x - cap * 0.3f, c.y - cap * 0.6f,
                                juce::Colours::transparentWhite, c.x - cap * 0.3f + cap * 1.3f, c.y - cap * 0.6f, true);
    g.setGradientFill (sheen);
    g.fillEllipse (c.x - cap, c.y - cap, 2 * cap, 2 * cap);

    juce::Path chamfer;
    chamfer.addCentredArc (c.x, c.y, cap - 0.4f, cap - 0.4f, 0.0f, -1.25f, 1.25f, true);
    g.setColour (juce::Colours::white.withAlpha (0.17f));
    g.strokePath (chamfer, juce::PathStrokeType (0.9f));

    juce::Path lower;
    lower.addCentredArc (c.x, c.y, cap - 0.4f, cap - 0.4f, 0.0f, juce::MathConstants<float>::pi - 1.1f,
                         juce::MathConstants<float>::pi + 1.1f, true);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.strokePath (lower, juce::PathStrokeType (0.9f));
}

void paintPointer (juce::Graphics& g, const Family& f, float angle)
{
    const juce::Point<float> c (f.frame / 2, f.frame / 2);
    const auto r = f.body / 2;
    const auto w = slotWidth (f);
    const auto slot = pointerLine (c, r, angle, 0.0f);

    // The slot's far lip catches the lamp just below the cut.
    auto lip = slot;
    lip.applyTransform (juce::AffineTransform::translation (0.0f, 0.5f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    strokeRound (g, lip, w + 0.9f);
    g.setColour (juce::Colour (0xF208090Bu));
    strokeRound (g, slot, w);

    // The lens glass in the slot, dull while no light reaches it.
    g.setColour (juce::Colour (0xFF3E4249u));
    strokeRound (g, pointerLine (c, r, angle, w * 0.3f), w * 0.42f);
}

void paintLens (juce::Graphics& g, const Family& f, float angle, bool lit)
{
    const juce::Point<float> c (f.frame / 2, f.frame / 2);
    const auto r = f.body / 2;
    const auto w = slotWidth (f);
    g.fillAll (juce::Colours::black);

    const auto core = pointerLine (c, r, angle, w * 0.3f);

    if (! lit)
    {
        // A glint brightest towards the tip, where the glass faces the lamp at a shallower angle.
        const auto a = polar (c, r * kSlotFrom, angle), b = polar (c, r * kSlotTo, angle);
        g.setGradientFill (juce::ColourGradient (juce::Colour::greyLevel (0.30f), a.x, a.y, juce::Colour::greyLevel (0.62f), b.x, b.y, false));
        strokeRound (g, core, w * 0.42f);
        return;
    }

    // Light from inside the lens: a bright core and a halo that spills onto the cap. Each ring of
    // the halo overwrites the wider, dimmer one before it.
    constexpr int steps = 10;
    for (int j = steps; j >= 1; --j)
    {
        const auto t = static_cast<float> (j) / steps;
        g.setColour (juce::Colour::greyLevel (0.55f * (1.0f - t) * (1.0f - t)));
        strokeRound (g, core, w * (0.45f + 2.4f * t));
    }

    g.setColour (juce::Colours::white);
    strokeRound (g, core, w * 0.5f);
}

juce::String frameFile (const juce::String& base, int i)
{
    return base + "_" + juce::String (i).paddedLeft ('0', 3);
}

void drawFamily (ArtFolder& art, const Family& f)
{
    const juce::String name (f.name);
    const juce::Point<float> size (f.frame, f.frame);

    auto& contract = art.contract (name);
    contract.setProperty ("kind", "knobFrames");
    contract.setProperty ("frames", f.frames);
    contract.setProperty ("frame1xPx", f.frame);
    contract.setProperty ("knobPx", f.body);
    contract.setProperty ("baseCentreFrac", juce::Array<juce::var> { 0.5, 0.5 });
    contract.setProperty ("rotaryRangeDeg", juce::Array<juce::var> { knobs::kStart, knobs::kStart + knobs::kTravel });

    for (const auto* layer : { "_lens", "_lensidle" })
    {
        auto& lens = art.contract (name + layer);
        lens.setProperty ("frames", f.frames);
        lens.setProperty ("frame1xPx", f.frame);
    }

    for (const auto& resolution : { kX2, kX36 })
    {
        const auto base = render (size, resolution.scale, [&f] (juce::Graphics& g, juce::Rectangle<float>) { paintBase (g, f); });
        const auto cap = render (size, resolution.scale, [&f] (juce::Graphics& g, juce::Rectangle<float>) { paintCap (g, f); });
        const auto k = static_cast<float> (base.getWidth()) / f.frame;

        for (int i = 0; i < f.frames; ++i)
        {
            const auto angle = knobs::frameAngle (i, f.frames);
            auto body = base.createCopy();
            {
                juce::Graphics g (body);
                g.addTransform (juce::AffineTransform::scale (k));
                paintKnurl (g, f, angle);
            }
            {
                juce::Graphics g (body);
                g.drawImageAt (cap, 0, 0);
                g.addTransform (juce::AffineTransform::scale (k));
                paintPointer (g, f, angle);
            }

            art.writePng (frameFile (name, i) + resolution.suffix + ".png", body);
            art.writePng (frameFile (name + "_lensidle", i) + resolution.suffix + ".png",
                          render (size, resolution.scale, [&f, angle] (juce::Graphics& g, juce::Rectangle<float>) { paintLens (g, f, angle, false); }));
            art.writePng (frameFile (name + "_lens", i) + resolution.suffix + ".png",
                          render (size, resolution.scale, [&f, angle] (juce::Graphics& g, juce::Rectangle<float>) { paintLens (g, f, angle, true); }));
        }
    }

    // Each body frame's own size, so that placing one never has to decode it first.
    for (int i = 0; i < f.frames; ++i)
        art.sizeContract (frameFile (name, i), size);
}
} // namespace

void drawKnobFrames (ArtFolder& art)
{
    for (const auto& family : knobs::kFamilies)
        drawFamily (art, family);
}
} // namespace tesk::artgen
