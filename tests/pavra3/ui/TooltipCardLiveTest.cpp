#include <gtest/gtest.h>

#include "pavra3/ui/TooltipHost.h"
#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/pavra3/ui/TooltipFace.h"
#include "tests/ui/ArtFixtures.h"

// The cards end to end: a real window, the real pointer moved through XTest and the base
// window's own polling on the message loop, with a tooltip host on a fresh settings file.
namespace
{
using pavra3::ui::TooltipHost;
using pavra3::ui::detail::CardText;
using pavra3::ui::detail::readCardText;
using pavra3::ui::detail::SharedSettingsFile;

int elapsedSince (juce::uint32 start)
{
    return (int) (juce::Time::getMillisecondCounter() - start);
}

// What the window shows, card and all, kept with the build's test artefacts.
void keepScreenshot (juce::Component& face, const juce::String& name)
{
    tesk::test::writeArtefact (face.createComponentSnapshot (face.getLocalBounds(), true, 2.0f), name);
}

TEST (TooltipCardLive, PacingHintsAndPressesOnARealMessageLoop)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs a display";

    SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
    tesk::test::movePointer ({ 2, 2 });

    tesk::test::TooltipFace face;
    tesk::test::showOnDesktop (face, { 80, 80 });
    ASSERT_TRUE (juce::Process::isForegroundProcess());
    TooltipHost host (face);
    auto& card = host.getCard();
    auto settings = SharedSettingsFile::getShared();

    const auto screenCentre = [&] (juce::Component& c) { return face.localPointToGlobal (c.getBounds().getCentre()); };
    const auto shown = [&] { return card.isVisible(); };
    const auto hidden = [&] { return ! card.isVisible(); };
    const auto shownCard = [&] { return readCardText (card.getCardText()); };

    // How long each hint card had rested when it became due, free of the base window's polling.
    std::vector<int> hintRests;
    card.onHintShown = [&card, &hintRests, countHint = card.onHintShown]
    {
        hintRests.push_back ((int) (juce::Time::getMillisecondCounter() - card.getPacing().lastChangeMs));
        countHint();
    };

    // At rest on the knob: about 850 ms, then a poll or two of the base window.
    tesk::test::movePointer (screenCentre (face.knob));
    auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (tesk::test::runLoopUntil (shown, 4000));
    EXPECT_GE (elapsedSince (start), 840);
    EXPECT_EQ (shownCard().title, "Cutoff");
    EXPECT_EQ (shownCard().note, pavra3::ui::TooltipCardWindow::hintNote());
    EXPECT_EQ (settings->tooltipsOffHintCount(), 1);
    EXPECT_FALSE (card.getBounds().intersects (face.knob.getBounds())) << card.getBounds().toString();
    EXPECT_FALSE (card.isOpaque());
    tesk::test::runLoopFor (150);
    keepScreenshot (face, "tooltip-card-knob");

    // Fifteen units of travel hide it.
    tesk::test::movePointer (screenCentre (face.knob) + juce::Point<int> (15, 0));
    EXPECT_TRUE (tesk::test::runLoopUntil (hidden, 1000));

    // Straight on to the button: the quick delay, and the second hint.
    tesk::test::movePointer (screenCentre (face.sync));
    start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (tesk::test::runLoopUntil (shown, 4000));
    EXPECT_GE (elapsedSince (start), 390);
    ASSERT_EQ (hintRests.size(), 2u);
    EXPECT_GE (hintRests[0], 850);
    EXPECT_LT (hintRests[1], 850) << "the quick delay, not the full rest";
    EXPECT_EQ (shownCard().note, pavra3::ui::TooltipCardWindow::hintNote());
    EXPECT_EQ (settings->tooltipsOffHintCount(), 2);

    // A press hides the card and holds every tip back for 1.2 s.
    const auto pressedAt = juce::Time::getMillisecondCounter();
    tesk::test::pressButton (1, true);
    tesk::test::runLoopFor (60);
    tesk::test::pressButton (1, false);
    EXPECT_TRUE (tesk::test::runLoopUntil (hidden, 500));
    tesk::test::movePointer (screenCentre (face.mode));
    ASSERT_TRUE (tesk::test::runLoopUntil (shown, 4000));
    EXPECT_GE (elapsedSince (pressedAt), 1200);
    EXPECT_EQ (shownCard().title, "Voice mode");
    EXPECT_EQ (shownCard().note, pavra3::ui::TooltipCardWindow::hintNote());
    EXPECT_EQ (settings->tooltipsOffHintCount(), 3);
    tesk::test::runLoopFor (150);
    keepScreenshot (face, "tooltip-card-combo");

    // The fourth new tip carries no hint, and the stored count stays at three.
    tesk::test::movePointer (face.localPointToGlobal (juce::Point<int> (200, 320)));
    ASSERT_TRUE (tesk::test::runLoopUntil ([&] { return shown() && shownCard().title == "Scope"; }, 4000));
    EXPECT_TRUE (shownCard().note.isEmpty());
    EXPECT_EQ (settings->tooltipsOffHintCount(), 3);
    const auto onDisk = juce::parseXML (SharedSettingsFile::defaultFile());
    ASSERT_NE (onDisk, nullptr);
    EXPECT_TRUE (onDisk->toString().contains ("name=\"tooltipsOffHintShown\" val=\"3\"")) << onDisk->toString();
    tesk::test::runLoopFor (150);
    keepScreenshot (face, "tooltip-card-display.png");

    // Back on the knob, seen before: 1.8 s, without the detail line.
    tesk::test::movePointer (screenCentre (face.knob));
    start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (tesk::test::runLoopUntil ([&] { return shown() && shownCard().title == "Cutoff"; }, 5000));
    EXPECT_GE (elapsedSince (start), 1790);
    EXPECT_TRUE (shownCard().detail.isEmpty());
    EXPECT_TRUE (shownCard().note.isEmpty());

    // A wheel turn over it behaves like a press.
    tesk::test::pressButton (4, true);
    tesk::test::pressButton (4, false);
    EXPECT_TRUE (tesk::test::runLoopUntil (hidden, 500));
    tesk::test::runLoopFor (2500);
    EXPECT_FALSE (card.isVisible()) << "the turned knob's tip stays away while the mouse stays";
}
} // namespace
