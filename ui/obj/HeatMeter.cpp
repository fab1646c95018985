/*
 * Shows the drive's input and output levels as two lit bars with peak markers. setLevels stores
 * targets, tick eases toward them and asks for a repaint when something moved by a device pixel,
 * and paint draws the result. The housing picture and its slit light plane are cached and rebuilt
 * in paint when size or device scale changes; if the housing can't be drawn, flat bars take its
 * place. dbToPosition is the shared ruler for bars, peaks and scale marks. It answers in device
 * pixels from the left of the grown bars, so code drawing in component coordinates divides by the
 * device scale.
 */
#include "ui/obj/HeatMeter.h"

#include <cmath>

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/Palette.h"
#include "ui/type/Faces.h"

namespace tesk::ui::obj
{
namespace
{
namespace palette = tesk::ui::frame::palette;

// Easing time constants and the peak hold, in milliseconds; 0.012 dB per ms lets a peak fall 12 dB
// a second.
constexpr float kRiseMs = 10.0f, kFallMs = 300.0f, kHoldMs = 1500.0f, kPeakFallDbPerMs = 0.012f;
constexpr float kLitInset = 11.0f; // design px of the grown bars before the lit span starts
const juce::Colour kEmptyBox { 0xFF07080Au };
const juce::Colour kTick { 0xFF08090Bu };
const juce::Colour kTrack { 0xFF17191Du };
} // namespace

// specToUse has been moved from by the time area is set, so area is worked out from spec, which
// must be declared before it.
HeatMeter::HeatMeter (Spec specToUse) : spec (std::move (specToUse)), area (areaFor (spec))
{
    setTooltip ("Heat\nTop: the level going into the drive. Bottom: the level coming out of it.");
    setInterceptsMouseClicks (true, false);
}

juce::Rectangle<int> HeatMeter::areaFor (const Spec& s)
{
    auto a = s.barsRect.expanded (5);
    for (const auto& r : { s.inLabelRect, s.outLabelRect, s.scaleRect })
        if (! r.isEmpty())
            a = a.getUnion (r);
    return a;
}

juce::Rectangle<int> HeatMeter::localRect (juce::Rectangle<int> design) const
{
    return frame::scaleRect (design, area, scale);
}

juce::Rectangle<int> HeatMeter::grownBars() const
{
    return localRect (spec.barsRect.expanded (5));
}

void HeatMeter::setLevels (Mode newMode, float inDb, float outDb)
{
    if (newMode != mode)
    {
        mode = newMode;
        dirty = true;
    }

    target[0] = inDb;
    target[1] = outDb;

    // In live mode tick does the moving. In the other modes level and peak jump to the target
    // here, and dirty is set only on a real change so repeated calls cost no repaint.
    if (mode == Mode::live)
        return;

    for (int b = 0; b < 2; ++b)
        if (! juce::approximatelyEqual (level[b], target[b]))
        {
            level[b] = peak[b] = target[b];
            hold[b] = 0.0f;
            dirty = true;
        }
}

float HeatMeter::dbToPosition (float db) const
{
    const auto k = scale * deviceScale;
    // The 10 is the growth of 5 on both sides. With bars 200 wide, scale 1 and device scale 2, the
    // span is 420 - 44 = 376 from 22, so the middle of the range lands at 210.
    const auto span = static_cast<float> (spec.barsRect.getWidth() + 10) * k - 2.0f * kLitInset * k;
    const auto range = spec.maxDb - spec.minDb;
    const auto r = range != 0.0f ? juce::jlimit (0.0f, 1.0f, (db - spec.minDb) / range) : 0.0f;
    return kLitInset * k + r * span;
}

bool HeatMeter::tick (float elapsedMs)
{
    bool moving = false;

    if (mode == Mode::live)
        for (int b = 0; b < 2; ++b)
        {
            // Limiting the target to 6 dB beyond the range keeps a target of minus infinity from
            // making the level infinite, a state that easing cannot leave.
            const auto t = juce::jlimit (spec.minDb - 6.0f, spec.maxDb + 6.0f, target[b]);
            const auto before = level[b];
            const auto tau = t > level[b] ? kRiseMs : kFallMs;
            level[b] += (1.0f - std::exp (-elapsedMs / tau)) * (t - level[b]);

            // A level at or above the peak carries it along and restarts the hold. Otherwise the
            // peak waits 1500 ms, then drops, 0.192 dB in a 16 ms frame, but never below the
            // level.
            if (peak[b] <= level[b])
            {
                peak[b] = level[b];
                hold[b] = 0.0f;
            }
            else
            {
                hold[b] += elapsedMs;
                if (hold[b] > kHoldMs)
                    peak[b] = std::max (peak[b] - kPeakFallDbPerMs * elapsedMs, level[b]);
            }

            moving = moving || std::abs (level[b] - before) > 0.01f;
        }

    // Positions are compared as whole device pixels with those paint last drew, so easing too
    // small to see asks for no repaint but can still report movement.
    const int now[4] { art::roundEven (dbToPosition (level[0])), art::roundEven (dbToPosition (level[1])),
                       art::roundEven (dbToPosition (peak[0])), art::roundEven (dbToPosition (peak[1])) };

    if (std::equal (std::begin (now), std::end (now), std::begin (drawn)) && ! dirty)
        return moving;

    dirty = false;
    repaint (grownBars().getIntersection (getLocalBounds()));
    return true;
}

void HeatMeter::finish()
{
    level[0] = target[0];
    level[1] = target[1];
    dirty = true;
}

void HeatMeter::resized()
{
    scale = art::chassisScale (*this);
    housing = {};
    // The rebuild waits for paint because it needs the device scale of the Graphics.
    housingStale = true;
}

juce::String HeatMeter::markText (float db)
{
    const auto n = art::roundEven (db);
    if (n == 0)
        return "0";
    return n > 0 ? "+" + juce::String (n) : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (-n);
}

float HeatMeter::markTextX (float db, float x, float w) const
{
    // Text at the lowest mark starts near its tick and text at the highest ends near it, so
    // neither hangs far over the end; marks between are centred.
    const auto n = art::roundEven (db);
    if (n <= art::roundEven (spec.minDb))
        return x - 1.0f;
    if (n >= art::roundEven (spec.maxDb))
        return x - w + 1.0f;
    return x - w / 2.0f;
}

void HeatMeter::buildHousing (juce::Rectangle<int> grown, float f)
{
    // The keys are stored before any drawing, so a failed build counts as done and isn't repeated
    // at each paint.
    cachedRect = grown;
    cachedScale = f;
    housingStale = false;
    housing = composite = {};
    slitPlane.clear();
    slitWidth = slitHeight = 0;

    const auto w = std::max (static_cast<int> (std::ceil (static_cast<float> (grown.getWidth()) * f)), 1);
    const auto h = std::max (static_cast<int> (std::ceil (static_cast<float> (grown.getHeight()) * f)), 1);
    const juce::Rectangle<float> whole (0.0f, 0.0f, static_cast<float> (grown.getWidth()), static_cast<float> (grown.getHeight()));

    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (f));
        {
            const juce::Graphics::ScopedSaveState saved (g);
            // The shift makes the background under the housing line up with the component around
            // it.
            g.setOrigin (-grown.getPosition());
            art::paintChassisBehind (g, *this);
        }
        if (! art::drawThreeSlice (g, "heat_housing_{part}", whole))
            return;
    }
    housing = picture;

    juce::Image slits (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (slits);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (f));
        // Without the slit images slitPlane stays empty and paint shows the housing unlit.
        if (art::drawThreeSlice (g, "heat_slit_lit_{part}", whole))
        {
            slitPlane = art::lightPlane (slits);
            slitWidth = w;
            slitHeight = h;
        }
    }

    composite = housing.createCopy();
}

