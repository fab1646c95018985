/*
 * Compares the filter view's measured curve with the engine's voice filter playing sines, then
 * checks when the view measures again and how dragging and double-clicking change cutoff and
 * resonance. Rig holds the processor, gesture counter and view, and its paint draws into an
 * off-screen image, which is what triggers a measurement. Tests therefore set parameters, choose
 * the shown filter, paint, and only then read the curve. Undo steps are counted after flush has
 * moved the values into the state tree.
 */
#include <gtest/gtest.h>

#include <complex>

#include "engine/filters/VoiceFilter.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/glass/GlassFilter.h"

namespace
{
using tesk::test::GestureCounter;
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::glass::GlassFilter;

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr float kR = 240.0f;

struct Rig
{
    Rig()
    {
        host.setBounds (0, 0, 600, 600);
        host.addAndMakeVisible (view);
        view.setBounds (0, 0, 528, 528);
        processor.undoManager.clearUndoHistory();
    }

    // Works in the parameter's own units and opens no gesture, so the counter books such changes
    // as made outside one.
    void set (const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    // Calls the view's paint directly, so a measurement happens at a known moment instead of
    // whenever the message loop gets round to repainting.
    void paint()
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
    }
    // copyState first writes pending parameter values into the tree, where the undo manager sees
    // them.
    void flush() { processor.parameters.copyState(); }

    TeskAudioProcessor processor;
    GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    GlassFilter view { processor };
};

// The engine's filter on a steady sine at 48 kHz for middle C: its gain in dB at f.
double sineGainDb (const tesk::FilterSettings& settings, double f)
{
    tesk::VoiceFilter filter;
    filter.init();
    // Half a second of sound, of which only the last 0.2 s is measured; the 14400 samples before
    // it let the filter settle. n must stay a multiple of block, here 750 blocks, or the last call
    // to process would run past the buffers.
    constexpr int n = 24000, tail = 9600, block = 32;
    std::vector<float> l (n), r (n);
    for (int i = 0; i < n; ++i)
        l[static_cast<size_t> (i)] = r[static_cast<size_t> (i)] = 0.05f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * f * i / 48000.0));
    for (int start = 0; start < n; start += block)
    {
        // The filter is updated before each block with the pitch of middle C, note 60, to match
        // the note that the view draws for.
        filter.update (settings, 261.63, 60, 48000.0, block);
        filter.process (l.data() + start, r.data() + start, block, settings);
    }

    std::complex<double> sum;
    for (int i = n - tail; i < n; ++i)
        sum += static_cast<double> (l[static_cast<size_t> (i)]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * i / 48000.0);
    // A sine of height a sums to about a * tail / 2, so doubling, dividing by tail and then by the
    // input's 0.05 leaves the gain. An unchanged sine sums to 240, and 2 * 240 / 9600 / 0.05 = 1,
    // or 0 dB.
    return 20.0 * std::log10 (2.0 * std::abs (sum) / tail / 0.05);
}

TEST (GlassFilter, CurveIsWhatTheEnginesFilterDoesToASine)
{
    struct Case
    {
        int filter, model;
        float cutoff, reso, drive, morph;
        bool steep;
    };
    const Case cases[] {
        { 1, tesk::VoiceFilter::svf, 1000.0f, 0.15f, 0.0f, 0.0f, true },
        { 1, tesk::VoiceFilter::svf, 3000.0f, 0.5f, 0.0f, 0.5f, false },
        { 2, tesk::VoiceFilter::ladder, 800.0f, 0.3f, 0.0f, 0.0f, true },
        { 2, tesk::VoiceFilter::formant, 1500.0f, 0.4f, 0.0f, 0.3f, true },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        // Builds ids such as flt1Cutoff from the filter's number and a suffix. The result is a
        // temporary, so its raw text may only be used within the same expression, as the calls
        // here do.
        const auto id = [&c] (const char* suffix) { return "flt" + juce::String (c.filter) + suffix; };
        const auto set = [&] (const char* suffix, float v) { rig.set (id (suffix).toRawUTF8(), v); };
        set ("Model", static_cast<float> (c.model));
        set ("Cutoff", c.cutoff);
        set ("Reso", c.reso);
        set ("Drive", c.drive);
        set ("Morph", c.morph);
        set ("Slope", c.steep ? 1.0f : 0.0f);
        set ("Keytrack", 1.0f); // the glass draws for middle C without key tracking
        set ("Mix", 0.5f);      // and the filter alone, wet
        rig.view.showFilter (c.filter);
        rig.paint();

        tesk::FilterSettings s;
        s.on = true;
        s.model = c.model;
        // Read back from the parameter, so that any rounding by its range affects the engine's
        // filter and the view alike.
        s.cutoff = rig.plain (id ("Cutoff").toRawUTF8());
        s.resonance = c.reso;
        s.drive = c.drive;
        s.morph = c.morph;
        s.slope24 = c.steep;
        s.antiAlias = false;

        const auto& curve = rig.view.curve (c.filter);
        for (int i = 8; i < GlassFilter::kPoints; i += 12)
        {
            // Point i of the curve lies at 30 * 600^(i / 159) Hz, from 30 Hz at 0 to 18 kHz at
            // 159. The first one compared, i = 8, is at about 41 Hz.
            const auto f = 30.0 * std::pow (600.0, i / 159.0);
            const auto heard = sineGainDb (s, f);
            if (heard < -50.0)
                continue; // far down the stop band the impulse's window leaks
            EXPECT_NEAR (curve[static_cast<size_t> (i)], heard, 1.0) << "model " << c.model << " at " << f << " Hz";
        }
    }
}

