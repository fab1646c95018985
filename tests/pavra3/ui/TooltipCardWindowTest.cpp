#include <gtest/gtest.h>

#include "pavra3/ui/TooltipCardWindow.h"
#include "tests/pavra3/ui/TooltipFace.h"

// The card window's pacing driven poll by poll, with the time, the mouse and the base window's
// foreground test in the test's hands, so no window or focus is needed.
namespace
{
using pavra3::ui::TooltipCardWindow;
using namespace pavra3::ui::detail;

class TooltipCardWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        card = std::make_unique<TooltipCardWindow> (&face, 850);
        card->setInputs ({ [this] { return now; }, [this] { return mouse; }, [this] { return held; },
                           [] (juce::Component& c)
                           {
                               auto* client = dynamic_cast<juce::TooltipClient*> (&c);
                               return client != nullptr ? client->getTooltip() : juce::String();
                           },
                           [this] { return atLastPress; } });
    }

    juce::String poll (juce::Component& c) { return card->getTipFor (c); }

    // Polls every 10 ms until a card is due; the time it took, or -1.
    int dueAfter (juce::Component& c, int limitMs = 4000)
    {
        const auto start = now;
        for (int t = 0; t <= limitMs; t += 10)
        {
            now = start + (juce::uint32) t;
            if (poll (c).isNotEmpty())
                return t;
        }
        return -1;
    }

    void wait (int ms, juce::Component& c)
    {
        const auto end = now + (juce::uint32) ms;
        while (now < end)
        {
            now += 10;
            poll (c);
        }
    }

    CardText shownCard() const { return readCardText (card->getCardText()); }

    tesk::test::TooltipFace face;
    std::unique_ptr<TooltipCardWindow> card;
    juce::uint32 now = 1000000;
    juce::Point<float> mouse { 300.0f, 300.0f };
    bool held = false;
    bool atLastPress = false;
};

TEST_F (TooltipCardWindowTest, RestQuickAndSeenDelays)
{
    EXPECT_EQ (dueAfter (face.knob), 850);
    EXPECT_EQ (shownCard().title, "Cutoff");
    EXPECT_TRUE (shownCard().detail.isNotEmpty());

    // Travel from where the card appeared: 10 keeps it, 11 hides it.
    const auto shownAt = mouse;
    mouse = shownAt + juce::Point<float> (6.0f, 8.0f);
    EXPECT_TRUE (poll (face.knob).isNotEmpty());
    mouse = shownAt + juce::Point<float> (11.0f, 0.0f);
    EXPECT_TRUE (poll (face.knob).isEmpty());

    // Straight on to the next control: the quick delay.
    now += 10;
    EXPECT_EQ (dueAfter (face.sync), 400);

    // Back to a tip already seen: the long wait wins over the quick one, and no detail line.
    now += 10;
    EXPECT_EQ (dueAfter (face.knob), 1800);
    EXPECT_EQ (shownCard().title, "Cutoff");
    EXPECT_TRUE (shownCard().detail.isEmpty());
    EXPECT_TRUE (shownCard().body.isNotEmpty());

    // Once the quick window has passed, a new tip waits the full rest.
    mouse += { 50.0f, 0.0f };
    wait (1000, face.knob);
    EXPECT_EQ (dueAfter (face.mode), 850);
}

TEST_F (TooltipCardWindowTest, TravelDuringTheRestRestartsIt)
{
    // Three units of travel in all keep the rest; a fourth restarts it.
    poll (face.mode);
    mouse += { 3.0f, 0.0f };
    wait (500, face.mode);
    EXPECT_EQ (dueAfter (face.mode), 350);

    mouse += { 50.0f, 0.0f };
    now += 10;
    poll (face.knob);
    wait (200, face.knob);
    mouse += { 4.0f, 0.0f };
    // The quick delay, counted again from the move.
    EXPECT_EQ (dueAfter (face.knob), 400);
}

TEST_F (TooltipCardWindowTest, PressHidesHoldsBackAndKeepsThatTipAway)
{
    ASSERT_EQ (dueAfter (face.knob), 850);

    held = true;
    const auto pressedAt = now + 10;
    now = pressedAt;
    EXPECT_TRUE (poll (face.knob).isEmpty());
    held = false;

    // The pressed tip stays away while the mouse stays on it.
    wait (3000, face.knob);
    EXPECT_TRUE (poll (face.knob).isEmpty());

    // Pressing again, then another control: nothing for 1.2 s after the press.
    held = true;
    now += 10;
    const auto secondPress = now;
    poll (face.knob);
    held = false;
    now += 10;
    poll (face.knob);
    now += 40;
    const auto waited = (int) (now - secondPress);
    EXPECT_EQ (waited + dueAfter (face.sync), 1200);

    // The pressed control's tip returns on the next rest once the mouse has been elsewhere.
    now += 10;
    EXPECT_EQ (dueAfter (face.knob), 1800);
}

