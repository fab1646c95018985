/*
 * Checks the equaliser view against the engine's own effect, then drives it with synthetic mouse,
 * wheel and key events and watches what reaches the parameters, the undo history and the host. Rig
 * joins a processor, a gesture counter and the view at a fixed size, and table-driven tests build
 * a fresh one per case so that gestures and undo steps count from zero. Values go in through
 * setPlain and come back through plain, both in the parameter's own units. The state tree that
 * undo works on lags behind the parameters, so a test calls flush before it counts transactions.
 */
#include <gtest/gtest.h>

#include <complex>

#include "engine/effects/Equaliser.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/glass/GlassDrawing.h"
#include "ui/glass/GlassEq.h"

namespace
{
using tesk::test::GestureCounter;
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::glass::GlassEq;

constexpr int shift = juce::ModifierKeys::shiftModifier;
// At the design size: the lens 528 px wide, so s = 1 and R = 240.
constexpr float kR = 240.0f, kCentre = 264.0f;

// The id must exist, since the pointer is used unchecked. The value is sent without opening a
// gesture, so setup done this way adds nothing to a counter's begins.
void setPlain (TeskAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

float plain (TeskAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

struct Rig
{
    Rig()
    {
        host.setBounds (0, 0, 600, 600);
        host.addAndMakeVisible (eq);
        eq.setBounds (0, 0, 528, 528);
        processor.undoManager.clearUndoHistory();
    }

    // copyState writes pending parameter values into the state tree before it copies, and the undo
    // manager records that write. Without it the values would wait for the tree's own timer and
    // transactions() could read too low.
    void flush() { processor.parameters.copyState(); }
    // The undo manager lists one description per undoable transaction, so the size of the list is
    // the number of undo steps.
    int transactions() const { return processor.undoManager.getUndoDescriptions().size(); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Declared first because the counter and the view are both built on it; members die in reverse
    // order, so it also outlives them.
    TeskAudioProcessor processor;
    GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    GlassEq eq { processor };
};

// The engine's EQ heard: an impulse through the effect, its spectrum read at f.
double engineDb (const tesk::FxSnapshot& fx, double sampleRate, double f)
{
    // 32768 samples, about 0.68 s at 48 kHz, give the filters' ringing time to die away. All of it
    // runs as a single block, which is why prepare is given n as well.
    constexpr int n = 1 << 15;
    std::vector<float> left (n, 0.0f), right (n, 0.0f);
    left[0] = right[0] = 1.0f;
    tesk::Equaliser eq;
    eq.prepare (sampleRate, n);
    eq.process (left.data(), right.data(), n, fx);

    // A Fourier sum at the single frequency f. The input is one sample of height 1, whose spectrum
    // has magnitude 1 everywhere, so the magnitude of the sum is the gain itself without scaling:
    // an impulse passed through unchanged gives 1, which is 0 dB.
    std::complex<double> sum;
    const auto w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (left[static_cast<size_t> (i)]) * std::polar (1.0, -w * i);
    return 20.0 * std::log10 (std::abs (sum));
}

// Both sides get the same settings: the view computes its curve, the engine filters a real
// impulse, and the two may differ by 0.05 dB at each frequency tested.
TEST (GlassEq, ResponseIsWhatTheEnginesEqRenders)
{
    struct Case
    {
        float low, mid, midHz, high, tilt;
        double hostRate, engineRate; // a host rate of 0 (before prepare) draws at 48 kHz
    };
    const Case cases[] {
        { 0, 0, 900, 0, 0, 48000, 48000 },
        { 6, -4, 1200, 3, 0, 48000, 48000 },
        { -15, 15, 100, 15, 0, 44100, 44100 },
        { 3, 9, 8000, -12, 1, 96000, 96000 },
        { 0, -15, 450, 0, -1, 0, 48000 },
        { 12, 0, 900, 12, 0.5f, 22050, 22050 },   // the high shelf at 6 kHz still
        { -6, 6, 3000, 15, 0, 12000, 12000 },     // the high shelf pulled down to 5.7 kHz
    };

    for (const auto& c : cases)
    {
        Rig rig;
        setPlain (rig.processor, "eqLowGain", c.low);
        setPlain (rig.processor, "eqMidGain", c.mid);
        setPlain (rig.processor, "eqMidFreq", c.midHz);
        setPlain (rig.processor, "eqHighGain", c.high);
        setPlain (rig.processor, "eqTilt", c.tilt);
        rig.processor.setRateAndBufferSizeDetails (c.hostRate, 512);

        // Filled from the parameters and not from the table, so any rounding done by a parameter's
        // range reaches the engine and the view alike.
        tesk::FxSnapshot fx;
        fx.eqLowGain = plain (rig.processor, "eqLowGain");
        fx.eqMidGain = plain (rig.processor, "eqMidGain");
        fx.eqMidFreq = plain (rig.processor, "eqMidFreq");
        fx.eqHighGain = plain (rig.processor, "eqHighGain");
        fx.eqTilt = plain (rig.processor, "eqTilt");

        for (const auto f : { 30.0, 60.0, 120.0, 250.0, 900.0, 2000.0, 4500.0, 5700.0, 9000.0, 16000.0 })
        {
            // Leaves out frequencies close to or above half the engine's rate. At 12000 Hz the
            // limit is 5880 Hz, so 5700 Hz is still compared and 9000 Hz is not.
            if (f >= 0.49 * c.engineRate)
                continue;
            EXPECT_NEAR (rig.eq.responseDb (f), engineDb (fx, c.engineRate, f), 0.05)
                << "at " << f << " Hz, host rate " << c.hostRate << ", low " << c.low << ", tilt " << c.tilt;
        }
    }
}

TEST (GlassEq, TiltLeansTheShelvesAgainstEachOther)
{
    Rig rig;
    // Measured before the tilt is set, so the checks below look at the change alone: full tilt
    // takes 3 dB from the lows and gives 3 dB to the highs.
    const auto flatLow = rig.eq.responseDb (30.0), flatHigh = rig.eq.responseDb (17000.0);
    setPlain (rig.processor, "eqTilt", 1.0f);
    EXPECT_NEAR (rig.eq.responseDb (30.0) - flatLow, -3.0f, 0.1f);
    EXPECT_NEAR (rig.eq.responseDb (17000.0) - flatHigh, 3.0f, 0.1f);
}

// A handle's height is the response of the whole curve at its frequency, not its band's own gain,
// and 18 dB corresponds to 0.42 R, or 100.8 px. Flat settings therefore put Low on the centre line
// at 264.
TEST (GlassEq, HandlesSitOnTheCurveWithinEighteenDecibels)
{
    Rig rig;
    const auto y0 = kCentre;
    EXPECT_NEAR (rig.eq.handlePosition (GlassEq::kLow).y, y0, 0.01f);
    EXPECT_NEAR (rig.eq.handlePosition (GlassEq::kMid).x, tesk::ui::glass::logFrequencyX (900.0, kCentre, kR), 0.01f);

    // Low shelf and mid peak both at +15 dB over 100 Hz: more than 18 dB at the Low handle.
    setPlain (rig.processor, "eqLowGain", 15.0f);
    setPlain (rig.processor, "eqMidGain", 15.0f);
    setPlain (rig.processor, "eqMidFreq", 100.0f);
    // Proves that the curve really passes the limit here; otherwise the next check would not
    // exercise the clamp. The handle then stops at 264 - 100.8 = 163.2.
    ASSERT_GT (rig.eq.responseDb (60.0), 18.0f);
    EXPECT_NEAR (rig.eq.handlePosition (GlassEq::kLow).y, y0 - 0.42f * kR, 0.01f);

    // The grab radius lies between 13 and 14 px at this size, and a point outside it gives -1, the
    // value for no band.
    const auto high = rig.eq.handlePosition (GlassEq::kHigh);
    EXPECT_EQ (rig.eq.handleAt (high + juce::Point<float> (13.0f, 0.0f)), GlassEq::kHigh);
    EXPECT_EQ (rig.eq.handleAt (high + juce::Point<float> (0.0f, 14.0f)), -1);
}

TEST (GlassEq, DragsMoveGainsAndMidFrequencyWithinTheirRangesAsOneUndoStep)
{
    struct Case
    {
        int band;
        juce::Point<float> move;
        int keys;
        float gain, midHz;
    };
    const auto up = -0.42f * kR; // a full 18 dB of travel
    // Vertical travel is 18 dB per 100.8 px and sideways travel a factor of 600 per 2 R, with
    // Shift cutting both to a tenth. So -up / 2 is 50.4 px downwards, giving -9 dB, and the last
    // case multiplies 900 Hz by 600^0.1, about 1.9, ending near 1706 Hz.
    const Case cases[] {
        { GlassEq::kLow, { 0, up }, 0, 15.0f, 900.0f },            // stops at +15 dB
        { GlassEq::kLow, { 0, up }, shift, 1.8f, 900.0f },
        { GlassEq::kHigh, { 2 * kR, -up / 2 }, 0, -9.0f, 900.0f }, // sideways does nothing for a shelf
        { GlassEq::kMid, { 2 * kR, 0 }, 0, 0.0f, 8000.0f },        // 900 Hz times 600, stopped
        { GlassEq::kMid, { -2 * kR, 0 }, 0, 0.0f, 100.0f },
        { GlassEq::kMid, { 2 * kR, 0 }, shift, 0.0f, 900.0f * std::pow (600.0f, 0.1f) },
    };
    // Indexed by band, so the order must follow the values of kLow, kMid and kHigh.
    const char* const gainIds[] { "eqLowGain", "eqMidGain", "eqHighGain" };

    for (const auto& c : cases)
    {
        Rig rig;
        const auto from = rig.eq.handlePosition (c.band);
        // In three moves, so that one drag is several steps.
        tesk::test::drag (rig.eq, from, { from + c.move / 3.0f, from + c.move * 2.0f / 3.0f, from + c.move }, c.keys);
        rig.flush();

        auto& gain = rig.parameter (gainIds[c.band]);
        auto& freq = rig.parameter ("eqMidFreq");
        EXPECT_NEAR (plain (rig.processor, gainIds[c.band]), c.gain, 0.02f) << c.band;
        EXPECT_NEAR (plain (rig.processor, "eqMidFreq"), c.midHz, 1.0f) << c.band;
        EXPECT_EQ (rig.transactions(), 1) << "one undo step per drag";

        // A gesture begins only for a parameter that the drag actually changes. The sideways Mid
        // cases leave the gain at 0 dB and must not open one for it, while each Mid case moves the
        // frequency and opens exactly one there.
        const auto gainMoved = std::abs (c.gain) > 0.0f;
        EXPECT_EQ (rig.counter.of (gain).begins, gainMoved ? 1 : 0);
        EXPECT_EQ (rig.counter.open (gain), 0);
        EXPECT_EQ (rig.counter.of (freq).begins, c.band == GlassEq::kMid ? 1 : 0);
        EXPECT_EQ (rig.counter.open (freq), 0);
        EXPECT_EQ (rig.counter.of (gain).changesOutsideGesture + rig.counter.of (freq).changesOutsideGesture, 0);
        // The selection outlasts the drag, because wheel and arrow keys go on using it; only the
        // dragged band returns to -1.
        EXPECT_EQ (rig.eq.getSelectedBand(), c.band);
        EXPECT_EQ (rig.eq.getDraggedBand(), -1);
    }
}

// Another control of the editor that takes the pointer.
struct OtherControl : juce::Component, tesk::ui::InteractionGroup
{
    void cancelInteraction() override {}
};

// A drag can end without a mouse-up. Each way must close the open gestures at once, or the host
// would go on believing that the user holds the control.
TEST (GlassEq, HidingUnparentingOrAnotherControlsPressEndsTheDrag)
{
    enum Way { hide, unparent, otherPress };
    for (const auto way : { hide, unparent, otherPress })
    {
        Rig rig;
        OtherControl other;
        rig.host.addAndMakeVisible (other);
        const auto from = rig.eq.handlePosition (GlassEq::kMid);
        rig.eq.mouseDown (mouseAt (rig.eq, from, leftButton()));
        // Moves diagonally so that gain and frequency both change and both gestures are open
        // before the interruption.
        rig.eq.mouseDrag (mouseAt (rig.eq, from + juce::Point<float> (20, -20), leftButton(), 0, 1, from));
        auto& gain = rig.parameter ("eqMidGain");
        auto& freq = rig.parameter ("eqMidFreq");
        ASSERT_EQ (rig.counter.open (gain), 1);
        ASSERT_EQ (rig.counter.open (freq), 1);

        if (way == unparent)
            rig.host.removeChildComponent (&rig.eq);
        else if (way == hide)
            rig.eq.setVisible (false);
        else
            tesk::ui::claimInteraction (other);
        EXPECT_EQ (rig.counter.open (gain), 0) << way;
        EXPECT_EQ (rig.counter.open (freq), 0) << way;
        EXPECT_EQ (rig.eq.getDraggedBand(), -1) << way;

        // The rest of the drag moves nothing.
        const auto moved = plain (rig.processor, "eqMidGain");
        // Sits at a different height from the earlier move, 60 px up instead of 20, so a drag that
        // was still alive would show as a changed gain.
        rig.eq.mouseDrag (mouseAt (rig.eq, from + juce::Point<float> (40, -60), leftButton(), 0, 1, from));
        EXPECT_EQ (plain (rig.processor, "eqMidGain"), moved) << way;
    }
}

TEST (GlassEq, DoubleClickResetsOnlyTheGain)
{
    Rig rig;
    setPlain (rig.processor, "eqMidGain", 6.0f);
    setPlain (rig.processor, "eqMidFreq", 2000.0f);
    // Flush first, then clear: the setup's values must be in the tree before the history is
    // emptied, or they would be recorded later and counted with the double-click.
    rig.flush();
    rig.processor.undoManager.clearUndoHistory();

    const auto at = rig.eq.handlePosition (GlassEq::kMid);
    rig.eq.mouseDoubleClick (mouseAt (rig.eq, at, leftButton(), 0, 2));
    rig.flush();
    EXPECT_NEAR (plain (rig.processor, "eqMidGain"), 0.0f, 1e-4f);
    EXPECT_NEAR (plain (rig.processor, "eqMidFreq"), 2000.0f, 0.5f);
    EXPECT_EQ (rig.transactions(), 1);
    EXPECT_EQ (rig.counter.of (rig.parameter ("eqMidGain")).begins, 1);

    // Already at 0 dB: nothing to undo and nothing told to the host.
    rig.eq.mouseDoubleClick (mouseAt (rig.eq, rig.eq.handlePosition (GlassEq::kMid), leftButton(), 0, 2));
    rig.flush();
    EXPECT_EQ (rig.transactions(), 1);
    EXPECT_EQ (rig.counter.of (rig.parameter ("eqMidGain")).begins, 1);
}

TEST (GlassEq, WheelAndArrowsStepOnAGridAsOneGesturePerBurst)
{
    struct Case
    {
        float start;
        int keys;
        float expected;
    };
    // A step goes to the next whole decibel and does not simply add one: 2.5 becomes 3, while 3
    // becomes 4. Shift steps by 0.1, and at the 15 dB limit a further notch leaves the value
    // alone.
    const Case cases[] { { 2.5f, 0, 3.0f }, { 3.0f, 0, 4.0f }, { 3.0f, shift, 3.1f }, { 14.5f, 0, 15.0f }, { 15.0f, 0, 15.0f } };
    for (const auto& c : cases)
    {
        Rig rig;
        setPlain (rig.processor, "eqLowGain", c.start);
        const auto at = rig.eq.handlePosition (GlassEq::kLow);
        rig.eq.mouseWheelMove (mouseAt (rig.eq, at, juce::ModifierKeys (c.keys)), tesk::test::notch());
        EXPECT_NEAR (plain (rig.processor, "eqLowGain"), c.expected, 1e-3f) << c.start;
        EXPECT_EQ (rig.eq.getSelectedBand(), GlassEq::kLow);
    }

    Rig rig;
    auto& eq = rig.eq;
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "nothing selected";

    // The wheel selects the band under the pointer, which gives the arrow keys a target. This
    // notch lifts High to +1 dB, so the two Down presses below bring it to 0 and then -1.
    eq.mouseWheelMove (mouseAt (eq, eq.handlePosition (GlassEq::kHigh), {}), tesk::test::notch());
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))) << "Left / Right move only Mid";
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_NEAR (plain (rig.processor, "eqHighGain"), -1.0f, 1e-3f);
    // Returning false leaves a key with a modifier such as Ctrl free for other handlers.
    EXPECT_FALSE (eq.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));

