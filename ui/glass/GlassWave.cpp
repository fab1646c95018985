/*
 * Draws one oscillator inside a circle, either as a single cycle of its wave or as the outline of
 * its loaded sample. A bound parameter, the table name or the sample bank's count marks the plate
 * dirty and asks for a repaint; paint then calls updateShape, which rebuilds the stored points and
 * clears the mark. The constructor binds no parameters, so setOsc has to run before parameter
 * moves can reach the plate. The table name and the bank are polled, which means refreshTable must
 * be called again to notice a change there.
 */
#include "ui/glass/GlassWave.h"

#include <algorithm>
#include <cmath>

#include "engine/oscillators/WavetableFactory.h"
#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/type/Faces.h"

namespace tesk::ui::glass
{
namespace
{
// setOsc attaches a listener for each of these. SmpStart moves the marker that paint draws, not
// the stored shape, yet it still needs the repaint that comes with marking dirty.
constexpr const char* kBoundSuffixes[] = { "WtPos", "AnaShape", "Engine", "SmpStart", "SmpLoop", "SmpReverse" };

// The table name is a property of the state tree, not a parameter, so no ParameterAttachment can
// report its change. A missing property reads as "Init Saw".
juce::String tableOf (const TeskAudioProcessor& processor, int osc)
{
    return processor.parameters.state.getProperty ("osc" + juce::String (osc) + "Table", "Init Saw").toString();
}

// Morphs in three legs as a goes from 0 to 1: sine to triangle, triangle to saw, saw to square. At
// a = 0.5 the second leg is (0.5 - 0.333) / 0.333, about halfway. The last leg divides by 0.334 so
// that a = 1 lands exactly on the square.
void analogShape (std::array<float, GlassWave::kPoints>& shape, float a)
{
    for (size_t j = 0; j < shape.size(); ++j)
    {
        const auto p = static_cast<float> (j) / static_cast<float> (shape.size());
        const auto sine = std::sin (juce::MathConstants<float>::twoPi * p);
        // -1 at p = 0, 0 at p = 0.25 and 1 at p = 0.5, then back down.
        const auto triangle = 1.0f - 4.0f * std::abs (p - 0.5f);
        const auto saw = 2.0f * p - 1.0f;
        const auto square = p < 0.5f ? 1.0f : -1.0f;

        if (a < 0.333f)
            shape[j] = sine + (triangle - sine) * a / 0.333f;
        else if (a < 0.666f)
            shape[j] = triangle + (saw - triangle) * (a - 0.333f) / 0.333f;
        else
            shape[j] = saw + (square - saw) * (a - 0.666f) / 0.334f;
    }
}

// Renders one whole table frame, scales it to a peak of 1 and thins it to the plate's points, so a
// quiet frame looks as tall as a loud one.
void tableShape (std::array<float, GlassWave::kPoints>& shape, const juce::String& name, float position)
{
    const auto& recipes = WavetableFactory::recipes();
    const auto recipe = std::find_if (recipes.begin(), recipes.end(), [&name] (const auto& r) { return name == r.name; });
    std::vector<float> frame (static_cast<size_t> (Wavetable::kFrameSize), 0.0f);

    if (recipe != recipes.end())
    {
        // At least one frame keeps the upper limit below from going negative. With 5 frames,
        // position 0.625 gives 4 * 0.625 = 2.5 and picks frame 3.
        const auto frames = std::max (recipe->frames, 1);
        // Halves away from zero, as the oscillator picks its frame.
        const auto k = juce::jlimit (0, frames - 1,
                                     static_cast<int> (std::round (static_cast<double> (frames - 1) * position)));
        recipe->fill (frame.data(), k, frames);
    }
    else
    {
        // A name no recipe has plays the engine's default saw.
        static const auto defaultSaw = Wavetable::makeInitSaw();
        std::copy_n (defaultSaw.frame (0, 0), frame.size(), frame.begin());
    }

    // The tiny floor avoids a division by zero: a silent frame stays a flat line.
    auto peak = 1.0e-6f;
    for (auto v : frame)
        peak = std::max (peak, std::abs (v));

    // Picks evenly spaced samples without filtering. The integer division rounds down, so the last
    // index read stays inside the frame.
    const auto stride = static_cast<size_t> (Wavetable::kFrameSize) / shape.size();
    for (size_t j = 0; j < shape.size(); ++j)
        shape[j] = frame[j * stride] / peak;
}

juce::Rectangle<int> rounded (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

GlassWave::GlassWave (TeskAudioProcessor& processorToUse) : processor (processorToUse)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

GlassWave::~GlassWave() = default;

void GlassWave::setOsc (int n)
{
    const auto next = juce::jlimit (1, 3, n);
    // Another oscillator may play the same table with other settings: its shape is its own.
    if (next != osc)
        markDirty();

    // Must be set before the attachments and refreshTable, which both look things up by osc.
    // Clearing the old attachments stops the previous oscillator's parameters from marking this
    // plate dirty.
    osc = next;
    attachments.clear();

    // A suffix without a parameter is skipped. The callbacks may hold this because the attachments
    // are members and end with the plate.
    for (const auto* suffix : kBoundSuffixes)
        if (auto* parameter = processor.parameters.getParameter (oscParamId (osc, suffix)))
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { markDirty(); }));