void HeatMeter::paintFlatBars (juce::Graphics& g, juce::Rectangle<int> bars)
{
    const auto s = scale;
    art::fillBox (g, bars.toFloat(), kEmptyBox, 4.0f * s);

    // Without the housing the levels still show, as two flat bars in the box.
    const auto grownX = static_cast<float> (grownBars().getX());
    const auto f = deviceScale;
    const auto inner = bars.toFloat().reduced (3.0f * s);
    const auto rowH = inner.getHeight() / 2.0f;
    const auto start = grownX + kLitInset * s;
    const auto end = grownX + dbToPosition (spec.maxDb) / f;

    for (int b = 0; b < 2; ++b)
    {
        const auto row = juce::Rectangle<float> (inner.getX(), inner.getY() + rowH * static_cast<float> (b), inner.getWidth(), rowH).reduced (0.0f, 2.0f * s);
        art::fillBox (g, row.withX (start).withRight (end), kTrack, s);

        if (mode == Mode::off)
            continue;

        const auto x = grownX + dbToPosition (level[b]) / f;
        const auto p = grownX + dbToPosition (peak[b]) / f;

        if (mode == Mode::live && level[b] > spec.minDb + 0.1f && x > start)
        {
            // The gradient spans the whole track, so a given dB has the same brightness however
            // long the bar is.
            g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha (0.28f * 0.85f), start, 0, palette::accent.withAlpha (0.85f),
                                                     end, 0, false));
            g.fillRoundedRectangle (row.withX (start).withRight (x), s);
        }

        if (peak[b] > spec.minDb + 0.5f)
        {
            g.setColour (palette::accent.withAlpha (mode == Mode::live ? 1.0f : 0.3f));
            g.fillRect (juce::Rectangle<float> (p - std::max (s, 1.0f), row.getY(), std::max (s, 1.0f), row.getHeight()));
        }
    }
}

