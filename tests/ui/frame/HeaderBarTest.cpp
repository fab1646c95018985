/*
 * Checks the editor's header strip: how the rocker and title are laid out, what names its controls
 * carry, and how the wordmark is sized down. The layout tests resize the whole frame and read back
 * the bounds the header gave its parts, so scaling is exercised from the top. Rocker clicks are
 * posted and need the message loop to run before they count, while title clicks are delivered by
 * calling mouseUp directly. The last test depends on state shared by the whole process, because
 * the halved wordmarks stay built once a test has asked for them.
 */
#include <gtest/gtest.h>

#include "tests/ui/frame/FrameFixture.h"
#include "ui/frame/Wordmark.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::FrameRig;
namespace frame = tesk::ui::frame;

// Names the component as both the event's target and its originator, so the position is read in
// the component's own coordinates. The press and the release share one point and the drag flag is
// false, which makes this a plain single click.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, p, {}, {}, {}, {}, {}, {}, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}

TEST (HeaderBar, RockerGlyphsSplitTheRockerAndCentreTheirPlates)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& rocker = rig.frame.header.rocker;

    EXPECT_EQ (rocker.previous.getBounds(), juce::Rectangle<int> (0, 0, 34, 34));
    EXPECT_EQ (rocker.next.getBounds(), juce::Rectangle<int> (34, 0, 34, 34));
    EXPECT_FLOAT_EQ (rocker.previous.plateRect().getWidth(), 28.0f);
    EXPECT_EQ (rocker.next.plateRect().getCentre(), juce::Point<float> (17.0f, 17.0f));

    // 1120 is 0.875 of the design width. The 28 pixel plates become 24.5 and stay fractional,
    // while component bounds must be whole: 34 high gives 29.75, here 30. The odd width of 59 is
    // split 29 and 30, so the two halves still fill the rocker without a gap.
    rig.frame.setSize (1120, 752);
    EXPECT_EQ (rocker.getBounds().getWidth(), 59);
    EXPECT_EQ (rocker.getBounds().getHeight(), 30);
    EXPECT_EQ (rocker.previous.getWidth(), 29);
    EXPECT_EQ (rocker.next.getWidth(), 30);
    EXPECT_FLOAT_EQ (rocker.previous.plateRect().getWidth(), 24.5f);
    EXPECT_FLOAT_EQ (rocker.next.plateRect().getWidth(), 24.5f);

    int steps = 0;
    // Adds up the signed steps, so two clicks on next and one on previous leave 1 + 1 - 1 = 1. A
    // swapped direction would give -1 and a lost click another sum.
    rocker.onStep = [&steps] (int step) { steps += step; };
    rocker.next.triggerClick();
    rocker.next.triggerClick();
    rocker.previous.triggerClick();
    // triggerClick posts its click as a message, so nothing has been counted until the loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (steps, 1);
}

TEST (HeaderBar, KeysAndTitleCarryTheirNamesAndTexts)
{
    const ArtScope art (false);
    FrameRig rig;
    auto& h = rig.frame.header;

    EXPECT_EQ (h.getTitle(), "Header");
    EXPECT_EQ (h.save.getTitle(), "Save");
    EXPECT_EQ (h.library.getButtonText(), "Library");
    EXPECT_EQ (h.options.getKind(), frame::HeaderKey::glyph);
    EXPECT_TRUE (h.options.getTooltip().startsWith ("Options\n"));
    EXPECT_EQ (h.rocker.previous.getTitle(), "Previous sound");
    EXPECT_FALSE (h.save.getWantsKeyboardFocus());
    EXPECT_EQ (h.getChildComponent (3), &rig.tuningTag) << "between Save and Library";
    EXPECT_EQ (h.title.getBounds(), juce::Rectangle<int> (234, 8, 296, 32));

    auto& title = h.title;
    // An empty second text leaves the description as the bare name, with no trailing comma.
    title.setSound ("Slow Pour", "");
    EXPECT_EQ (title.getDescription(), "Slow Pour");
    // 300 characters are far wider than the 296 pixel title, which forces the underline onto its
    // upper limit, the title's own width.
    title.setSound (juce::String::repeatedString ("Very long name ", 20), "Norrid Pack");
    EXPECT_EQ (title.getDescription(), title.getSoundName() + ", Norrid Pack");
    EXPECT_EQ (title.underlineWidth(), title.getWidth()) << "never past the title";

    int opened = 0;
    title.onClick = [&opened] { ++opened; };
    title.mouseUp (mouseAt (title, { 20, 10 }));
    // The title is 32 pixels high, so y 40 lies outside it and the release must not count as a
    // click. The count therefore stays at the 1 from the release before.
    title.mouseUp (mouseAt (title, { 20, 40 })) /* released below the title */;
    EXPECT_EQ (opened, 1);
}