    refreshTable();
}

void GlassWave::refreshTable()
{
    const auto name = tableOf (processor, osc);
    const auto count = processor.engine.sampleBank.changeCount.load();

    // Compares for difference, not growth, so a count that wrapped around would still be noticed.
    if (name != tableName || count != bankCount)
    {
        tableName = name;
        bankCount = count;
        markDirty();
    }
}

// Only the caption changes, so the shape is not marked dirty. Repeated calls with the same values
// cost no repaint.
void GlassWave::setLoading (int n, const juce::String& fileName)
{
    if (n == loadingOsc && fileName == loadingName)
        return;

    loadingOsc = n;
    loadingName = fileName;
    repaint();
}

float GlassWave::paramValue (const char* suffix) const
{
    return parameterValue (processor.parameters, oscParamId (osc, suffix));
}

// Several changes before the next paint lead to one rebuild, since they only set the same flag.
void GlassWave::markDirty()
{
    dirty = true;
    repaint();
}

void GlassWave::updateShape()
{
    if (! dirty)
        return;

    dirty = false;
    // Engine 1 is the analog lane. Other values build the table frame, even engine 2, where paint
    // draws the sample instead.
    if (juce::roundToInt (paramValue ("Engine")) == 1)
        analogShape (shape, paramValue ("AnaShape"));
    else
        tableShape (shape, tableName, paramValue ("WtPos"));
}

void GlassWave::paint (juce::Graphics& g)
{
    updateShape();

    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto t = w / 528.0f;
    const auto R = 240.0f * t;
    const auto cx = w / 2.0f, cy = h / 2.0f;
    // The drawing box scales with the width. At 528 wide, R is 240 and the box starts at 67.2 and
    // measures 393.6 by 192; its corners lie about 0.91 R from the centre, inside the circle.
    const auto L = cx - 0.82f * R, T = cy - 0.4f * R, W = 1.64f * R, H = 0.8f * R;

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path circle;
    circle.addEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);
    g.reduceClipRegion (circle);

    const auto centreLine = [&]
    {
        g.setColour (juce::Colour (0x735A616Cu));
        g.fillRect (L, static_cast<float> (juce::roundToInt (cy)), W, std::max (t, 1.0f));
    };

    // Oscillators are 1 to 3, so a loadingOsc of 0 matches none of them.
    const bool loadingHere = loadingOsc == osc && loadingName.isNotEmpty();
    const auto loadingText = "Loading " + loadingName + juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto engine = juce::roundToInt (paramValue ("Engine"));

