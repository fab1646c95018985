/*
 * Draws an envelope or an LFO as a curve in the lens, for display only. setShape picks the source
 * and attaches to its parameters, whose callbacks merely ask for a repaint. Each paint then reads
 * the current values afresh and builds the path from them, so no curve is stored between paints.
 */
#include "ui/glass/GlassShape.h"

#include <cmath>
#include <cstdint>

#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/glass/GlassDrawing.h"

namespace tesk::ui::glass
{
namespace
{
constexpr const char* kEnvelopeSuffixes[] { "Delay", "Attack", "Hold", "Decay", "Sustain", "Release",
                                            "AttCurve", "DecCurve", "RelCurve" };
constexpr const char* kLfoSuffixes[] { "Shape", "Phase", "Smooth" };
constexpr float kMinTime = 0.001f, kMinWidth = 0.05f, kSustainWidth = 0.3f;
constexpr int kLfoPoints = 240;

// A segment bent by its curve value: 0 is straight, positive reaches the end level early.
void curveTo (juce::Path& path, juce::Point<float> from, juce::Point<float> to, float curve)
{
    // The control point slides along the other diagonal: a curve of 0 puts it at the midpoint, 1
    // at 15 % of the way across and 85 % of the way to the end level, and -1 at the reverse.
    const auto cx = from.x + (to.x - from.x) * (0.5f - 0.35f * curve);
    const auto cy = from.y + (to.y - from.y) * (0.5f + 0.35f * curve);
    path.quadraticTo (cx, cy, to.x, to.y);
}
} // namespace

GlassShape::GlassShape (TeskAudioProcessor& processorToUse) : processor (processorToUse)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setShape (Envelope, 1);
}

GlassShape::~GlassShape() = default;

void GlassShape::setShape (Kind newKind, int newIndex)
{
    kind = newKind;
    index = std::clamp (newIndex, 1, 4);

    // Dropping the old attachments first stops the previous source from triggering repaints. kind
    // and index must already be set, as the parameter names below are built from them.
    attachments.clear();
    const auto lfo = kind != Envelope;
    const auto attach = [this, lfo] (const char* suffix)
    {
        const auto id = lfo ? lfoParamId (index, suffix) : envParamId (index, suffix);
        if (auto* p = processor.parameters.getParameter (id))
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*p, [this] (float) { repaint(); }, nullptr));
    };
    if (lfo)
        for (const auto* suffix : kLfoSuffixes)
            attach (suffix);
    else
        for (const auto* suffix : kEnvelopeSuffixes)
            attach (suffix);

    repaint();
}

