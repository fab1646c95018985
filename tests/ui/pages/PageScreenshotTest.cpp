#include <gtest/gtest.h>

#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/frame/Layout.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/EffectsPage.h"
#include "ui/pages/FilterPage.h"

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
                if (! withArt && width != 1280)
                    continue;
                SCOPED_TRACE (shot.name);
                EditorRig rig (width, width * 860 / 1280);
                auto& e = *rig;
                e.setSize (width, width * 860 / 1280);
                e.showPage (shot.page);
                shot.dress (e, rig.processor);
                e.getPage (shot.page)->finishAnimations();
                for (int i = 0; i < 3; ++i)
                    e.advanceFrame (16.7f);
                e.getPage (shot.page)->finishAnimations();

                const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
                const auto s = static_cast<float> (width) / 1280.0f;
                tesk::test::writeArtefact (image, juce::String ("page_") + shot.name + (withArt ? "_art_" : "_plain_") + juce::String (width),
                                           { { "_plate", tesk::ui::frame::scaleRect ({ 640, 96, 624, 624 }, {}, s) } });
            }
        }
    }
}
} // namespace
