/*
 * Checks a key that switches an on/off parameter: which presses, releases and keys flip it, how
 * its light eases, and how its art and area follow from its height. Rig builds the key on a real
 * parameter under a host that can be made busy, and click sends a press and a release that may lie
 * at different points. A handler set on the key can take over the change or even destroy the key
 * during the toggle. The light moves only through tick or finish, so tests must call one of them
 * before they expect its final level.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/art/Store.h"
#include "ui/obj/SwitchKey.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::SwitchKey;

struct Rig
{
    // An empty caption rectangle leaves the area as the key with its margin alone.
    explicit Rig (const char* id = "fxSatOn", juce::Rectangle<int> keyRect = { 100, 100, 80, 30 }, juce::Rectangle<int> caption = {})
        : key (processor.parameters, { id, "Sat", "Saturation\nTurns the saturation on.", keyRect, caption })
    {
        host.setBounds (0, 0, 400, 300);
        host.addAndMakeVisible (key);
        key.setBounds (key.area);
        processor.undoManager.clearUndoHistory();
    }

    // The key bears its parameter's id as its component name, so this finds the right parameter
    // for whichever id the rig was built with.
    juce::RangedAudioParameter& parameter() { return *processor.parameters.getParameter (key.getName()); }
    bool value() { return parameter().getValue() > 0.5f; }
    void click (juce::Point<float> at, juce::Point<float> releaseAt)
    {
        key.mouseDown (mouseAt (key, at, leftButton()));
        // Passes the press position along as the origin, so the release belongs to that press even
        // when it lies elsewhere.
        key.mouseUp (mouseAt (key, releaseAt, {}, 0, 1, at));
    }
    int ticksUntilStill()
    {
        int moving = 0;
        // Counts only the ticks that report movement; the limit of 100 ends the loop if the light
        // never settles.
        while (key.tick (16.67f) && moving < 100)
            ++moving;
        return moving;
    }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    // Declared last so that it is destroyed before the host and the processor it depends on.
    SwitchKey key;
};

TEST (SwitchKey, ClickFlipsTheParameterAsOneGestureAndTheLedEases)
{
    Rig rig;
    ASSERT_FALSE (rig.value());
    EXPECT_FLOAT_EQ (rig.key.getLight(), 0.0f);

    const juce::Point<float> inside (40, 20);
    rig.click (inside, inside);
    EXPECT_TRUE (rig.value());
    EXPECT_TRUE (rig.key.isOn());
    EXPECT_EQ (rig.counter.of (rig.parameter()).begins, 1);
    EXPECT_EQ (rig.counter.of (rig.parameter()).ends, 1);
    rig.processor.parameters.copyState(); // the tree records values for undo when it flushes them
    EXPECT_TRUE (rig.processor.undoManager.canUndo());

    // 33 ms easing: 13 steps on the way, the 14th snaps to full, then still.
    EXPECT_EQ (rig.ticksUntilStill(), 14);
    EXPECT_FLOAT_EQ (rig.key.getLight(), 1.0f);

    // Dimmed while on: the light eases down to a quarter; finish lands it at once.
    rig.key.setDimmed (true);
    rig.key.finish();
    EXPECT_FLOAT_EQ (rig.key.getLight(), 0.25f);
    EXPECT_FALSE (rig.key.tick (16.67f));
}

TEST (SwitchKey, ANewKeyShowsItsStateWithoutEasing)
{
    // This parameter starts on, so a light that eased up from 0 would show as less than 1 here.
    Rig rig ("softClipOn");
    EXPECT_TRUE (rig.key.isOn());
    EXPECT_FLOAT_EQ (rig.key.getLight(), 1.0f);
    EXPECT_FALSE (rig.key.tick (16.67f));
}

TEST (SwitchKey, PressesReleasesAndKeys)
{
    Rig rig;
    // In the component's coordinates, with a margin of at least 5 px round the key: (2, 2) is
    // inside the component but off the key, and (-3, 20) is outside both.
    const juce::Point<float> onKey (40, 20), inMargin (2, 2), outside (-3, 20);

    // Only the key itself takes presses; the margin around it does not.
    EXPECT_TRUE (rig.key.hitTest (40, 20));
    EXPECT_FALSE (rig.key.hitTest (2, 2));

    rig.click (onKey, outside);
    EXPECT_FALSE (rig.value()) << "released outside the component";

    rig.key.mouseDown (mouseAt (rig.key, onKey, leftButton()));
    rig.key.cancelInteraction();
    // The button still comes up after a cancel, and the release must find no press left to
    // complete.
    rig.key.mouseUp (mouseAt (rig.key, onKey, {}, 0, 1, onKey));
    EXPECT_FALSE (rig.value()) << "cancelled before the release";

    // The release is judged more generously than the press: it may land in the margin, where a
    // press would not be taken.
    rig.click (onKey, inMargin);
    EXPECT_TRUE (rig.value()) << "released inside the component, off the key";

    rig.key.mouseDown (mouseAt (rig.key, onKey, tesk::test::rightButton()));
    rig.key.mouseUp (mouseAt (rig.key, onKey, {}, 0, 1, onKey));
    EXPECT_TRUE (rig.value()) << "a right press is not taken";

    EXPECT_TRUE (rig.key.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (rig.value());
    EXPECT_TRUE (rig.key.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (rig.value());
    EXPECT_FALSE (rig.key.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (rig.key.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));

    // A busy editor refuses the toggle.
    rig.host.active = 1;
    // Called directly, which shows that toggle itself refuses and not only the mouse handling.
    rig.key.toggle();
    EXPECT_TRUE (rig.value());
}

TEST (SwitchKey, AToggleHandlerMayTakeTheChangeOrDeleteTheKey)
{
    Rig rig;
    bool asked = false;
    // The handler receives the state the key would change to, true here because the key is off.
    // Returning true leaves the writing of the parameter to the handler.
    rig.key.onToggle = [&asked] (bool newState) { asked = newState; return true; };
    rig.key.toggle();
    EXPECT_TRUE (asked);
    EXPECT_FALSE (rig.value()) << "the handler applied it";

    auto doomed = std::make_unique<SwitchKey> (rig.processor.parameters, SwitchKey::Spec { "fxSatOn", "Sat", {}, { 10, 10, 60, 28 }, {} });
    rig.host.addAndMakeVisible (*doomed);
    // Destroys the key while its own toggle is still running, so toggle must not touch the key
    // once the handler returns. False would normally let the change go on, yet the parameter must
    // stay off.
    doomed->onToggle = [&doomed] (bool) { doomed.reset(); return false; };
    doomed->toggle();
    EXPECT_EQ (doomed, nullptr);
    EXPECT_FALSE (rig.value());
}

TEST (SwitchKey, ArtNameAndAreaFollowTheKeyHeight)
{
    tesk::ui::art::Store store (tesk::ui::art::Store::Source::folder (juce::File (TESK_DRAWN_ART_DIR)));
    // In use before the keys are built, so that their art and margins can come from this store.
    const tesk::ui::art::Store::ScopedUse use (store);

    // The key grown by 5 px ends at y = 135 and the caption starts at 140, so the area spans both
    // and the gap between: 90, 95, 100 by 59.
    Rig tall ("fxSatOn", { 100, 100, 80, 30 }, { 90, 140, 100, 14 });
    EXPECT_EQ (tall.key.getArtName(), "switch32");
    // The art's margin is 3 px here; the area never grows by less than 5.
    EXPECT_EQ (tall.key.area, juce::Rectangle<int> (95, 95, 90, 40).getUnion ({ 90, 140, 100, 14 }));

    Rig low ("fxSatOn", { 100, 100, 80, 29 });
    // One pixel less in height selects the other art: 30 takes the larger one, 29 the smaller.
    EXPECT_EQ (low.key.getArtName(), "switch28");
    EXPECT_EQ (low.key.area, juce::Rectangle<int> (95, 95, 90, 39));

    // This key was given no caption rectangle, and the text is kept all the same.
    low.key.setLabel ("Slides too");
    EXPECT_EQ (low.key.getCaption(), "Slides too");
}
} // namespace