    if (engine == 2)
    {
        // Slots count from 0, oscillators from 1.
        const auto slot = processor.engine.sampleBank.slotInfo (osc - 1);
        g.setFont (type::regular (13.0f * t));

        // Without a drawable sample, text fills the box and the line, outline and marker are
        // skipped. A load in progress takes the place of the hint, and also of an older sample's
        // outline.
        if (loadingHere || slot.frames < 1 || slot.missing)
        {
            g.setColour (juce::Colour (0xFFC4CAD3u));
            g.drawText (loadingHere ? loadingText : juce::String ("Drop a WAV, AIFF or FLAC on the plate, or Load"),
                        rounded (L, T, W, H), juce::Justification::centred, false);
            return;
        }

        centreLine();

        const auto n = static_cast<int> (slot.overviewMax.size());
        // The loops below index both arrays by n, so they must be equally long.
        if (n > 0 && slot.overviewMin.size() == slot.overviewMax.size())
        {
            // One peak for both arrays keeps the balance between the upper and lower halves.
            auto peak = 1.0e-6f;
            for (int i = 0; i < n; ++i)
                peak = std::max ({ peak, std::abs (slot.overviewMax[static_cast<size_t> (i)]),
                                   std::abs (slot.overviewMin[static_cast<size_t> (i)]) });

            const auto k = (H / 2.0f) / peak;
            const auto x = [&] (int i) { return L + static_cast<float> (i) * W / static_cast<float> (std::max (n - 1, 1)); };

            juce::Path outline;
            outline.startNewSubPath (x (0), cy - k * slot.overviewMax[0]);
            // Runs along the maxima to the right and back along the minima, which closes into one
            // band.
            for (int i = 1; i < n; ++i)
                outline.lineTo (x (i), cy - k * slot.overviewMax[static_cast<size_t> (i)]);
            for (int i = n - 1; i >= 0; --i)
                outline.lineTo (x (i), cy - k * slot.overviewMin[static_cast<size_t> (i)]);
            outline.closeSubPath();

            g.setColour (juce::Colour (0x33FFEDE9u));
            g.fillPath (outline);
            g.setColour (juce::Colour (0xD9FFEDE9u));
            g.strokePath (outline, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

        // SmpStart 0 is the box's left edge and 1 its right. At 528 wide, 0.25 gives 0.25 * 393.6
        // + 67.2 = 165.6, drawn at 166.
        g.setColour (juce::Colour (0xFFE8402Cu));
        g.fillRect (static_cast<float> (juce::roundToInt (paramValue ("SmpStart") * W + L)), T - 6.0f * t,
                    std::max (1.5f * t, 1.0f), H + 12.0f * t);

        g.setColour (juce::Colour (0xFFC4CAD3u));
        g.setFont (type::regular (11.0f * t));
        g.drawText (slot.name, rounded (L, T + H + 14.0f * t, W, 14.0f * t), juce::Justification::centred, true);
        return;
    }

    centreLine();
    juce::Path wave;
    for (int j = 0; j < kPoints; ++j)
    {
        // Dividing by kPoints - 1 puts the last point on the right edge.
        const auto px = L + static_cast<float> (j) * W / static_cast<float> (kPoints - 1);
        const auto py = cy - (H / 2.0f) * shape[static_cast<size_t> (j)];
        if (j == 0)
            wave.startNewSubPath (px, py);
        else
            wave.lineTo (px, py);
    }

    // The wide, faint stroke goes first, as a glow under the thin line.
    g.setColour (juce::Colour (0x38E8402Cu));
    g.strokePath (wave, juce::PathStrokeType (5.0f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (paramValue ("On") > 0.5f ? 0xF0FFEDE9u : 0x80FFEDE9u));
    g.strokePath (wave, juce::PathStrokeType (1.6f * t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Here the wave stays visible and the loading text goes below the box.
    if (loadingHere)
    {
        g.setColour (juce::Colour (0xFFC4CAD3u));
        g.setFont (type::regular (11.0f * t));
        g.drawText (loadingText, rounded (L, T + H + 14.0f * t, W, 14.0f * t), juce::Justification::centred, true);
    }
}
} // namespace tesk::ui::glass
