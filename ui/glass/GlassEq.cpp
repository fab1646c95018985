/*
 * Draws a three-band EQ's response over a round lens and lets mouse, wheel and keys edit it
 * through the processor's parameters. Painting, hit testing and handle placement read the current
 * values, so an edit shows after a plain repaint. Drags write through the gain and frequency
 * gestures, wheel and arrow keys through the coalescer, and a new drag or nudge first ends a drag
 * still open. The busy and interacting flags refuse re-entry while gestures close or values are
 * written. Those calls may run code that deletes the view, so a SafePointer is tested before
 * members are used again.
 */
#include "ui/glass/GlassEq.h"

#include <cmath>
#include <complex>

#include "engine/effects/EqBand.h"
#include "engine/effects/Equaliser.h"
#include "processor/TeskAudioProcessor.h"
#include "ui/glass/GlassDrawing.h"
#include "ui/glass/ScopedFlag.h"
#include "ui/obj/Format.h"
#include "ui/type/Faces.h"

namespace tesk::ui::glass
{
namespace
{
// The order must match the slot enumerators (lowGain, midGain and so on), because the same index
// reaches parameters, values and attachments.
constexpr const char* kIds[] { "eqLowGain", "eqMidGain", "eqMidFreq", "eqHighGain", "eqTilt", "fxEqOn" };
constexpr float kDefaultMidHz = 900.0f;
constexpr float kLowHandleHz = 60.0f, kHighHandleHz = 9000.0f;
// 18 dB takes up 0.42 of the radius: with r = 240 that is 100.8 pixels, or 5.6 pixels per dB.
constexpr float kSpanDb = 18.0f, kSpanOfRadius = 0.42f;
constexpr float kMaxGainDb = 15.0f, kMinMidHz = 100.0f, kMaxMidHz = 8000.0f;
// In design pixels, and well beyond the drawn handle's radius of 5, so a near miss still picks the
// handle.
constexpr float kReach = 14.0f;

// |H| of one section at angular frequency w, in dB; a degenerate section counts as flat.
double sectionDb (const std::array<double, 6>& c, double w)
{
    // c[0] to c[2] are the numerator and c[3] to c[5] the denominator; c[3] normalises both, so it
    // must not be zero.
    if (c[3] == 0.0)
        return 0.0;

    // These are the one and two sample delays on the unit circle, which makes num / den the
    // section's response at w.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    const auto num = (c[0] + c[1] * z1 + c[2] * z2) / c[3];
    const auto den = 1.0 + (c[4] / c[3]) * z1 + (c[5] / c[3]) * z2;
    const auto d2 = std::norm (den);
    // std::norm is the squared magnitude, hence the square root. A zero denominator counts as gain
    // 1, and the 1e-6 floor below keeps the logarithm finite, at -120 dB.
    const auto h = d2 > 0.0 ? std::abs (num) / std::sqrt (d2) : 1.0;
    return 20.0 * std::log10 (std::max (h, 1.0e-6));
}

pavra3::ui::StepSpec gainSteps()
{
    pavra3::ui::StepSpec spec;
    spec.mode = pavra3::ui::StepSpec::kFixedGrid;
    spec.coarseStep = 1.0;
    spec.fineStep = 0.1;
    spec.origin = 0.0;
    return spec;
}

pavra3::ui::StepSpec frequencySteps()
{
    pavra3::ui::StepSpec spec;
    spec.mode = pavra3::ui::StepSpec::kRatioGrid;
    spec.coarseStep = 1.1;
    spec.fineStep = 1.02;
    spec.origin = 1.0;
    return spec;
}
} // namespace

GlassEq::GlassEq (TeskAudioProcessor& processorToUse) : processor (processorToUse)
{
    setName ("EQ in the glass");
    setTitle ("EQ");
    setDescription ("The EQ's response over the live sound. Drag a point to shape it.");
    setTooltip ("EQ\nDrag a point: Low and High set their gain, Mid moves in frequency and gain. Shift is fine. "
                "The wheel and Up / Down step the gain, Left / Right move Mid. Double-click resets a gain to 0 dB.");
    setWantsKeyboardFocus (true);
    setOpaque (false);

    auto& tree = processor.parameters;
    for (size_t i = 0; i < numSlots; ++i)
    {
        // An unknown ID is skipped rather than fatal: value() returns its fallback for a null
        // slot, and drags and double-clicks test parameter() for null.
        auto* p = tree.getParameter (kIds[i]);
        if (p == nullptr)
            continue;

        parameters[i] = p;
        values[i] = tree.getRawParameterValue (kIds[i]);
        // Only a repaint is needed, since painting reads the raw values again; this also picks up
        // changes made by the host.
        attachments[i] = std::make_unique<juce::ParameterAttachment> (*p, [this] (float) { repaint(); }, nullptr);
    }

    coalescer.setCallback ([this] { processor.getGuardedUndo().beginNewTransaction(); });
}

GlassEq::~GlassEq()
{
    // Stays set from here on, so a handler reached while flush() runs cannot start another edit.
    busy = true;
    coalescer.flush();
}

float GlassEq::value (int slot, float fallback) const
{
    const auto* v = values[static_cast<size_t> (slot)];
    return v != nullptr ? v->load (std::memory_order_relaxed) : fallback;
}

juce::RangedAudioParameter* GlassEq::parameter (int slot) const
{
    return parameters[static_cast<size_t> (slot)];
}

int GlassEq::gainSlot (int band) noexcept
{
    return band == kLow ? lowGain : band == kMid ? midGain : highGain;
}

// Low and High have no frequency parameter, so their handles stand at fixed points on the axis and
// only Mid moves sideways.
float GlassEq::bandFrequency (int band) const
{
    if (band == kLow)
        return kLowHandleHz;
    if (band == kHigh)
        return kHighHandleHz;
    return value (midFreq, kDefaultMidHz);
}

float GlassEq::responseDb (double frequency) const
{
    const auto rate = processor.getSampleRate();
    // The rate is 0 until the host has prepared the processor; 48 kHz then stands in so that the
    // curve can still be drawn.
    const auto sr = rate > 1000.0 ? rate : 48000.0;
    // Tilt has no handle of its own. It is subtracted from the low shelf's gain and added to the
    // high shelf's, so it can move those handles while their gain parameters stay put.
    const auto t = static_cast<double> (value (tilt));

    // The engine's three sections, designed as it designs them.
    const std::array<std::array<double, 6>, 3> sections {
        makeEqBand (eqLowShelf, Equaliser::kLowShelfHz, value (lowGain) - Equaliser::kTiltDb * t, Equaliser::kShelfQ, sr),
        makeEqBand (eqPeak, value (midFreq, kDefaultMidHz), value (midGain), Equaliser::kMidQ, sr),
        makeEqBand (eqHighShelf, Equaliser::kHighShelfHz, value (highGain) + Equaliser::kTiltDb * t, Equaliser::kShelfQ, sr)
    };

    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sr;
    // Sections in series multiply their responses, so their decibels add.
    double db = 0.0;
    for (const auto& c : sections)
        db += sectionDb (c, w);
    return static_cast<float> (db);
}

juce::Point<float> GlassEq::handlePosition (int band) const
{
    const auto lens = LensGeometry::of (*this);
    const auto f = bandFrequency (band);
    // The handle rides on the summed curve, not at its own band's gain, so neighbouring bands can
    // shift it. The clamp keeps it reachable when the curve leaves the range; at +9 dB and r = 240
    // it sits 50.4 pixels above the centre.
    const auto db = std::clamp (responseDb (f), -kSpanDb, kSpanDb);
    return { logFrequencyX (f, lens.cx, lens.r), lens.cy - db / kSpanDb * kSpanOfRadius * lens.r };
}

int GlassEq::handleAt (juce::Point<float> p) const
{
    const auto reach = kReach * LensGeometry::of (*this).s;
    int best = -1;
    // Starting from the reach makes it the limit too. The comparison is strict, so of two handles
    // equally near the lower band wins.
    auto bestDistance = reach;
    for (int band = kLow; band <= kHigh; ++band)
    {
        const auto d = handlePosition (band).getDistanceFrom (p);
        if (d < bestDistance)
        {
            best = band;
            bestDistance = d;
        }
    }
    return best;
}

bool GlassEq::hitTest (int x, int y)
{
    // Clicks in the corners outside the circle go to whatever component lies beneath.
    return LensGeometry::of (*this).contains ({ static_cast<float> (x), static_cast<float> (y) });
}

juce::String GlassEq::readoutText (int band) const
{
    const auto gain = value (gainSlot (band));
    auto gainText = format::fixed (gain, 1);
    // The threshold follows the rounding to one decimal: 0.04 reads as 0.0 and gets no plus sign.
    if (gain > 0.05f)
        gainText = "+" + gainText;

    const char* const names[] { "Low  ", "Mid  ", "High  " };
    juce::String text (names[band]);
    if (band == kMid)
        text << format::frequency (value (midFreq, kDefaultMidHz)).joined() << "  ";
    return text + format::Shown { gainText, "dB" }.joined();
}

void GlassEq::paint (juce::Graphics& g)
{
    const auto lens = LensGeometry::of (*this);
    const auto s = lens.s;
    const auto on = value (eqOn) > 0.5f;
    // y grows downwards, hence the minus: with r = 240, +12 dB lies 67.2 pixels above the centre.
    const auto levelY = [&lens] (float db) { return lens.cy - db / kSpanDb * kSpanOfRadius * lens.r; };

    juce::Graphics::ScopedSaveState saved (g);
    lens.clip (g);

    // Grid: +-12 dB faint, 0 dB stronger.
    for (const auto db : { 12.0f, -12.0f })
        fillGridLine (g, lens, static_cast<float> (nearest (levelY (db))), 18.0f * s, juce::Colour (0x385A616Cu));
    const auto y0 = nearest (lens.cy);
    fillGridLine (g, lens, static_cast<float> (y0), 10.0f * s, juce::Colour (0x735A616Cu));

    drawFrequencyScale (g, lens, y0, lens.cy + kSpanOfRadius * lens.r);
    drawLevelLabel (g, lens, "+12", static_cast<float> (nearest (levelY (12.0f))), 30.0f);
    drawLevelLabel (g, lens, format::withMinusSign ("-12"), static_cast<float> (nearest (levelY (-12.0f))), 30.0f);

    // The curve, not clamped: the lens clips it.
    const auto n = std::max (96, nearest (2.0f * lens.r / 3.0f));
    juce::Path outline, area;
    const auto left = lens.cx - lens.r;
    // The area starts and ends on the 0 dB line, so the fill lies between that line and the curve
    // for cuts as well as boosts.
    area.startNewSubPath (left, lens.cy);
    for (int k = 0; k <= n; ++k)
    {
        const auto x = left + static_cast<float> (k) * 2.0f * lens.r / static_cast<float> (n);
        const auto t = std::clamp ((x - left) / (2.0f * lens.r), 0.0f, 1.0f);
        // The inverse of logFrequencyX(), 600 being 18000 / 30: t = 0.5 gives about 735 Hz. If the
        // axis limits change, this has to follow, or the curve slips against the ticks and
        // handles.
        const auto f = 30.0 * std::pow (600.0, static_cast<double> (t));
        const auto y = levelY (responseDb (f));
        if (k == 0)
            outline.startNewSubPath (x, y);
        else
            outline.lineTo (x, y);
        area.lineTo (x, y);
    }
    area.lineTo (lens.cx + lens.r, lens.cy);
    area.closeSubPath();

    g.setColour (juce::Colour (0xFFFFEDE9u).withAlpha (static_cast<juce::uint8> (on ? 0x0D : 0x06)));
    g.fillPath (area);
    strokeCurve (g, outline, s, on);

    for (int band = kLow; band <= kHigh; ++band)
        drawHandle (g, handlePosition (band), s, band == selectedBand, band == hoveredBand, on);

    // Selection outranks hovering, so the read-out stays with the selected band while the pointer
    // is over another.
    const auto shown = selectedBand >= 0 ? selectedBand : hoveredBand;
    if (shown >= 0)
        drawReadout (g, lens, readoutText (shown), handlePosition (shown), lens.cy - 0.25f * lens.r);

    // The bar under the handle appears only when the arrow keys have a band to act on.
    if (hasKeyboardFocus (false) && selectedBand >= 0)
    {
        const auto h = handlePosition (selectedBand);
        g.setColour (juce::Colour (0x99828A96u));
        g.fillRect (juce::Rectangle<float> (h.x - 7.0f * s, h.y + 11.0f * s - 0.5f, 14.0f * s, 1.0f));
    }
}

void GlassEq::mouseMove (const juce::MouseEvent& e)
{
    const auto band = handleAt (e.position);
    setMouseCursor (band >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repainting recomputes the whole curve, so it is asked for only when the band under the
    // pointer changes.
    if (band != hoveredBand)
    {
        hoveredBand = band;
        repaint();
    }
}

void GlassEq::mouseExit (const juce::MouseEvent&)
{
    if (hoveredBand != -1)
    {
        hoveredBand = -1;
        repaint();
    }
}

bool GlassEq::canStart (const juce::MouseEvent& e) const
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! busy && ! interacting
           && interactionAllowed (*this);
}

// Ends this view's own drag and pending steps before claiming. False can mean that the view is
// gone, so a caller must test its own SafePointer before touching a member.
bool GlassEq::claim()
{
    const SafePointer<GlassEq> self (this);
    cancelInteraction();
    if (self == nullptr)
        return false;
    claimInteraction (*this);
    return self != nullptr && ! busy;
}

int GlassEq::pressedBand (const juce::MouseEvent& e)
{
    if (! canStart (e))
        return -1;

    // The handle is looked up before claim(), so a press on empty glass neither ends nor claims
    // anything.
    const auto band = handleAt (e.position);
    return band >= 0 && claim() ? band : -1;
}

void GlassEq::mouseDown (const juce::MouseEvent& e)
{
    const SafePointer<GlassEq> self (this);
    const auto band = pressedBand (e);
    if (self == nullptr || band < 0)
        return;

    // No parameter is written here, so a plain click selects a band without making an undo step.
    selectedBand = draggedBand = band;
    lastDragPos = e.position;
    grabKeyboardFocus();
    if (self != nullptr)
        repaint();
}

void GlassEq::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBand < 0 || busy || interacting)
        return;

    // Each event moves the current value by the distance since the last one, so pressing Shift in
    // mid-drag changes the speed without a jump.
    const auto delta = e.position - lastDragPos;
    lastDragPos = e.position;
    if (delta.x == 0.0f && delta.y == 0.0f)
        return;

    const auto band = draggedBand;
    const auto lens = LensGeometry::of (*this);
    const auto fine = e.mods.isShiftDown() ? 0.1f : 1.0f;

    auto* const gainParameter = parameter (gainSlot (band));
    auto* const freqParameter = parameter (midFreq);
    // With r = 240, 5.6 pixels up add 1 dB, or 56 pixels with Shift.
    const auto newGain = std::clamp (value (gainSlot (band)) - delta.y * kSpanDb / (kSpanOfRadius * lens.r) * fine,
                                     -kMaxGainDb, kMaxGainDb);
    // Equal distances multiply the frequency by equal factors, as on the axis. With r = 240, 48
    // pixels to the right give 600^0.1 = 1.896, taking 900 Hz to about 1706 Hz.
    const auto newFrequency = std::clamp (
        value (midFreq, kDefaultMidHz) * std::exp (std::log (600.0f) * delta.x / (2.0f * lens.r) * fine), kMinMidHz, kMaxMidHz);

    // Compared in the normalised range the parameter stores, so pushing on against a limit already
    // reached writes nothing.
    const auto differs = [] (juce::RangedAudioParameter* p, float plain)
    { return p != nullptr && p->convertTo0to1 (plain) != p->getValue(); };
    const auto gainChanged = differs (gainParameter, newGain);
    const auto frequencyChanged = band == kMid && differs (freqParameter, newFrequency);
    if (! gainChanged && ! frequencyChanged)
        return;

    // Only the first write of a drag begins a transaction; while either gesture is open, later
    // moves join it and the drag undoes as one step.
    if (! gainGesture.isOpen() && ! freqGesture.isOpen())
        processor.getGuardedUndo().beginNewTransaction();

    const SafePointer<GlassEq> self (this);
    {
        const ScopedInteraction scope (*this);
        const ScopedFlag<GlassEq> flag (*this, &GlassEq::interacting);
        if (gainChanged)
            gainGesture.step (*gainParameter, newGain);
        if (self == nullptr)
            return;
        // Writing the gain may have run listeners that ended the drag or moved Mid, so both are
        // tested again before the frequency is written.
        if (draggedBand == band && band == kMid && differs (freqParameter, newFrequency))
            freqGesture.step (*freqParameter, newFrequency);
        if (self == nullptr)
            return;
    }
    repaint();
}

