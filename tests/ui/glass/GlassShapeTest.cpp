/*
 * Sets real processor parameters and checks, point by point, the outlines GlassShape builds from
 * them; nothing is painted. Rig writes the parameters, elementsOf turns the resulting path into a
 * list of points, and lfoValues goes one step further and turns heights into values from -1 to 1.
 * The LFO test keeps one Rig for all its outlines, so lfoValues sets shape, phase and smoothing
 * anew on each call.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "ui/glass/GlassShape.h"

namespace
{
using tesk::ui::glass::GlassShape;

// The envelope test counts its expected x from 0, not from the box's left edge, so the box has to
// start at x = 0.
const juce::Rectangle<float> kBox (0.0f, 0.0f, 450.0f, 100.0f);

// One step of a path; control is filled for curves only and stays (0, 0) for moves and lines.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    juce::Point<float> control, end;
};

// Cubic and closing elements are not recorded, so the sizes checked below count moves, lines and
// quadratics only.
std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> out;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        using It = juce::Path::Iterator;
        // A quadratic keeps its control point in x1, y1 and its end in x2, y2, whereas a move or
        // line has its end in x1, y1.
        if (it.elementType == It::quadraticTo)
            out.push_back ({ it.elementType, { it.x1, it.y1 }, { it.x2, it.y2 } });
        else if (it.elementType == It::startNewSubPath || it.elementType == It::lineTo)
            out.push_back ({ it.elementType, {}, { it.x1, it.y1 } });
    }
    return out;
}

// The processor is declared before the shape because the shape is constructed from it and must be
// destroyed first.
struct Rig
{
    void set (juce::String id, float plain)
    {
        // The id has to name an existing parameter: the pointer is used without a check.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    TeskAudioProcessor processor;
    GlassShape shape { processor };
};

TEST (GlassShape, IndexOutsideOneToFourShowsTheNearest)
{
    Rig rig;
    EXPECT_EQ (rig.shape.getKind(), GlassShape::Envelope);
    EXPECT_EQ (rig.shape.getIndex(), 1);
    rig.shape.setShape (GlassShape::Lfo, 7);
    EXPECT_EQ (rig.shape.getIndex(), 4);
    rig.shape.setShape (GlassShape::Envelope, 0);
    EXPECT_EQ (rig.shape.getIndex(), 1);
}

TEST (GlassShape, EnvelopeSegmentsTakeTheirLogWidthsAndCurves)
{
    struct Case
    {
        float delay, attack, hold, decay, sustain, release, attackCurve;
        float widths[6]; // in units: delay, attack, hold, decay, sustain, release
    };
    const Case cases[] {
        // All times at their floor: the minimum widths keep each segment visible.
        { 0, 0, 0, 0.001f, 0, 0.001f, 0, { 0, 0.05f, 0, 0.05f, 0.3f, 0.05f } },
        // One unit each: 2 s of delay and hold, 1 s of attack, 8 s of decay and release.
        { 2, 1, 2, 8, 0.5f, 8, 1, { 1, 1, 1, 1, 0.3f, 1 } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.shape.setShape (GlassShape::Envelope, 3);
        rig.set ("env3Delay", c.delay);
        rig.set ("env3Attack", c.attack);
        rig.set ("env3Hold", c.hold);
        rig.set ("env3Decay", c.decay);
        rig.set ("env3Sustain", c.sustain);
        rig.set ("env3Release", c.release);
        rig.set ("env3AttCurve", c.attackCurve);

        auto total = 0.0f;
        for (const auto w : c.widths)
            total += w;
        // The six widths share the whole box. In the first case they add up to 0.45, so a unit is
        // 1000 px and the segments end at x = 0, 50, 50, 100, 400 and 450.
        const auto u = kBox.getWidth() / total;

        const auto e = elementsOf (rig.shape.envelopePath (kBox));
        // The starting point plus one element per segment; it is an ASSERT because the indexing
        // below would run past a shorter list.
        ASSERT_EQ (e.size(), 7u);
        const auto sustainY = kBox.getBottom() - kBox.getHeight() * c.sustain;
        // The height at which each segment ends, in the order of widths.
        const float ys[] { kBox.getBottom(), kBox.getY(), kBox.getY(), sustainY, sustainY, kBox.getBottom() };
        auto x = 0.0f;
        EXPECT_EQ (e[0].end, juce::Point<float> (0.0f, kBox.getBottom()));
        for (size_t i = 0; i < 6; ++i)
        {
            x += c.widths[i] * u;
            EXPECT_NEAR (e[i + 1].end.x, x, 0.05f) << "segment " << i;
            EXPECT_NEAR (e[i + 1].end.y, ys[i], 0.05f) << "segment " << i;
        }
        EXPECT_EQ (e[2].type, juce::Path::Iterator::quadraticTo);

        // The attack's control point: straight at curve 0, bent toward the top early at +1.
        const auto xs = e[1].end.x, xe = e[2].end.x;
        // At curve 1 the control point lies 0.15 of the way across the attack and 0.85 of the way
        // up, so at y = 15 here; at curve 0 both are 0.5.
        EXPECT_NEAR (e[2].control.x, xs + (xe - xs) * (0.5f - 0.35f * c.attackCurve), 0.05f);
        EXPECT_NEAR (e[2].control.y, kBox.getBottom() - kBox.getHeight() * (0.5f + 0.35f * c.attackCurve), 0.05f);
    }
}

// The LFO outline's drawn values, +1 at the top of the box and -1 at its bottom.
std::vector<float> lfoValues (Rig& rig, int shape, float phase, float smooth)
{
    // The index must match the "lfo2" ids set below.
    rig.shape.setShape (GlassShape::Lfo, 2);
    rig.set ("lfo2Shape", static_cast<float> (shape));
    rig.set ("lfo2Phase", phase);
    rig.set ("lfo2Smooth", smooth);
    std::vector<float> v;
    // Undoes the drawing scale: y = 0 gives 1, y = 50 gives 0 and y = 100 gives -1.
    for (const auto& e : elementsOf (rig.shape.lfoPath (kBox)))
        v.push_back (1.0f - 2.0f * (e.end.y - kBox.getY()) / kBox.getHeight());
    return v;
}

TEST (GlassShape, LfoOutlineShowsTwoCyclesOfTheShapeWithPhaseAndSmoothing)
{
    Rig rig;
    const auto sine = lfoValues (rig, 0, 0.0f, 0.0f);
    ASSERT_EQ (sine.size(), 240u);
    EXPECT_NEAR (sine[0], 0.0f, 1e-4f);
    EXPECT_NEAR (*std::max_element (sine.begin(), sine.end()), 1.0f, 1e-3f);

    EXPECT_NEAR (lfoValues (rig, 0, 0.25f, 0.0f)[0], 1.0f, 1e-4f) << "a quarter cycle on starts at the peak";
    EXPECT_EQ (lfoValues (rig, 5, 0.0f, 0.0f), sine) << "Custom is drawn as a sine";

    // Two cycles in 240 points make about 120 a cycle, so a triangle starting at the bottom peaks
    // near point 60.
    const auto triangle = lfoValues (rig, 1, 0.0f, 0.0f);
    EXPECT_NEAR (triangle[0], -1.0f, 1e-4f);
    EXPECT_NEAR (triangle[60], 1.0f, 0.02f);
    const auto saw = lfoValues (rig, 2, 0.0f, 0.0f);
    EXPECT_NEAR (saw[0], 1.0f, 1e-4f);
    EXPECT_LT (saw[118], -0.95f);

    // Square: exact edges without smoothing, sloped ones at full smoothing.
    const auto square = lfoValues (rig, 3, 0.0f, 0.0f);
    for (const auto v : square)
        EXPECT_NEAR (std::abs (v), 1.0f, 1e-4f);
    // The search compares exactly, so it relies on the low half being drawn right at the box's
    // bottom, where 1 - 2 * 100 / 100 is -1.
    const auto edge = static_cast<size_t> (std::find (square.begin(), square.end(), -1.0f) - square.begin());
    const auto smoothed = lfoValues (rig, 3, 0.0f, 1.0f);
    // Full smoothing covers 0.08 of the drop from 1 to -1 at the first point after the edge, which
    // leaves 0.84.
    EXPECT_NEAR (smoothed[edge], 1.0f - 0.08f * 2.0f, 1e-3f);
    EXPECT_GT (smoothed[edge + 5], -0.9f);

    // Sample and hold: a level held for each quarter cycle, within -1 to 1.
    const auto held = lfoValues (rig, 4, 0.0f, 0.0f);
    for (const auto v : held)
    {
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
    }
    // A quarter cycle is about 30 points: 1 and 20 fall in the first, 40 in the second.
    EXPECT_EQ (held[1], held[20]);
    EXPECT_NE (held[20], held[40]);
}
} // namespace