float GlassShape::value (const char* suffix) const
{
    const auto id = kind != Envelope ? lfoParamId (index, suffix) : envParamId (index, suffix);
    const auto* v = processor.parameters.getRawParameterValue (id);
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

// Gives each stage a width on a log scale, then stretches the sum to fill the box, so lengthening
// one stage narrows the others. With delay and hold at 0, attack at 1 s, and decay and release at
// 8 s, the widths add up to 3.3; in a box 330 px wide, attack takes 100 px and sustain 30 px.
juce::Path GlassShape::envelopePath (juce::Rectangle<float> box) const
{
    const auto d = value ("Delay");
    const auto a = std::max (value ("Attack"), kMinTime);
    const auto h = value ("Hold");
    const auto k = std::max (value ("Decay"), kMinTime);
    const auto sustain = value ("Sustain");
    const auto r = std::max (value ("Release"), kMinTime);

    // One unit: 2 s of delay or hold, 1 s of attack, 8 s of decay or release.
    const float widths[] { std::log10 (d * 4.5f + 1.0f),
                           std::max (std::log10 (a * 9.0f + 1.0f), kMinWidth),
                           std::log10 (h * 4.5f + 1.0f),
                           std::max (std::log10 (k * 1.125f + 1.0f), kMinWidth),
                           kSustainWidth,
                           std::max (std::log10 (r * 1.125f + 1.0f), kMinWidth) };
    auto total = 0.0f;
    for (const auto w : widths)
        total += w;
    // The total can't be zero: the three minimum widths and the sustain alone come to 0.45.
    const auto u = box.getWidth() / total;

    const auto top = box.getY(), bottom = box.getBottom();
    const auto ys = bottom - (bottom - top) * sustain;

    juce::Path path;
    auto x = box.getX();
    // Moves x on as a side effect and returns the new position, so the stages must be drawn in
    // order, one call for each.
    const auto end = [&x, u] (float width) { return x += width * u; };
    const auto bend = [&] (float fromY, float width, float toY, const char* curve)
    {
        // Has to be taken before end moves x, or the bend would start at its own end.
        const juce::Point<float> from (x, fromY);
        curveTo (path, from, { end (width), toY }, value (curve));
    };

    path.startNewSubPath (x, bottom);
    path.lineTo (end (widths[0]), bottom);
    bend (bottom, widths[1], top, "AttCurve");
    path.lineTo (end (widths[2]), top);
    bend (top, widths[3], ys, "DecCurve");
    path.lineTo (end (widths[4]), ys);
    bend (ys, widths[5], bottom, "RelCurve");
    return path;
}

juce::Path GlassShape::lfoPath (juce::Rectangle<float> box) const
{
    const auto shape = juce::roundToInt (value ("Shape"));
    const auto phase = value ("Phase");
    // The share of the gap closed at each point: 1 without smoothing, so the curve follows the
    // shape exactly, and 0.08 at full smoothing.
    const auto follow = 1.0f - 0.92f * std::clamp (value ("Smooth"), 0.0f, 1.0f);

    juce::Path path;
    auto drawn = 0.0f;
    for (int i = 0; i < kLfoPoints; ++i)
    {
        const auto t = static_cast<float> (i) / (kLfoPoints - 1);
        // Shows two cycles, starting at the phase; v is the position within the current cycle.
        const auto q = 2.0f * t + phase;
        const auto v = std::fmod (q, 1.0f);

        float w;
        switch (shape)
        {
            case 1: w = 1.0f - 4.0f * std::abs (v - 0.5f); break;
            case 2: w = 1.0f - 2.0f * v; break;
            case 3: w = v < 0.5f ? 1.0f : -1.0f; break;
            case 4:
            {
                // A steady pseudo-random level per quarter cycle.
                const auto n = static_cast<std::uint32_t> (static_cast<std::int32_t> (q * 4.0f));
                // Hashes the quarter's number to a level from -1 to 0.998: quarter 0 gives -1 and
                // quarter 1 gives 0.522. Counting from q rather than v lets the second cycle
                // differ from the first, and the same phase gives the same picture at every
                // repaint.
                w = static_cast<float> ((n * 0x9E3779B1u) % 1000u) / 500.0f - 1.0f;
                break;
            }
            default: w = std::sin (2.0f * juce::MathConstants<float>::pi * v); break;
        }

        // The first point starts on the shape itself, so there is no ramp up from zero. The lag is
        // per point, so changing kLfoPoints would also change how smooth the curve looks.
        drawn = i == 0 ? w : drawn + follow * (w - drawn);
        // Levels of +1 and -1 land on the top and bottom edges of the box.
        const juce::Point<float> p (box.getX() + t * box.getWidth(), box.getY() + box.getHeight() * 0.5f - box.getHeight() * drawn * 0.5f);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

void GlassShape::paint (juce::Graphics& g)
{
    const auto lens = LensGeometry::of (*this);
    const auto s = lens.s;

    juce::Graphics::ScopedSaveState saved (g);
    lens.clip (g);

    // The corners lie about 0.9 r from the centre, so the whole box fits within the lens circle.
    const juce::Rectangle<float> box (lens.cx - 0.8f * lens.r, lens.cy - 0.42f * lens.r, 1.6f * lens.r, 0.84f * lens.r);
    g.setColour (juce::Colour (0x735A616Cu));
    g.fillRect (juce::Rectangle<float> (box.getX(), static_cast<float> (nearest (box.getBottom())), box.getWidth(), lens.line()));

    strokeCurve (g, kind != Envelope ? lfoPath (box) : envelopePath (box), s, true);
}
} // namespace tesk::ui::glass
