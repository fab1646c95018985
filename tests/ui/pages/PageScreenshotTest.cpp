/*
 * Builds whole editors or single pages, puts them in chosen states and looks at the outcome in
 * three ways. The first test only writes pictures for a person to judge and expects nothing of
 * them. The second takes two snapshots of one small rectangle and counts the pixels that differ.
 * The third draws nothing: it compares the rectangles and word widths that the pages give for
 * their controls. In each test the art scope is set before the editor or page is built and
 * outlives it.
 */
#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/frame/Layout.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/EffectsPage.h"
#include "ui/pages/FilterPage.h"
#include "ui/pages/SourcePage.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/obj/SlideSelector.h"
#include "ui/type/Faces.h"

// The Filter, Drive and Effects pages in the whole editor, with the drawn art and without any, and
// at the widest size: written to the test artefacts folder to be looked at.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::test::set;

struct Shot
{
    const char* name;
    int page;
    // Runs after the editor has been sized and the page shown. The casts in these functions are
    // not checked, so the index given to getPage must belong to the page type named beside it.
    std::function<void (TeskAudioProcessorEditor&, TeskAudioProcessor&)> dress;
};

TEST (PageFace, FilterDriveAndEffectsDrawWithTheArtAndWithout)
{
    const Shot shots[] {
        { "filter", 3,
          [] (TeskAudioProcessorEditor&, TeskAudioProcessor& p)
          {
              set (p, "fltRouting", 2.0f);
              set (p, "flt1Cutoff", 1200.0f);
              set (p, "flt1Reso", 0.55f);
          } },
        { "filter_glass", 3,
          [] (TeskAudioProcessorEditor& e, TeskAudioProcessor& p)
          {
              set (p, "flt2Model", 4.0f);
              set (p, "flt2On", 1.0f);
              e.getPage (3)->finishAnimations();
              dynamic_cast<tesk::ui::pages::FilterPage*> (e.getPage (3))->tabs.select (1);
          } },
        { "drive", 4, [] (TeskAudioProcessorEditor&, TeskAudioProcessor& p) { set (p, "drvOn", 1.0f); set (p, "drvType", 1.0f); } },
        { "drive_off", 4, [] (TeskAudioProcessorEditor&, TeskAudioProcessor& p) { set (p, "drvOn", 0.0f); set (p, "drvType", 3.0f); } },
        { "drive_knock", 4,
          [] (TeskAudioProcessorEditor& e, TeskAudioProcessor& p)
          {
              set (p, "pEnvAmt", 12.0f);
              dynamic_cast<tesk::ui::pages::DrivePage*> (e.getPage (4))->tabs.select (1);
          } },
        { "effects_eq", 5, [] (TeskAudioProcessorEditor&, TeskAudioProcessor& p) { set (p, "fxEqOn", 1.0f); set (p, "eqLowGain", 4.5f); } },
        { "effects_compressor_ott", 5,
          [] (TeskAudioProcessorEditor& e, TeskAudioProcessor& p)
          {
              set (p, "cmpMode", 1.0f);
              set (p, "fxCmpOn", 1.0f);
              dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5))->selectEffect (1);
          } },
        { "effects_saturation_legacy", 5,
          [] (TeskAudioProcessorEditor& e, TeskAudioProcessor& p)
          {
              // This one is a property of the state tree, not a parameter, so it cannot go through
              // set. The null argument means that no undo manager records the change.
              p.parameters.state.setProperty ("satMixLegacy", true, nullptr);
              set (p, "fxSatOn", 1.0f);
              set (p, "satType", 3.0f);
              dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5))->selectEffect (2);
          } },
        { "effects_chorus_off", 5,
          [] (TeskAudioProcessorEditor& e, TeskAudioProcessor& p)
          {
              set (p, "fxChoOn", 0.0f);
              dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5))->selectEffect (3);
          } },
        { "effects_delay", 5, [] (TeskAudioProcessorEditor& e, TeskAudioProcessor&) { dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5))->selectEffect (6); } },
        { "effects_reverb", 5, [] (TeskAudioProcessorEditor& e, TeskAudioProcessor&) { dynamic_cast<tesk::ui::pages::EffectsPage*> (e.getPage (5))->selectEffect (7); } },
        { "drive_clipper", 4, [] (TeskAudioProcessorEditor& e, TeskAudioProcessor&) { dynamic_cast<tesk::ui::pages::DrivePage*> (e.getPage (4))->tabs.select (2); } },
    };

    for (const auto withArt : { true, false })
    {
        const ArtScope art (withArt);
        for (const auto& shot : shots)
        {
            for (const auto width : { 1280, 1920 })
            {
                // Without art only the narrow width is drawn, so each shot yields three pictures:
                // art at 1280, art at 1920 and plain at 1280.
                if (! withArt && width != 1280)
                    continue;
                SCOPED_TRACE (shot.name);
                // A new editor for each picture keeps one shot's parameters out of the next. The
                // height multiplies before it divides, because 860 / 1280 alone is 0 in whole
                // numbers: 1920 gives 1651200 / 1280 = 1290.
                EditorRig rig (width, width * 860 / 1280);
                auto& e = *rig;
                e.setSize (width, width * 860 / 1280);
                e.showPage (shot.page);
                shot.dress (e, rig.processor);
                // Animations are finished on both sides of the three frames: first those begun by
                // the dressing, then those the frames themselves may begin. Otherwise a control
                // could be pictured halfway through a move.
                e.getPage (shot.page)->finishAnimations();
                for (int i = 0; i < 3; ++i)
                    e.advanceFrame (16.7f);
                e.getPage (shot.page)->finishAnimations();

                const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
                // The plate is given in design units and has to follow the editor's width. At 1920
                // the scale is 1.5, which takes 640, 96, 624, 624 to 960, 144, 936, 936.
                const auto s = static_cast<float> (width) / 1280.0f;
                tesk::test::writeArtefact (image, juce::String ("page_") + shot.name + (withArt ? "_art_" : "_plain_") + juce::String (width),
                                           { { "_plate", tesk::ui::frame::scaleRect ({ 640, 96, 624, 624 }, {}, s) } });
            }
        }
    }
}