TEST (HeaderBar, TheProductWordFitsTheBoxItIsDrawnIn)
{
    // About 47 pixels of "TESK" at 1280 in the editor's face, 44 in the fallback: the table's 48
    // holds it and stays clear of the preset plate at 220.
    for (const auto withArt : { true, false })
    {
        const ArtScope art (withArt);
        FrameRig rig;
        for (const auto width : { 1120, 1280, 1920 })
        {
            // Keeps the design's 1280 to 860 shape. Integer division drops the fraction, so 1120
            // wide gives 752 rather than 752.5.
            rig.frame.setSize (width, width * 860 / 1280);
            const auto& h = rig.frame.header;
            const auto box = h.productWordBounds();
            const auto text = frame::HeaderBar::productWordFont (h.getScale()).getStringWidthFloat (frame::HeaderBar::kProductWord);
            EXPECT_LE (text, static_cast<float> (box.getWidth())) << width;
            EXPECT_LT (box.getRight(), frame::scaleRect (frame::layout().presetPlate, {}, h.getScale()).getX()) << "clear of the preset plate";
            // No offset is needed in the comparison because the header sits at the frame's top
            // left corner, where frame and header coordinates agree.
            EXPECT_EQ (box, frame::scaleRect (frame::layout().productWord, {}, h.getScale())) << "one box for the table and the header";
        }
    }
}

TEST (HeaderBar, TheWordmarkIsCompiledInAndHalvedForTheSoftwareRenderer)
{
    const auto& mark = frame::wordmark();
    ASSERT_TRUE (mark.isValid());
    EXPECT_EQ (mark.getWidth(), 394);
    EXPECT_EQ (mark.getHeight(), 96);

    const auto& levels = frame::wordmarkLevels();
    // Level 0 is the full mark. Halving with rounding up gives widths 394, 197, 99, 50, 25, 13 and
    // heights 96, 48, 24, 12, 6, 3, hence six entries.
    ASSERT_EQ (levels.size(), 6);
    EXPECT_EQ (levels[1].getWidth(), 197);
    EXPECT_EQ (levels[2].getWidth(), 99) << "halved sizes round up";
    EXPECT_EQ (levels[5].getHeight(), 3);

    // About 20 pixels tall at 1x: level 2 (24 rows) is the smallest that is not smaller.
    EXPECT_EQ (frame::wordmarkLevelFor (20.0f), 2);
    EXPECT_EQ (frame::wordmarkLevelFor (40.0f), 1);
    // No level has 200 rows, so the choice falls back to the full mark instead of running off the
    // list. For 40 the answer is level 1, since its 48 rows suffice and the next level has just
    // 24.
    EXPECT_EQ (frame::wordmarkLevelFor (200.0f), 0);

    // A 2 x 2 block becomes its rounded mean.
    const auto a = mark.getPixelAt (100, 40), b = mark.getPixelAt (101, 40), c = mark.getPixelAt (100, 41), d = mark.getPixelAt (101, 41);
    // Adding 2 before the integer division by 4 rounds to nearest: a sum of 10 gives 12 / 4 = 3,
    // where plain division would give 2. Pixel (50, 20) of level 1 covers columns 100 and 101 and
    // rows 40 and 41.
    const auto mean = (a.getAlpha() + b.getAlpha() + c.getAlpha() + d.getAlpha() + 2) / 4;
    EXPECT_EQ (levels[1].getPixelAt (50, 20).getAlpha(), mean);
}
} // namespace

namespace
{
TEST (HeaderBar, OnlyTheSoftwareRendererBuildsTheHalvedWordmarks)
{
    const tesk::test::ArtScope art (false);
    tesk::test::FrameRig rig;

    // CTest runs each test in a process of its own; a whole-binary run may have built them already.
    if (tesk::ui::frame::wordmarkLevelsBuilt())
        GTEST_SKIP() << "the halved copies were built by an earlier test in this process";

    juce::MemoryOutputStream postScript;
    // A PostScript context serves as a renderer that is not the software one. It has to paint
    // first, because after the software pass the flag is set and could no longer show that this
    // path leaves the copies unbuilt.
    juce::LowLevelGraphicsPostScriptRenderer other (postScript, "header", 1280, 48);
    juce::Graphics native (other);
    rig.frame.header.paint (native);
    EXPECT_FALSE (tesk::ui::frame::wordmarkLevelsBuilt());

    juce::Image image (juce::Image::ARGB, 1280, 48, true, juce::SoftwareImageType());
    juce::Graphics software (image);
    rig.frame.header.paint (software);
    EXPECT_TRUE (tesk::ui::frame::wordmarkLevelsBuilt());
}
} // namespace