void HeatMeter::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto f = art::pixelScale (g);
    const auto grown = grownBars();

    // A missing housing is looked for again only when the geometry or the device scale changes.
    if (housingStale || grown != cachedRect || ! juce::approximatelyEqual (f, cachedScale))
    {
        deviceScale = f;
        buildHousing (grown, f);
    }
    deviceScale = f;

    // drawn is filled after deviceScale is set, so tick later compares positions in the same
    // pixels.
    for (int b = 0; b < 2; ++b)
    {
        drawn[b] = art::roundEven (dbToPosition (level[b]));
        drawn[b + 2] = art::roundEven (dbToPosition (peak[b]));
    }

    if (! housing.isValid())
    {
        paintFlatBars (g, localRect (spec.barsRect));
    }
    else
    {
        // Each paint starts from an unlit copy because the glow is added into the image itself.
        composite = housing.createCopy();

        if (mode != Mode::off && ! slitPlane.empty())
        {
            light.assign (slitPlane.size(), 0.0f);
            // Rows above this line belong to the input bar and the rest to the output bar; the min
            // calls below keep both inside the plane.
            const auto inRows = art::roundEven (21.0f * s * f);
            const auto litStart = kLitInset * s * f;
            const auto span = std::max (static_cast<float> (spec.barsRect.getWidth() + 10) * s * f - 2.0f * kLitInset * s * f, 1.0f);
            const auto marker = static_cast<float> (std::max (art::roundEven (f), 1));

            for (int b = 0; b < 2; ++b)
            {
                const auto x = dbToPosition (level[b]), p = dbToPosition (peak[b]);
                const auto showLevel = mode == Mode::live && level[b] > spec.minDb + 0.1f;
                const auto showPeak = peak[b] > spec.minDb + 0.5f;
                const auto y0 = b == 0 ? 0 : std::min (inRows, slitHeight), y1 = b == 0 ? std::min (inRows, slitHeight) : slitHeight;

                for (int c = 0; c < slitWidth; ++c)
                {
                    const auto u = static_cast<float> (c) + 0.5f;
                    auto gain = 0.0f;

                    if (showLevel && u >= litStart - 2.0f * f)
                    {
                        const auto r = juce::jlimit (0.0f, 1.0f, (u - litStart) / span);
                        // Brightness grows along the bar: r = 0 gives 0.238, r = 0.25 gives about
                        // 0.315 and r = 1 gives 0.85.
                        gain = (std::sqrt (r) * r * 0.72f + 0.28f) * 0.85f;
                        // The last column fades by how far the level covers it, so the end glides:
                        // with x = 100.3, column 100 has u = 100.5 and keeps 0.8, and column 101
                        // gets nothing.
                        if (u >= x + 1.0f)
                            gain = 0.0f;
                        else if (u > x)
                            gain *= x + 1.0f - u;
                    }

                    // The marker ends at p and wins over a dimmer bar beneath it.
                    if (showPeak && u >= p - marker && u <= p)
                        gain = std::max (gain, mode == Mode::live ? 1.0f : 0.3f);

                    if (gain <= 0.0f)
                        continue;

                    for (int y = y0; y < y1; ++y)
                    {
                        const auto i = static_cast<size_t> (y * slitWidth + c);
                        light[i] = gain * slitPlane[i];
                    }
                }
            }

            art::addGlow (composite, {}, light, slitWidth, slitHeight, palette::accent, 1.0f);
        }

        art::drawAtScale (g, composite, grown.getPosition().toFloat(), f);
    }

    g.setColour (palette::textDim);
    g.setFont (type::regular (11.0f * s));
    if (! spec.inLabelRect.isEmpty())
        g.drawText ("In", localRect (spec.inLabelRect), juce::Justification::centredLeft, false);
    if (! spec.outLabelRect.isEmpty())
        g.drawText ("Out", localRect (spec.outLabelRect), juce::Justification::centredLeft, false);

    if (! spec.scaleRect.isEmpty())
        paintScale (g, grown, f);
}

void HeatMeter::paintScale (juce::Graphics& g, juce::Rectangle<int> grown, float f)
{
    const auto s = scale;
    const auto row = localRect (spec.scaleRect).toFloat();
    const auto font = type::regular (11.0f * s);
    g.setFont (font);

    for (const auto v : spec.marksDb)
    {
        // The tick is rounded to a device pixel and turned back into component units: at f = 2,
        // 50.3 becomes 101 / 2 = 50.5.
        const auto x = static_cast<float> (art::roundEven (f * (static_cast<float> (grown.getX()) + dbToPosition (v) / f))) / f;
        g.setColour (kTick);
        g.fillRect (juce::Rectangle<float> (x, row.getY() - s, std::max (s, 1.0f), 3.0f * s));
        g.setColour (palette::textDim.withAlpha (static_cast<juce::uint8> (0x8C)));
        g.fillRect (juce::Rectangle<float> (x + std::max (s, 1.0f), row.getY() - s, 1.0f / f, 3.0f * s));

        const auto text = markText (v);
        const auto w = font.getStringWidthFloat (text) + 2.0f;
        const auto tx = markTextX (v, x, w);
        g.drawText (text,
                    juce::Rectangle<float> (static_cast<float> (art::roundEven (tx)), static_cast<float> (art::roundEven (row.getY() + 2.0f * s)),
                                            static_cast<float> (art::roundEven (w)), row.getHeight()),
                    juce::Justification::centred, false);
    }
}
} // namespace tesk::ui::obj