// Measurements are cached between paints, and the counter shows when the cache was renewed.
TEST (GlassFilter, MeasuresOnlyAfterAFilterParameterOrTheShownFilterChanged)
{
    Rig rig;
    rig.paint();
    rig.paint();
    EXPECT_EQ (rig.view.measurements(), 1);

    rig.set ("eqLowGain", 6.0f);
    rig.paint();
    EXPECT_EQ (rig.view.measurements(), 1) << "not a filter parameter";

    rig.set ("flt2Cutoff", 500.0f);
    rig.paint();
    EXPECT_EQ (rig.view.measurements(), 2) << "the other filter's outline is measured too";
    // A copy, not a reference, so that it keeps this curve when the view measures again.
    const auto lowered = rig.view.curve (2);

    // Asking twice for the same filter costs one measurement, made at the next paint.
    rig.view.showFilter (2);
    rig.view.showFilter (2);
    rig.paint();
    EXPECT_EQ (rig.view.measurements(), 3);

    // Always at 48 kHz, whatever the host runs at.
    rig.processor.setRateAndBufferSizeDetails (96000.0, 256);
    // Going to 20 kHz and back notifies of changes yet ends at the old 500 Hz, so the curve can be
    // compared point for point with the copy taken at the former host rate.
    rig.set ("flt2Cutoff", 20000.0f);
    rig.set ("flt2Cutoff", 500.0f);
    rig.paint();
    EXPECT_EQ (rig.view.curve (2), lowered);
    // Point 150 is near 12.5 kHz and point 20 near 67 Hz, so this confirms that the compared curve
    // really is a low-pass at 500 Hz and not a flat line.
    EXPECT_LT (lowered[150], lowered[20] - 40.0f);
}

TEST (GlassFilter, DragMovesCutoffSidewaysAndResonanceUpAsOneUndoStep)
{
    struct Case
    {
        float cutoff, reso;
        juce::Point<float> move;
        int keys;
        float expectedCutoff, expectedReso;
    };
    // Sideways, 2 R multiplies the cutoff by 600: 30 Hz reaches 18 kHz, while 100 Hz would reach
    // 60 kHz and stops at 20 kHz. Vertically, 0.8 R covers the whole resonance range from 0 to 1.
    // Shift takes a tenth of either, so the last case goes from 0.5 down to 0.4.
    const Case cases[] {
        { 30.0f, 0.15f, { 2 * kR, 0 }, 0, 18000.0f, 0.15f },
        { 100.0f, 0.15f, { 2 * kR, 0 }, 0, 20000.0f, 0.15f },
        { 1000.0f, 0.15f, { 2 * kR, 0 }, shift, 1000.0f * std::pow (600.0f, 0.1f), 0.15f },
        { 1000.0f, 0.0f, { 0, -0.8f * kR }, 0, 1000.0f, 1.0f },
        { 1000.0f, 0.5f, { 0, 0.8f * kR }, shift, 1000.0f, 0.4f },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.set ("flt1Cutoff", c.cutoff);
        rig.set ("flt1Reso", c.reso);
        rig.paint();
        rig.flush();
        rig.processor.undoManager.clearUndoHistory();

        // The setup above already changed both parameters outside a gesture, so the drag is judged
        // by whether this sum grows.
        const auto outsideBefore = rig.counter.of (rig.parameter ("flt1Cutoff")).changesOutsideGesture
                                   + rig.counter.of (rig.parameter ("flt1Reso")).changesOutsideGesture;
        const auto from = rig.view.handlePosition();
        tesk::test::drag (rig.view, from, { from + c.move * 0.5f, from + c.move }, c.keys);
        rig.flush();
        EXPECT_NEAR (rig.plain ("flt1Cutoff"), c.expectedCutoff, c.expectedCutoff * 1e-3f);
        EXPECT_NEAR (rig.plain ("flt1Reso"), c.expectedReso, 1e-3f);
        EXPECT_EQ (rig.processor.undoManager.getUndoDescriptions().size(), 1);
        for (const auto* id : { "flt1Cutoff", "flt1Reso" })
        {
            // At most one and not exactly one, because each case moves in a single direction and
            // may leave the other parameter untouched.
            EXPECT_LE (rig.counter.of (rig.parameter (id)).begins, 1) << id;
            EXPECT_EQ (rig.counter.open (rig.parameter (id)), 0) << id;
        }
        EXPECT_EQ (rig.counter.of (rig.parameter ("flt1Cutoff")).changesOutsideGesture
                       + rig.counter.of (rig.parameter ("flt1Reso")).changesOutsideGesture,
                   outsideBefore);
        EXPECT_FALSE (rig.view.isDragging());
    }
}