TEST_F (TooltipCardWindowTest, NothingIsReleasedWhereTheMouseLastWentDown)
{
    // The base window would not show it there: the tip waits, unseen and without using a hint.
    card->setHintsLeft (1);
    atLastPress = true;
    EXPECT_EQ (dueAfter (face.sync, 3000), -1);
    EXPECT_TRUE (card->getPacing().seenKeys.empty());
    EXPECT_EQ (card->getHintsLeft(), 1);

    // The first small move shows it at once, the rest being long over.
    atLastPress = false;
    mouse += { 1.0f, 0.0f };
    EXPECT_EQ (dueAfter (face.sync), 0);
    EXPECT_EQ (shownCard().note, TooltipCardWindow::hintNote());
}

TEST_F (TooltipCardWindowTest, WheelOrPressEventsOnTheFaceDismiss)
{
    ASSERT_EQ (dueAfter (face.sync), 850);

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto eventOn = [&] (juce::Component& c)
    {
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {},
                                 juce::Time::getCurrentTime(), 1, false);
    };

    // An event in some other window changes nothing.
    juce::Component elsewhere;
    card->dismissFor (eventOn (elsewhere));
    EXPECT_TRUE (poll (face.sync).isNotEmpty());

    // A wheel turn over the knob: the card goes, every tip waits 1.2 s, the knob's until it is left.
    card->dismissFor (eventOn (face.knob));
    const auto turnedAt = now;
    EXPECT_TRUE (poll (face.sync).isEmpty());
    now += 10;
    const auto after = dueAfter (face.mode);
    EXPECT_EQ ((int) (now - turnedAt), 1200);
    EXPECT_GE (after, 0);
    EXPECT_EQ (card->getPacing().suppressedKey, "");
}

TEST_F (TooltipCardWindowTest, LiveValuesRebuildTheCardAndSwitchingOffHidesIt)
{
    face.knob.setTooltip (juce::String::fromUTF8 ("Cutoff \xe2\x80\x94 440 Hz. Drag to change it."));
    ASSERT_EQ (dueAfter (face.knob), 850);
    const auto first = shownCard();

    face.knob.setTooltip (juce::String::fromUTF8 ("Cutoff \xe2\x80\x94 880 Hz. Drag to change it."));
    now += 10;
    EXPECT_TRUE (poll (face.knob).isNotEmpty());
    EXPECT_EQ (shownCard().title, first.title);
    EXPECT_EQ (shownCard().body, juce::String::fromUTF8 ("880 Hz."));
    EXPECT_EQ (shownCard().detail, first.detail);

    card->setTipsEnabled (false);
    EXPECT_FALSE (card->isVisible());
    EXPECT_TRUE (poll (face.knob).isEmpty());
    wait (5000, face.knob);
    EXPECT_TRUE (poll (face.knob).isEmpty());

    card->setTipsEnabled (true);
    now += 10;
    EXPECT_EQ (dueAfter (face.knob), 1800);
}

TEST_F (TooltipCardWindowTest, RemembersAtMost1024SeenTips)
{
    for (int i = 0; i < 1030; ++i)
    {
        face.display.setTooltip ("Tip " + juce::String (i) + juce::String::fromUTF8 (" \xe2\x80\x94 body"));
        now += 10;
        ASSERT_GE (dueAfter (face.display), 0) << i;
    }
    EXPECT_EQ (card->getPacing().seenKeys.size(), TooltipCardWindow::Pacing::kMostSeenKeys);

    // The last one was never remembered: it comes back at the quick delay, not the seen one.
    face.display.setTooltip (juce::String::fromUTF8 ("Tip 3 \xe2\x80\x94 body"));
    now += 10;
    EXPECT_EQ (dueAfter (face.display), 1800);
    face.display.setTooltip (juce::String::fromUTF8 ("Tip 1029 \xe2\x80\x94 body"));
    now += 10;
    EXPECT_EQ (dueAfter (face.display), 400);
}

TEST (TooltipCardWindowKeys, KeyIsTheControlAndTheTitle)
{
    juce::Component a, b;
    const auto em = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    EXPECT_EQ (TooltipCardWindow::tipKey (a, ""), "");
    EXPECT_EQ (TooltipCardWindow::tipKey (a, "Gain" + em + "-3 dB"), TooltipCardWindow::tipKey (a, "Gain" + em + "+6 dB"));
    EXPECT_NE (TooltipCardWindow::tipKey (a, "Gain" + em + "-3 dB"), TooltipCardWindow::tipKey (b, "Gain" + em + "-3 dB"));
    EXPECT_EQ (TooltipCardWindow::tipKey (a, "no title here"),
               juce::String::toHexString ((juce::pointer_sized_int) &a) + "|no title here");
    EXPECT_FALSE (TooltipCardWindow::tipKey (a, "x").startsWith ("0"));
}

