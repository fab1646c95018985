/*
 * Draws the frequency response of the shown filter inside the lens and turns drags on a single
 * handle into cutoff and resonance changes. A parameter change only sets the dirty flag and asks
 * for a repaint; the next paint measures both filters into the curves, which the drawing and the
 * handle's hit test then read. Mouse edits run from canStart through claim to the two gestures,
 * and mouseUp, hiding, removal from the parent and a change of filter all end them through
 * cancelInteraction. Parameter and gesture calls can run outside code that deletes this view,
 * hence the SafePointer checks after them.
 */
#include "ui/glass/GlassFilter.h"

#include <cmath>

#include "processor/ParameterIds.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/glass/GlassDrawing.h"
#include "ui/glass/ScopedFlag.h"
#include "ui/obj/Format.h"

namespace tesk::ui::glass
{
namespace
{
constexpr const char* kSuffixes[] { "On", "Model", "Cutoff", "Reso", "Drive", "Morph", "Slope", "Mix",
                                    "GlassModes", "GlassMaterial", "GlassSize", "GlassPos", "GlassDamp",
                                    "GlassShimmer", "GlassKeytrack" };
constexpr double kRate = 48000.0;
constexpr double kNoteHz = 261.63;
constexpr int kNote = 60;
constexpr int kBlock = 32;
constexpr float kImpulse = 0.05f;
constexpr float kFloorDb = -96.0f;
// Width of one FFT bin: 48000 / 4096, about 11.72 Hz.
constexpr float kBinHz = static_cast<float> (kRate) / static_cast<float> (GlassFilter::kLength);
constexpr float kReach = 14.0f;
} // namespace

GlassFilter::GlassFilter (TeskAudioProcessor& processorToUse)
    : processor (processorToUse),
      left (static_cast<size_t> (kLength)),
      right (static_cast<size_t> (kLength)),
      fftData (static_cast<size_t> (2 * kLength))
{
    setName ("Filter in the glass");
    setTitle ("Filter response");
    setTooltip ("Filter\nThe shown filter's response over the sound. Drag the point: sideways for Cutoff, up or down "
                "for Resonance. Shift is fine; double-click resets both.");
    setOpaque (false);

    for (auto& f : filters)
        f.init();

    // Attaches to both filters, not just the shown one, because paint can draw the two together. A
    // suffix without a parameter is skipped. No initial update is requested, since dirty starts
    // out true and the first paint measures anyway.
    for (int n = 1; n <= 2; ++n)
        for (const auto* suffix : kSuffixes)
            if (auto* p = processor.parameters.getParameter (fltParamId (n, suffix)))
                attachments.push_back (std::make_unique<juce::ParameterAttachment> (*p, [this] (float)
                                                                                  {
                                                                                      dirty = true;
                                                                                      repaint();
                                                                                  },
                                                                                  nullptr));
}

GlassFilter::~GlassFilter()
{
    // Nothing else sets busy. From here on canStart, claim and mouseDrag refuse, so an event
    // arriving during teardown starts no edit.
    busy = true;
}

juce::RangedAudioParameter* GlassFilter::parameter (const char* suffix, int index) const
{
    return processor.parameters.getParameter (fltParamId (index == 0 ? shownFilter : index, suffix));
}

float GlassFilter::param (const char* suffix, int index) const
{
    const auto* v = processor.parameters.getRawParameterValue (fltParamId (index == 0 ? shownFilter : index, suffix));
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

bool GlassFilter::isGlassModel() const
{
    return juce::roundToInt (param ("Model", 0)) == VoiceFilter::glass;
}

void GlassFilter::showFilter (int index)
{
    index = std::clamp (index, 1, 2);
    if (index == shownFilter)
        return;

    // The drag must end before shownFilter changes, since the open gestures belong to the old
    // filter's parameters while later lookups by index 0 would find the new one's.
    const SafePointer<GlassFilter> self (this);
    cancelInteraction();
    if (self == nullptr)
        return;
    shownFilter = index;
    dirty = true;
    repaint();
}

void GlassFilter::measure()
{
    measure (1);
    measure (2);
    ++measureCount;
}

// Feeds one impulse through filter n, transforms what comes out and stores the level at kPoints
// frequencies spaced evenly on a log scale. The buffers are shared by both filters, so the two
// measurements must run one after the other.
void GlassFilter::measure (int n)
{
    FilterSettings settings;
    settings.on = true; // a switched-off filter is still drawn
    settings.model = juce::roundToInt (param ("Model", n));
    settings.cutoff = param ("Cutoff", n);
    settings.resonance = param ("Reso", n);
    settings.drive = param ("Drive", n);
    settings.morph = param ("Morph", n);
    settings.slope24 = param ("Slope", n) > 0.5f;
    // Keytrack, FM and both mixes are held fixed rather than read, so the curve shows the filter
    // alone, whatever note or modulation is sounding.
    settings.keytrack = 0.0f;
    settings.mix = 1.0f;
    settings.fmSource = 0;
    settings.fmAmount = 0.0f;
    settings.glassModes = juce::roundToInt (param ("GlassModes", n));
    settings.glassMaterial = param ("GlassMaterial", n);
    settings.glassSize = param ("GlassSize", n);
    settings.glassPosition = param ("GlassPos", n);
    settings.glassDamping = param ("GlassDamp", n);
    settings.glassShimmer = param ("GlassShimmer", n);
    settings.glassKeytrack = param ("GlassKeytrack", n) > 0.5f;
    settings.glassMix = 1.0f;
    settings.antiAlias = false;

    auto& filter = filters[static_cast<size_t> (n - 1)];
    // The filter objects persist between measurements; without the reset the tail of the previous
    // one would ring into this one.
    filter.reset (0);
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    left[0] = right[0] = kImpulse;

    // Runs 4096 / 32 = 128 blocks, with an update before each. kLength must stay a multiple of
    // kBlock, or the last block would run past the end of the buffers.
    for (int start = 0; start < kLength; start += kBlock)
    {
        filter.update (settings, kNoteHz, kNote, kRate, kBlock);
        filter.process (left.data() + start, right.data() + start, kBlock, settings);
    }

    // Dividing by the impulse height makes a filter that passes the signal unchanged read 1.0,
    // which is 0 dB. The transform needs twice kLength floats, so the second half is zeroed. Only
    // the left channel is analysed. The FFT order of 12 must match kLength, as 2^12 = 4096.
    for (size_t i = 0; i < fftData.size(); ++i)
        fftData[i] = i < left.size() ? left[i] / kImpulse : 0.0f;
    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    auto& out = curves[static_cast<size_t> (n - 1)];
    for (int i = 0; i < kPoints; ++i)
    {
        // Goes from 30 Hz at i = 0 to 18000 Hz at i = 159. At 30 Hz, b is 2.56, so the magnitude
        // is read 56 % of the way from bin 2 to bin 3.
        const auto f = 30.0 * std::pow (600.0, static_cast<double> (i) / (kPoints - 1));
        const auto b = static_cast<float> (f) / kBinHz;
        // Keeps k + 1 below kLength / 2, within the half of the spectrum that the transform fills.
        const auto k = std::clamp (static_cast<int> (b), 0, kLength / 2 - 2);
        const auto a = fftData[static_cast<size_t> (k)], c = fftData[static_cast<size_t> (k + 1)];
        const auto magnitude = a + (c - a) * (b - static_cast<float> (k));
        // A magnitude of zero has no logarithm, so it gets the floor directly.
        out[static_cast<size_t> (i)] = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), kFloorDb) : kFloorDb;
    }
}