// A status line drawn where the player looks: its design rectangle reads differently in two states
// that differ in the line's words only.
TEST (PageFace, StatusCaptionsShowUnderTheControlsTheyDescribe)
{
    struct Case
    {
        const char* name;
        int page;
        // Passed to the snapshot unscaled, so it only fits while the rig opens at the design size.
        juce::Rectangle<int> line;
        // Both run on the same editor, one after the other. The second sets just the parameter
        // under test and relies on the rest being as the first left them, so their order matters.
        std::function<void (TeskAudioProcessor&)> first, second;
    };
    const Case cases[] {
        { "chord glide needs poly", 4, { 860, 542, 116, 10 },
          [] (TeskAudioProcessor& p) { set (p, "glideTime", 0.3f); set (p, "polyGlide", 1.0f); set (p, "voiceMode", 0.0f); },
          [] (TeskAudioProcessor& p) { set (p, "voiceMode", 1.0f); } },
        { "clean legato", 4, { 996, 542, 116, 10 }, [] (TeskAudioProcessor& p) { set (p, "monoClean", 0.0f); },
          [] (TeskAudioProcessor& p) { set (p, "monoClean", 1.0f); } },
        { "drive type", 4, { 860, 287, 184, 12 }, [] (TeskAudioProcessor& p) { set (p, "drvOn", 1.0f); set (p, "drvType", 1.0f); },
          [] (TeskAudioProcessor& p) { set (p, "drvType", 4.0f); } },
        { "soft clip", 6, { 1084, 235, 156, 12 }, [] (TeskAudioProcessor& p) { set (p, "softClipOn", 0.0f); },
          [] (TeskAudioProcessor& p) { set (p, "softClipOn", 1.0f); } },
        { "pattern", 1, { 892, 337, 160, 12 }, [] (TeskAudioProcessor& p) { set (p, "arpOn", 1.0f); set (p, "arpMode", 0.0f); },
          [] (TeskAudioProcessor& p) { set (p, "arpMode", 3.0f); } },
    };

    const ArtScope art (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig rig;
        auto& e = *rig;
        e.showPage (c.page);
        // Brings the page up to date without waiting for real time: the message loop runs briefly
        // so that posted messages arrive, the editor's timer is called by hand, and the animations
        // are ended so that motion does not count as a difference.
        const auto shoot = [&] (const std::function<void (TeskAudioProcessor&)>& dress)
        {
            dress (rig.processor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            e.timerCallback();
            e.getPage (c.page)->finishAnimations();
            return e.createComponentSnapshot (c.line, true, 1.0f);
        };
        const auto before = shoot (c.first);
        const auto after = shoot (c.second);
        int differ = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                differ += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        // More than 20 pixels must change, so a stray pixel or two does not pass for new words.
        // The smallest rectangle here, 116 by 10, holds 1160 pixels.
        EXPECT_GT (differ, 20);
    }
}

TEST (PageFace, ControlsKeepOutOfEachOthersWay)
{
    const ArtScope art (true);
    {
        tesk::test::PageRig<tesk::ui::pages::DrivePage> rig;
        // Rectangles that merely share an edge do not intersect in JUCE, so a knob may sit right
        // against the tabs.
        for (const auto* hero : { &rig.page.driveKnob, &rig.page.knockKnob, &rig.page.clipDriveKnob })
            EXPECT_FALSE (hero->designBounds.intersects (rig.page.tabs.area))
                << hero->getSpec().paramId << " " << hero->designBounds.toString() << ": its top tick under the tabs";
    }
    {
        tesk::test::PageRig<tesk::ui::pages::FilterPage> rig;
        const auto balance = rig.page.balanceKnob->designBounds;
        EXPECT_FALSE (balance.intersects (rig.page.routingSelector->area)) << balance.toString();
        for (int f = 0; f < 2; ++f)
            EXPECT_FALSE (balance.intersects (rig.page.controlsOf (f).modelDial->area)) << balance.toString();
    }
    {
        // Every word of the Source page's selectors inside its cell, the raised plate's inset kept.
        tesk::test::PageRig<tesk::ui::pages::SourcePage> rig;
        const auto font = tesk::ui::type::regular (13.0f);
        for (const auto& c : rig.page.controlsOf (0).controls)
            if (const auto* selector = dynamic_cast<const tesk::ui::obj::SlideSelector*> (c.widget.get()))
            {
                const auto words = selector->getWords();
                // The words share the selector's width less 10, and each must leave 8 more free in
                // its cell. A selector 210 wide with four words has cells of 50, so a word may
                // measure up to 42. The font above has to match the one the selector draws with.
                const auto cell = static_cast<float> (selector->area.getWidth() - 10) / static_cast<float> (words.size());
                for (const auto& word : words)
                    EXPECT_LE (font.getStringWidthFloat (word), cell - 8.0f) << c.widget->getComponentID() << ": " << word;
            }
    }
}
} // namespace