void GlassEq::mouseUp (const juce::MouseEvent&)
{
    const SafePointer<GlassEq> self (this);
    endDrag();
    if (self != nullptr)
        repaint();
}

void GlassEq::endDrag()
{
    // Cleared before the gestures close, so a mouseDrag() arriving meanwhile stops at its first
    // test.
    draggedBand = -1;
    const SafePointer<GlassEq> self (this);
    const ScopedFlag<GlassEq> flag (*this, &GlassEq::busy);
    gainGesture.end();
    if (self == nullptr)
        return;
    freqGesture.end();
}

void GlassEq::mouseDoubleClick (const juce::MouseEvent& e)
{
    const SafePointer<GlassEq> self (this);
    const auto band = pressedBand (e);
    if (self == nullptr || band < 0)
        return;

    auto* const p = parameter (gainSlot (band));
    if (p == nullptr)
        return;

    // The host setter takes normalised values, so 0 dB is converted first; a gain already there
    // returns before a transaction begins.
    const auto zero = p->convertTo0to1 (0.0f);
    if (zero == p->getValue())
        return;

    processor.getGuardedUndo().beginNewTransaction();
    {
        const ScopedInteraction scope (*this);
        const ScopedFlag<GlassEq> flag (*this, &GlassEq::interacting);
        p->beginChangeGesture();
        p->setValueNotifyingHost (zero);
        p->endChangeGesture();
        if (self == nullptr)
            return;
    }
    repaint();
}

