/*
 * Drives the effect rack with synthetic mouse, wheel and key events against a real processor, then
 * reads back the power parameters, the chosen row and the callbacks. Each test builds its own rig,
 * which puts the rack into an interaction host and records what it reports. Switching a row's
 * power and choosing a row are separate paths, and the tests check that one does not trigger the
 * other. Within a test the clicks and keys build on the state left by earlier ones.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/EffectRack.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::EffectRack;

// Names and ids are matched by position: entry 2 is "Saturation" here and "fxSatOn" below, so both
// lists must keep the same order.
const juce::StringArray kNames { "EQ", "Compressor", "Saturation", "Chorus", "Phaser", "Flanger", "Delay", "Reverb", "Utility" };
const juce::StringArray kIds { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };

// The Effects page's rack: rows 60 px tall, keys 10 to 36 px from the left.
struct Rig
{
    explicit Rig (juce::StringArray names = kNames, juce::StringArray ids = kIds)
        : rack (processor.parameters, std::move (names), std::move (ids), { 648, 104, 168, 540 })
    {
        host.setBounds (0, 0, 1000, 700);
        host.addAndMakeVisible (rack);
        // The area is 4 px larger than the rack's own rectangle on the left and top, which is why
        // the points below are shifted by 4.
        rack.setBounds (rack.area);
        rack.onChange = [this] (int r) { changes.push_back (r); };
        rack.onPowerToggle = [this] { ++toggles; };
    }
    // Points in the rack's own rectangle (the component starts 4 px outside it).
    static juce::Point<float> at (float x, float y) { return { x + 4, y + 4 }; }
    // The press and the release can be at different points; the release event also carries the
    // press position, as a real drag would.
    void click (juce::Point<float> down, juce::Point<float> up)
    {
        rack.mouseDown (mouseAt (rack, down, leftButton()));
        rack.mouseUp (mouseAt (rack, up, {}, 0, 1, down));
    }
    bool on (const char* id) { return processor.parameters.getParameter (id)->getValue() > 0.5f; }

    // The processor is declared first because the counter and the rack are built from it, and
    // members are destroyed in reverse, so it outlives both.
    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    EffectRack rack;
    std::vector<int> changes;
    int toggles = 0;
};

TEST (EffectRack, AKeySwitchesOnReleaseLeftOfItsEdgeWhereverTheReleaseIsUpOrDown)
{
    Rig rig;
    // Remembered before any click so the end of the test can show that switching effects left the
    // order property alone.
    const auto order = rig.processor.parameters.state.getProperty ("fxOrder");

    // All presses land at y 150, which is row 2 (150 / 60 = 2.5), so they concern Saturation. The
    // expected state and toggle count carry over from one click to the next: on, off, unchanged,
    // on.
    const struct
    {
        juce::Point<float> down, up;
        bool satOn;
        int toggles;
    } clicks[] { { Rig::at (20, 150), Rig::at (20, 150), true, 1 },   // on the key
                 { Rig::at (20, 150), Rig::at (39, 270), false, 2 },  // released two rows lower, left of 36 + 4
                 { Rig::at (20, 150), Rig::at (41, 150), false, 2 },  // released to the right, over the name
                 { Rig::at (2, 150), Rig::at (2, 150), true, 3 } };   // the margin left of the key counts
    for (const auto& c : clicks)
    {
        rig.click (c.down, c.up);
        EXPECT_EQ (rig.on ("fxSatOn"), c.satOn);
        EXPECT_EQ (rig.toggles, c.toggles);
    }
    // Four clicks but three gestures: the one released over the name must not open a gesture on
    // the parameter.
    EXPECT_EQ (rig.counter.of (*rig.processor.parameters.getParameter ("fxSatOn")).begins, 3);
    EXPECT_TRUE (rig.changes.empty()) << "a key press does not choose its row";

    // No click above chose a row, so the choice is still row 0 and Space acts on the EQ.
    EXPECT_TRUE (rig.rack.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (rig.on ("fxEqOn")) << "Space switches the chosen row";
    EXPECT_EQ (rig.processor.parameters.state.getProperty ("fxOrder"), order) << "the rack never touches the effect order";
}

TEST (EffectRack, NamesChooseOnPressAndWheelAndArrowsMoveTheChoice)
{
    Rig rig;
    // y 200 falls in row 3 (200 / 60 = 3.33), and x 100 is right of the key, so the press chooses
    // the row at once, without a release.
    rig.rack.mouseDown (mouseAt (rig.rack, Rig::at (100, 200), leftButton()));
    EXPECT_EQ (rig.rack.getSelected(), 3);

    EXPECT_TRUE (rig.rack.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    rig.rack.mouseWheelMove (mouseAt (rig.rack, {}, {}, 1000), tesk::test::notch (-3.0f));
    rig.rack.mouseWheelMove (mouseAt (rig.rack, {}, {}, 2000), tesk::test::notch (-0.42f));
    EXPECT_EQ (rig.changes, (std::vector<int> { 3, 2, 3, 4 })) << "one row per wheel event, down for a negative count";

    rig.rack.select (0);
    // Emptied so that the check below sees only what the key and the wheel report.
    rig.changes.clear();
    EXPECT_TRUE (rig.rack.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    rig.rack.mouseWheelMove (mouseAt (rig.rack, {}, {}, 3000), tesk::test::notch (0.42f));
    EXPECT_TRUE (rig.changes.empty()) << "nothing above the first row";
    // An index past the end is clamped to the last of the nine rows, 8.
    rig.rack.select (20);
    EXPECT_EQ (rig.rack.getSelected(), 8);
    EXPECT_FALSE (rig.rack.keyPressed (juce::KeyPress ('x')));

    // Rows include their top edge and exclude their bottom one: 59.9 is row 0 and 60 is row 1.
    // Nine rows end at 540, so 540 already gives -1.
    const struct
    {
        float y;
        int row;
    } rows[] { { -1, -1 }, { 0, 0 }, { 59.9f, 0 }, { 60, 1 }, { 539, 8 }, { 540, -1 } };
    for (const auto& r : rows)
        EXPECT_EQ (rig.rack.rowIndexAt (r.y + 4), r.row) << r.y;
}

TEST (EffectRack, AlwaysNineRowsAndRowsWithoutAParameterStayOff)
{
    Rig rig ({ "EQ", "Delay" }, { "fxEqOn", "noSuchParameter" });
    // y 90 is in row 1, whose id matches no parameter.
    rig.click (Rig::at (20, 90), Rig::at (20, 90));
    EXPECT_EQ (rig.toggles, 0) << "no parameter: the key does nothing";
    EXPECT_FALSE (rig.rack.isPowered (1));
    rig.rack.select (8);
    EXPECT_EQ (rig.rack.getSelected(), 8) << "the ninth row exists without a name";
    // The 4 px margin, eight rows of 60 px, then half a row down and half of the 26 px key back
    // up: 501.
    EXPECT_FLOAT_EQ (rig.rack.keyBounds (8).getY(), 4 + 8 * 60 + 30 - 13);

    // Painting nine rows with two names draws and does not crash.
    const auto image = rig.rack.createComponentSnapshot (rig.rack.getLocalBounds());
    EXPECT_TRUE (image.isValid());
}
} // namespace
