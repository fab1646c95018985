/*
 * Exercises WordTabs through its public calls and its mouse, wheel, key and focus handlers. Rig
 * puts three tabs in a test host and ties two of them to on/off parameters and the middle one to
 * an amount. The tests then check three things kept apart: which tab is selected, what the
 * parameters hold, and whether the focus line shows. Tab changes arrive through onChange and are
 * collected in order in changes.
 */
#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/WordTabs.h"

namespace
{
using tesk::test::leftButton;
using tesk::test::mouseAt;
using tesk::ui::obj::WordTabs;

// The Drive page's tabs: the drive's and the clipper's switches, and the pitch sweep's amount.
struct Rig
{
    // setPowers must come before setAmountPower, since it clears the amount key. The callback
    // captures this, so a Rig has to stay where it was built.
    Rig()
    {
        host.setBounds (0, 0, 800, 200);
        host.addAndMakeVisible (tabs);
        tabs.setBounds (tabs.area);
        tabs.setPowers (processor.parameters, { "drvOn", "", "clipOn" });
        tabs.setAmountPower (processor.parameters, 1, "pEnvAmt", 12.0f);
        tabs.onChange = [this] (int t) { changes.push_back (t); };
    }

    float plain (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
    void set (const char* id, float v)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    // x along the tabs' rectangle (the component starts 5 px to its left).
    void press (float x) { tabs.mouseDown (mouseAt (tabs, { x + 5, 19.0f }, leftButton())); }

    TeskAudioProcessor processor;
    tesk::test::GestureCounter counter { processor };
    tesk::test::InteractionTestHost host;
    WordTabs tabs { { "Drive", "Knock", "Clipper" }, { 100, 50, 360, 30 }, "View\nChoose a view." };
    std::vector<int> changes;
};

TEST (WordTabs, PowerKeysSwitchBooleansAndAmountsRememberTheLastAmount)
{
    Rig rig;
    EXPECT_FALSE (rig.tabs.isPowered (0));
    rig.tabs.togglePower (0);
    EXPECT_FLOAT_EQ (rig.plain ("drvOn"), 1.0f);
    EXPECT_TRUE (rig.tabs.isPowered (0));
    // One toggle must be one complete parameter gesture, so exactly one begin is counted.
    EXPECT_EQ (rig.counter.of (*rig.processor.parameters.getParameter ("drvOn")).begins, 1);
    rig.tabs.togglePower (0);
    EXPECT_FLOAT_EQ (rig.plain ("drvOn"), 0.0f);

    // Amount: on restores the default when nothing was seen; off writes 0; on restores the last.
    const struct
    {
        // The rows form a chain: the first toggle takes 0 to the default 12, and the second starts
        // from that 12 and writes 0.
        float before, afterToggle;
    } steps[] { { 0.0f, 12.0f }, { 12.0f, 0.0f } };
    for (const auto& s : steps)
    {
        EXPECT_FLOAT_EQ (rig.plain ("pEnvAmt"), s.before);
        rig.tabs.togglePower (1);
        EXPECT_FLOAT_EQ (rig.plain ("pEnvAmt"), s.afterToggle);
    }
    // This amount is set from outside, not by the key, and must still be the one that comes back.
    rig.set ("pEnvAmt", 7.0f);
    EXPECT_TRUE (rig.tabs.isPowered (1));
    rig.tabs.togglePower (1);
    EXPECT_FLOAT_EQ (rig.plain ("pEnvAmt"), 0.0f);
    rig.tabs.togglePower (1);
    EXPECT_FLOAT_EQ (rig.plain ("pEnvAmt"), 7.0f);

    // A negative amount is on too; a tiny one counts as off.
    rig.set ("pEnvAmt", -5.0f);
    EXPECT_TRUE (rig.tabs.isPowered (1));
    rig.set ("pEnvAmt", 0.00005f);
    EXPECT_FALSE (rig.tabs.isPowered (1));
    // The tiny value counted as off and was not remembered, so switching on brings back -5.
    rig.tabs.togglePower (1);
    EXPECT_FLOAT_EQ (rig.plain ("pEnvAmt"), -5.0f);

    // Calling setPowers again drops the amount power's key.
    rig.tabs.setPowers (rig.processor.parameters, { "drvOn", "", "clipOn" });
    EXPECT_FALSE (rig.tabs.hasPowerKey (1));
}

TEST (WordTabs, APressOnThePowerKeySwitchesAndElsewhereChoosesTheTab)
{
    Rig rig;
    // Tabs are 120 px wide; the power key is the first 30 px of a powered tab.
    const struct
    {
        // State carries from row to row, so the order matters. 269 hits the clipper's key, which
        // switches it on and leaves tab 0 selected; 271 is just past the key and selects tab 2;
        // 250 switches the clipper off; 5 hits the drive's key; 40 selects tab 0.
        float x;
        int selected;
        float clipOn;
    } presses[] { { 240 + 29, 0, 1 }, { 240 + 31, 2, 1 }, { 240 + 10, 2, 0 }, { 5, 2, 0 }, { 40, 0, 0 } };
    for (const auto& p : presses)
    {
        rig.press (p.x);
        EXPECT_EQ (rig.tabs.getSelected(), p.selected) << p.x;
        EXPECT_FLOAT_EQ (rig.plain ("clipOn"), p.clipOn) << p.x;
    }
    EXPECT_FLOAT_EQ (rig.plain ("drvOn"), 1.0f) << "the press at 5 switched the drive";
    // The top edge of the component is not part of the tabs, so a press there passes through.
    EXPECT_FALSE (rig.tabs.hitTest (10, 0));
    EXPECT_TRUE (rig.tabs.hitTest (10, 3));
}

TEST (WordTabs, KeysAndWheelChooseAndSpaceSwitchesTheChosenTabsPower)
{
    Rig rig;
    EXPECT_TRUE (rig.tabs.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ (rig.plain ("drvOn"), 1.0f);

    EXPECT_TRUE (rig.tabs.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (rig.changes.empty()) << "left at the first tab is consumed and changes nothing";
    rig.tabs.mouseWheelMove (mouseAt (rig.tabs, { 10, 10 }, {}, 1000), tesk::test::notch (0.42f));
    // A large movement still advances by one tab: 0.42 goes to tab 1 and 3.0 to tab 2. The third
    // event and the Right key find no further tab and report no change.
    rig.tabs.mouseWheelMove (mouseAt (rig.tabs, { 10, 10 }, {}, 2000), tesk::test::notch (3.0f));
    rig.tabs.mouseWheelMove (mouseAt (rig.tabs, { 10, 10 }, {}, 3000), tesk::test::notch (3.0f));
    EXPECT_TRUE (rig.tabs.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (rig.changes, (std::vector<int> { 1, 2 })) << "one tab per wheel event; none past the last";

    EXPECT_FALSE (rig.tabs.keyPressed (juce::KeyPress ('a')));
    WordTabs plain { { "Filter 1", "Filter 2" }, { 0, 0, 200, 30 }, {} };
    EXPECT_FALSE (plain.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "a tab without a power key leaves Space";
}

TEST (WordTabs, TheFocusLineFollowsKeysAndGoesWithAClick)
{
    Rig rig;
    auto& tabs = rig.tabs;
    tabs.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (tabs.usedFromKeys()) << "a click gives focus without the line";
    EXPECT_TRUE (tabs.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (tabs.usedFromKeys());
    // This x lies within the first tab's 30 px power key, so a press that switches power also
    // takes the line away.
    rig.press (20.0f);
    EXPECT_FALSE (tabs.usedFromKeys());
    EXPECT_FALSE (tabs.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (tabs.usedFromKeys()) << "a key the tabs leave alone shows nothing";
    tabs.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_TRUE (tabs.usedFromKeys());
}
} // namespace