void GlassEq::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    const auto steps = wheel.steps (details, e.eventTime.toMilliseconds());
    if (steps == 0)
        return;

    // The wheel acts on the handle under the pointer, not on the selected one; nudge() then
    // selects it, so the arrow keys carry on with the same band.
    const auto band = handleAt (e.position);
    if (band >= 0)
        nudge (band, steps, e.mods.isShiftDown(), false);
}

bool GlassEq::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // An unused key returns false and travels on to the parent components.
    if (selectedBand < 0 || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto fine = mods.isShiftDown();
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Nothing touches the view after this callback, so the handler may close it. Return counts
        // as used even when no handler is set.
        if (onReturnKey)
            onReturnKey (selectedBand);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        nudge (selectedBand, key.getKeyCode() == juce::KeyPress::upKey ? 1 : -1, fine, false);
        return true;
    }
    // For Low and High these keys are left unused, since those bands have no frequency to move.
    if ((key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey) && selectedBand == kMid)
    {
        nudge (kMid, key.getKeyCode() == juce::KeyPress::rightKey ? 1 : -1, fine, true);
        return true;
    }
    return false;
}

void GlassEq::nudge (int band, int steps, bool fine, bool frequency)
{
    if (busy || interacting || ! interactionAllowed (*this))
        return;

    const SafePointer<GlassEq> self (this);
    // Closes an open drag so that its gestures do not overlap the steps. The coalescer is not
    // flushed here, unlike in claim(), so repeated steps can gather in it.
    endDrag();
    if (self == nullptr)
        return;
    claimInteraction (*this);
    // Asked a second time because ending the drag and claiming may have run code that changed the
    // answer.
    if (self == nullptr || ! interactionAllowed (*this))
        return;

    selectedBand = band;
    coalescer.setParameter (parameter (frequency ? midFreq : gainSlot (band)));
    {
        const ScopedInteraction scope (*this);
        const ScopedFlag<GlassEq> flag (*this, &GlassEq::interacting);
        coalescer.step (steps, frequency ? frequencySteps() : gainSteps(), fine);
        if (self == nullptr)
            return;
    }
    repaint();
}

void GlassEq::cancelInteraction()
{
    // Closing the gestures may delete the view, so the coalescer is flushed only if it survived.
    const SafePointer<GlassEq> self (this);
    endDrag();
    if (self != nullptr)
        coalescer.flush();
}

void GlassEq::visibilityChanged()
{
    // A hidden view may not receive its mouseUp(), which would leave a gesture open at the host.
    if (! isVisible())
        cancelInteraction();
}

void GlassEq::parentHierarchyChanged()
{
    // This callback also reports changes further up the tree; only the loss of the direct parent
    // ends an edit.
    if (getParentComponent() == nullptr)
        cancelInteraction();
}
} // namespace tesk::ui::glass