float GlassFilter::levelY (float db) const
{
    // 0 dB lies 0.2 r above the centre and each 24 dB spans 0.42 r: +24 dB lands at cy - 0.62 r
    // and -24 dB at cy + 0.22 r. The result isn't clamped; callers limit it to the lens.
    const auto lens = LensGeometry::of (*this);
    return lens.cy - 0.2f * lens.r - db / 24.0f * 0.42f * lens.r;
}

juce::Path GlassFilter::curvePath (int filter) const
{
    const auto lens = LensGeometry::of (*this);
    const auto& c = curve (filter);
    juce::Path path;
    for (int i = 0; i < kPoints; ++i)
    {
        // Even steps in x suit the curve because its frequencies are already spaced
        // logarithmically.
        const auto x = lens.cx - lens.r + 2.0f * lens.r * static_cast<float> (i) / (kPoints - 1);
        const auto y = std::clamp (levelY (c[static_cast<size_t> (i)]), lens.cy - lens.r, lens.cy + lens.r);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

juce::Point<float> GlassFilter::handlePosition() const
{
    const auto lens = LensGeometry::of (*this);
    const auto* cutoff = parameter ("Cutoff", 0);
    // The cutoff can be dragged to 20 Hz or 20 kHz, beyond the 30 to 18000 Hz drawn, so the handle
    // waits at the edge for values outside the picture.
    const auto c = cutoff != nullptr ? std::clamp (param ("Cutoff", 0), 30.0f, 18000.0f) : 30.0f;
    // Inverts the frequency formula in measure to find the curve point under the cutoff: 1000 Hz
    // gives 0.548 * 159, or about index 87. The handle thus rides on the curve as last measured.
    const auto k = std::clamp (nearest (std::log (c / 30.0f) / std::log (600.0f) * (kPoints - 1)), 0, kPoints - 1);
    const auto y = std::clamp (levelY (curve (shownFilter)[static_cast<size_t> (k)]), lens.cy - lens.r, lens.cy + lens.r);
    return { logFrequencyX (c, lens.cx, lens.r), std::clamp (y, lens.cy - 0.85f * lens.r, lens.cy + 0.85f * lens.r) };
}

bool GlassFilter::hitsHandle (juce::Point<float> p) const
{
    return ! isGlassModel() && p.getDistanceFrom (handlePosition()) <= kReach * LensGeometry::of (*this).s;
}

bool GlassFilter::hitTest (int x, int y)
{
    return LensGeometry::of (*this).contains ({ static_cast<float> (x), static_cast<float> (y) });
}

void GlassFilter::paint (juce::Graphics& g)
{
    // Measuring here rather than in the parameter callbacks means that several changes between two
    // paints cost a single measurement.
    if (dirty)
    {
        dirty = false;
        measure();
    }

    const auto lens = LensGeometry::of (*this);
    const auto s = lens.s;

    juce::Graphics::ScopedSaveState saved (g);
    lens.clip (g);

    const auto y0 = nearest (levelY (0.0f));
    fillGridLine (g, lens, static_cast<float> (y0), 12.0f * s, juce::Colour (0x735A616Cu));
    fillGridLine (g, lens, static_cast<float> (nearest (levelY (-24.0f))), 12.0f * s, juce::Colour (0x385A616Cu));
    drawFrequencyScale (g, lens, y0, lens.cy + 0.22f * lens.r + 8.0f * s);
    drawLevelLabel (g, lens, "0 dB", levelY (0.0f), 40.0f);
    drawLevelLabel (g, lens, format::withMinusSign ("-24"), levelY (-24.0f), 40.0f);

    // 3 minus the shown number gives the other filter: 1 for 2 and 2 for 1. It is drawn first, so
    // the shown curve lies on top, and only while it is switched on.
    const auto other = 3 - shownFilter;
    if (param ("On", other) > 0.5f)
    {
        g.setColour (juce::Colour (0x8C828A96u));
        g.strokePath (curvePath (other), juce::PathStrokeType (s, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    const auto on = param ("On", 0) > 0.5f;
    strokeCurve (g, curvePath (shownFilter), s, on);

    if (isGlassModel())
        return;

    const auto handle = handlePosition();
    drawHandle (g, handle, s, dragging, hovered, on);

    if (dragging || hovered)
    {
        const auto text = format::frequency (param ("Cutoff", 0)).joined() + "   " + format::percent (param ("Reso", 0)).joined();
        drawReadout (g, lens, text, handle, lens.cy - 0.3f * lens.r);
    }
}

void GlassFilter::mouseMove (const juce::MouseEvent& e)
{
    const auto over = hitsHandle (e.position);
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (over != hovered)
    {
        hovered = over;
        repaint();
    }
}

void GlassFilter::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

bool GlassFilter::canStart (const juce::MouseEvent& e) const
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! busy && ! interacting
           && interactionAllowed (*this) && hitsHandle (e.position);
}

bool GlassFilter::claim()
{
    // Ends this view's own gestures before claiming the pointer. Either call may delete the view,
    // so self is tested before claimInteraction and again for the result.
    const SafePointer<GlassFilter> self (this);
    cancelInteraction();
    if (self == nullptr)
        return false;
    claimInteraction (*this);
    return self != nullptr && ! busy;
}

void GlassFilter::mouseDown (const juce::MouseEvent& e)
{
    if (! canStart (e) || ! claim())
        return;

    // No gesture or undo transaction opens yet; that waits for the first real movement, so a plain
    // click on the handle changes nothing.
    dragging = true;
    lastDragPos = e.position;
    repaint();
}

void GlassFilter::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || busy || interacting)
        return;

    // Works from the movement since the last event, not since the press, so pressing or releasing
    // Shift midway changes the speed without a jump.
    const auto delta = e.position - lastDragPos;
    lastDragPos = e.position;
    if (delta.x == 0.0f && delta.y == 0.0f)
        return;

    const auto lens = LensGeometry::of (*this);
    const auto fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    // Dragging across the full lens width, 2 r, multiplies the cutoff by 600, the same ratio as
    // the drawn axis, so the handle keeps pace with the pointer. With Shift the same distance
    // gives a tenth of that on the log scale.
    const auto cutoff = std::clamp (param ("Cutoff", 0) * std::exp (std::log (600.0f) * delta.x / (2.0f * lens.r) * fine),
                                    20.0f, 20000.0f);
    // An upward drag has a negative delta.y and so raises the resonance; 0.8 r covers the whole
    // range from 0 to 1.
    const auto reso = std::clamp (param ("Reso", 0) - delta.y / (0.8f * lens.r) * fine, 0.0f, 1.0f);

    // Starts a transaction only while neither gesture is open, so cutoff and resonance changes
    // from one drag are undone together.
    if (! cutoffGesture.isOpen() && ! resoGesture.isOpen())
        processor.getGuardedUndo().beginNewTransaction();

    // Compares normalised values, so a drag already pressed against a limit sends no further
    // steps.
    const auto changes = [] (juce::RangedAudioParameter* p, float plain)
    { return p != nullptr && p->convertTo0to1 (plain) != p->getValue(); };

    const SafePointer<GlassFilter> self (this);
    {
        const ScopedInteraction scope (*this);
        // While this is set, canStart and mouseDrag refuse, which keeps a mouse event arriving
        // from inside a parameter callback from starting a nested edit.
        const ScopedFlag<GlassFilter> flag (*this, &GlassFilter::interacting);
        if (auto* p = parameter ("Cutoff", 0); changes (p, cutoff))
            cutoffGesture.step (*p, cutoff);
        if (self == nullptr)
            return;
        if (auto* p = parameter ("Reso", 0); changes (p, reso))
            resoGesture.step (*p, reso);
        if (self == nullptr)
            return;
    }
    repaint();
}

void GlassFilter::mouseUp (const juce::MouseEvent&)
{
    const SafePointer<GlassFilter> self (this);
    cancelInteraction();
    if (self != nullptr)
        repaint();
}

void GlassFilter::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! canStart (e))
        return;

    const SafePointer<GlassFilter> self (this);
    if (! claim())
        return;

    processor.getGuardedUndo().beginNewTransaction();
    {
        const ScopedInteraction scope (*this);
        const ScopedFlag<GlassFilter> flag (*this, &GlassFilter::interacting);
        // Both resets share the transaction begun above, and each has its own complete change
        // gesture. A parameter already at its default is skipped, so the host gets no empty
        // gesture.
        for (const auto* suffix : { "Cutoff", "Reso" })
        {
            auto* p = parameter (suffix, 0);
            if (p == nullptr || p->getDefaultValue() == p->getValue())
                continue;
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getDefaultValue());
            p->endChangeGesture();
            if (self == nullptr)
                return;
        }
    }
    repaint();
}

void GlassFilter::cancelInteraction()
{
    // Cleared before the gestures end, so code they call back into already sees no drag in
    // progress.
    dragging = false;
    const SafePointer<GlassFilter> self (this);
    cutoffGesture.end();
    if (self != nullptr)
        resoGesture.end();
}

void GlassFilter::visibilityChanged()
{
    // A view hidden in mid-drag can't count on a mouseUp, so the gestures are closed here.
    if (! isVisible())
        cancelInteraction();
}

void GlassFilter::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr)
        cancelInteraction();
}
} // namespace tesk::ui::glass
