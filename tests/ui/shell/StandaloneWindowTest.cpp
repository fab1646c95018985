#include <gtest/gtest.h>

#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"

// The application as a player starts it: its window read back from the display at the base size
// and, where the display is large enough, at the widest, written to the artefacts to be looked at.
namespace
{
TEST (StandaloneWindow, ShowsTheEditorAtTheSizeLastUsed)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    const juce::File app (TESK_STANDALONE_PATH);
    ASSERT_TRUE (app.existsAsFile());
    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();
    const tesk::test::NoUpdateCheck quiet;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    for (const auto& [w, h] : { std::pair<int, int> { 1280, 860 }, { 1920, 1290 } })
    {
        // The size keeper fits a window to its display: the widest size needs a display that holds it.
        if (w + 80 > screen.getWidth() || h + 80 > screen.getHeight())
        {
            std::printf ("display %dx%d too small for %dx%d\n", screen.getWidth(), screen.getHeight(), w, h);
            continue;
        }

        SCOPED_TRACE (w);
        ASSERT_TRUE (tesk::test::storeEditorSize (w, h));
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { app.getFullPathName() }, 0));

        std::optional<juce::Rectangle<int>> window;
        tesk::test::runLoopUntil ([&] { return (window = tesk::test::findWindow ("Tesk Synthesizer")).has_value()
                                               && window->getWidth() >= w; }, 15000);
        ASSERT_TRUE (window.has_value());
        tesk::test::runLoopFor (1500);
        window = tesk::test::findWindow ("Tesk Synthesizer");
        ASSERT_TRUE (window.has_value());

        // The editor plus the window's border and title bar.
        EXPECT_GE (window->getWidth(), w);
        EXPECT_LE (window->getWidth(), w + 16);
        EXPECT_GE (window->getHeight(), h);
        const auto image = tesk::test::grabScreen (*window);
        ASSERT_TRUE (image.isValid());
        tesk::test::writePng (artefacts.getChildFile ("standalone_" + juce::String (w) + ".png"), image);

        // The Filter page from its number key, typed into the window: the glass window, sill and macros.
        tesk::test::movePointer (window->getCentre());
        tesk::test::pressButton (1, true);
        tesk::test::pressButton (1, false);
        tesk::test::pressKey ("4", true);
        tesk::test::pressKey ("4", false);
        tesk::test::runLoopFor (600);
        tesk::test::writePng (artefacts.getChildFile ("standalone_" + juce::String (w) + "_filter.png"), tesk::test::grabScreen (*window));

        process.kill();
        tesk::test::runLoopUntil ([] { return ! tesk::test::findWindow ("Tesk Synthesizer").has_value(); }, 5000);
    }

    tesk::test::storeEditorSize (1280, 860);
}
} // namespace