    eq.mouseWheelMove (mouseAt (eq, eq.handlePosition (GlassEq::kMid), {}), tesk::test::notch (-0.42f));
    // Points of the frequency grid are powers of 1.1. 900 Hz lies between 1.1^71, about 869 Hz,
    // and 1.1^72, about 956 Hz, so Right goes to the latter.
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // 900 Hz lies between points of the 1.1 ratio grid: the step lands on the next one up.
    EXPECT_NEAR (plain (rig.processor, "eqMidFreq"), std::pow (1.1f, 72.0f), 0.5f);

    int returned = -1;
    eq.onReturnKey = [&returned] (int band) { returned = band; };
    EXPECT_TRUE (eq.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (returned, GlassEq::kMid);

    // Each burst of steps on one parameter is one host gesture, closed when the burst ends.
    auto& high = rig.parameter ("eqHighGain");
    auto& mid = rig.parameter ("eqMidGain");
    // The wheel notch and both Down presses on High share this one gesture.
    EXPECT_EQ (rig.counter.of (high).begins, 1);
    EXPECT_EQ (rig.counter.open (high), 0) << "moving to another parameter ended the first burst";
    EXPECT_EQ (rig.counter.of (mid).begins, 1);
    // No event marks the end of a burst, so the gesture closes after a pause; the message loop has
    // to run for that to happen.
    tesk::test::runFor (600);
    EXPECT_EQ (rig.counter.open (mid), 0);
    EXPECT_EQ (rig.counter.open (rig.parameter ("eqMidFreq")), 0);
}
} // namespace