// The drag writes to the parameters of the shown filter, so switching filters has to close its
// gestures just as hiding the view does.
TEST (GlassFilter, SwitchingTheShownFilterOrHidingEndsTheDrag)
{
    for (const bool hide : { false, true })
    {
        Rig rig;
        rig.set ("flt1Cutoff", 1000.0f);
        rig.paint();
        const auto from = rig.view.handlePosition();
        rig.view.mouseDown (mouseAt (rig.view, from, leftButton()));
        // Diagonal, so that cutoff and resonance both have a gesture open when the drag is cut
        // short.
        rig.view.mouseDrag (mouseAt (rig.view, from + juce::Point<float> (30, -30), leftButton(), 0, 1, from));
        auto& cutoff = rig.parameter ("flt1Cutoff");
        auto& reso = rig.parameter ("flt1Reso");
        ASSERT_EQ (rig.counter.open (cutoff), 1);
        ASSERT_EQ (rig.counter.open (reso), 1);

        if (hide)
            rig.view.setVisible (false);
        else
            rig.view.showFilter (2);
        EXPECT_EQ (rig.counter.open (cutoff), 0);
        EXPECT_EQ (rig.counter.open (reso), 0);
        EXPECT_FALSE (rig.view.isDragging());
    }
}

TEST (GlassFilter, DoubleClickResetsCutoffAndResonanceOfTheShownFilter)
{
    Rig rig;
    rig.set ("flt2Cutoff", 700.0f);
    rig.set ("flt2Reso", 0.6f);
    // Filter 1 is moved off its default too; otherwise a reset that touched both filters would go
    // unnoticed.
    rig.set ("flt1Cutoff", 700.0f);
    rig.view.showFilter (2);
    rig.paint();

    rig.view.mouseDoubleClick (mouseAt (rig.view, rig.view.handlePosition(), leftButton(), 0, 2));
    EXPECT_NEAR (rig.plain ("flt2Cutoff"), 20000.0f, 1.0f);
    EXPECT_NEAR (rig.plain ("flt2Reso"), 0.15f, 1e-4f);
    EXPECT_NEAR (rig.plain ("flt1Cutoff"), 700.0f, 0.5f);
    EXPECT_EQ (rig.counter.of (rig.parameter ("flt2Cutoff")).begins, 1);

    // At the defaults already: no host gesture.
    rig.paint();
    rig.view.mouseDoubleClick (mouseAt (rig.view, rig.view.handlePosition(), leftButton(), 0, 2));
    // Both counts stay at one: the first double-click opened a gesture for each parameter, and the
    // second finds nothing to change.
    EXPECT_EQ (rig.counter.of (rig.parameter ("flt2Cutoff")).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.parameter ("flt2Reso")).begins, 1);
}

// handlePosition still returns a point for this model, so hitsHandle is what tells whether it can
// be grabbed. A drag started there must open no gesture.
TEST (GlassFilter, TheGlassModelHasNoPointToDrag)
{
    Rig rig;
    rig.set ("flt1Model", static_cast<float> (tesk::VoiceFilter::glass));
    rig.set ("flt1Cutoff", 1000.0f);
    rig.paint();
    const auto at = rig.view.handlePosition();
    EXPECT_FALSE (rig.view.hitsHandle (at));

    tesk::test::drag (rig.view, at, { at + juce::Point<float> (50, -50) });
    EXPECT_NEAR (rig.plain ("flt1Cutoff"), 1000.0f, 0.5f);
    EXPECT_EQ (rig.counter.of (rig.parameter ("flt1Cutoff")).begins, 0);

    // Its curve is still measured, and rings well above the floor.
    const auto& curve = rig.view.curve (1);
    EXPECT_GT (*std::max_element (curve.begin(), curve.end()), -40.0f);
}
} // namespace