TEST_F (TooltipCardWindowTest, AvoidsAreTheFacesControlsWithSliderTracks)
{
    // A panel over most of the face is looked into, not avoided.
    juce::Component panel;
    juce::TextButton inner;
    panel.setBounds (0, 0, 600, 380);
    inner.setBounds (10, 10, 40, 20);
    panel.addAndMakeVisible (inner);
    face.addAndMakeVisible (panel);
    panel.toBack();

    const auto avoids = TooltipCardWindow::avoidOnFace (face, card.get(), face.knob.getBounds());
    const auto weightOf = [&] (juce::Rectangle<float> r) -> float
    {
        for (const auto& a : avoids)
            if (a.area == r)
                return a.weight;
        return -1.0f;
    };

    EXPECT_FLOAT_EQ (weightOf ({ 10, 10, 40, 20 }), 1.0f);
    EXPECT_FLOAT_EQ (weightOf (face.sync.getBounds().toFloat()), 1.0f);
    EXPECT_FLOAT_EQ (weightOf (face.mode.getBounds().toFloat()), 1.0f);
    EXPECT_FLOAT_EQ (weightOf (face.caption.getBounds().toFloat()), 1.0f);
    EXPECT_FLOAT_EQ (weightOf (face.display.getBounds().toFloat()), 0.35f);
    EXPECT_FLOAT_EQ (weightOf (face.knob.getBounds().toFloat()), -1.0f) << "the anchor itself";
    EXPECT_EQ (avoids.size(), 5u);

    // Another anchor: the knob is avoided with its drag track.
    const auto forSync = TooltipCardWindow::avoidOnFace (face, card.get(), face.sync.getBounds());
    const auto knobArea = face.knob.getBounds().toFloat();
    EXPECT_TRUE (std::any_of (forSync.begin(), forSync.end(), [&] (const Avoid& a)
                              { return a.area == knobArea.withY (knobArea.getY() - 20).withHeight (knobArea.getHeight() + 40); }));
    face.removeChildComponent (&panel);
}

TEST_F (TooltipCardWindowTest, CardsSitBesideTheirControlTintedByTheFace)
{
    auto& look = card->getLook();
    const auto parentArea = face.getLocalBounds();
    const auto inner = parentArea.reduced (6);

    for (auto* control : std::initializer_list<juce::Component*> { &face.knob, &face.sync, &face.mode })
    {
        now += 10;
        mouse += { 40.0f, 0.0f };
        ASSERT_GE (dueAfter (*control), 0);
        const auto text = card->getCardText();
        const auto bounds = look.getTooltipBounds (text, control->getBounds().getCentre(), parentArea);
        SCOPED_TRACE (card->getCardText());
        EXPECT_TRUE (inner.contains (bounds)) << bounds.toString();
        for (auto* other : std::initializer_list<juce::Component*> { &face.knob, &face.sync, &face.mode, &face.caption })
            EXPECT_FALSE (bounds.intersects (other->getBounds())) << other->getName() << " " << bounds.toString();
        if (control == &face.knob)
        {
            // Clear of the drag track above and below it.
            EXPECT_TRUE (bounds.getX() >= face.knob.getRight() || bounds.getRight() <= face.knob.getX()
                         || bounds.getBottom() <= face.knob.getY() - 20 || bounds.getY() >= face.knob.getBottom() + 20)
                << bounds.toString();
        }
    }

    // Over the large display the card follows the mouse, inside the display, off the mouse.
    const juce::Point<int> overDisplay { 200, 300 };
    now += 10;
    mouse += { 40.0f, 0.0f };
    ASSERT_GE (dueAfter (face.display), 0);
    const auto bounds = look.getTooltipBounds (card->getCardText(), overDisplay, parentArea);
    EXPECT_FALSE (bounds.intersects (juce::Rectangle<int> (overDisplay.x - 26, overDisplay.y - 26, 52, 52))) << bounds.toString();
    EXPECT_TRUE (parentArea.reduced (6).contains (bounds)) << bounds.toString();

    // The chassis colour, sampled once, tints the card: its hue, dark.
    ASSERT_TRUE (look.tintResolved);
    const auto chassis = tesk::ui::frame::palette::chassis;
    EXPECT_NEAR (look.tint.getHue(), chassis.getHue(), 0.08f);
    EXPECT_NEAR (look.backgroundColour().getBrightness(), 0.075f, 0.01f);
    EXPECT_NEAR (look.backgroundColour().getHue(), look.tint.getHue(), 0.02f);
}
} // namespace
