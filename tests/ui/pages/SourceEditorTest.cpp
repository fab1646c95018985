/*
 * Drives the Source page through the whole editor, by key press, mouse drag and file drop, and
 * then pictures it in several states. Oscillators are counted from 0 by the page, its tabs and the
 * sample bank, but from 1 in parameter ids and in setOscTable. Samples load in the background, so
 * a test that drops or loads one waits in settled before it reads the slot or takes a picture. The
 * editor reaches the page by index 2, which is key 3.
 */
#include <gtest/gtest.h>

#include "tests/support/PointerEvents.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/WordTabs.h"
#include "ui/pages/SourcePage.h"

namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::ui::pages::SourcePage;

// Waits up to ten seconds for the loader while running the message loop in 5 ms turns, since work
// posted to the message thread could not finish if the test simply slept. Returns false when time
// runs out.
bool settled (const SourcePage& page)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (page.getLoader().isLoading() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return ! page.getLoader().isLoading();
}

SourcePage& sourceOf (TeskAudioProcessorEditor& e) { return *dynamic_cast<SourcePage*> (e.getPage (2)); }

TEST (SourceEditor, KeyThreeShowsThePageWithItsPlateAndDraggingPositionMovesTheTablePosition)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;

    EXPECT_TRUE (e.keyPressed (tesk::test::keyOf ('3')));
    ASSERT_EQ (e.getCurrentPage(), 2);
    auto& page = sourceOf (e);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (e.getGlassWindow()->getLens().getOverlay(), page.glassView());
    EXPECT_TRUE (page.glassView()->isVisible());

    auto& knob = *dynamic_cast<tesk::ui::obj::KnobA*> (page.find (0, "WtPos"));
    ASSERT_TRUE (knob.isVisible());
    auto* parameter = rig.processor.parameters.getParameter ("osc1WtPos");
    // Confirms that control 0 on the page is matched with the host's first oscillator; 64 is just
    // the longest name accepted.
    ASSERT_EQ (parameter->getName (64), "Osc 1 Table Position");
    const auto before = parameter->getValue();

    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
    // Screen y grows downwards, so negative offsets drag upwards, which must raise the value. The
    // value is normalised, so 0.2 is a fifth of the full range.
    tesk::test::drag (knob.slider, centre, { centre.translated (0.0f, -40.0f), centre.translated (0.0f, -90.0f) });
    EXPECT_GT (parameter->getValue(), before + 0.2f);
}

TEST (SourceEditor, ASampleDroppedOverTheGlassPlateLoadsOnlyWhileTheSourcePageShows)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    const auto folder = tesk::test::makeScratchFolder ("plate-drop");
    const auto file = folder.getChildFile ("pad.wav");
    {
        juce::AudioBuffer<float> audio (1, 4800);
        for (int i = 0; i < 4800; ++i)
            audio.setSample (0, i, 0.4f * std::sin (static_cast<float> (i) * 0.05f));
        juce::WavAudioFormat wav;
        // The writer takes over the stream. The enclosing block destroys the writer, which
        // completes and closes the file before anything tries to read it.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, 4800);
    }
    const juce::StringArray files { file.getFullPathName() };

    EXPECT_FALSE (e.isInterestedInFileDrag (files));

    e.showPage (2);
    EXPECT_TRUE (e.isInterestedInFileDrag (files));
    e.fileDragEnter (files, 300, 400);
    // The editor accepts the sample, yet its own drag state stays off.
    EXPECT_FALSE (e.isFileDragActive());
    e.filesDropped (files, 300, 400);
    auto& page = sourceOf (e);
    ASSERT_TRUE (settled (page));
    EXPECT_EQ (rig.processor.engine.sampleBank.slotInfo (0).name, "pad.wav");
    // Two files at once are refused, even on the right page and even when both are the same file.
    EXPECT_FALSE (e.isInterestedInFileDrag ({ file.getFullPathName(), file.getFullPathName() }));
}

// The Source page as it looks, in every engine and view, with the bundle's art and without.
TEST (SourceEditor, Screenshots)
{
    for (const bool withArt : { true, false })
    {
        const ArtScope art (withArt);
        EditorRig rig;
        auto& e = *rig;
        e.showPage (2);
        auto& page = sourceOf (e);
        // The tabs are found by child order: oscillators first, views second. Adding another child
        // ahead of them on the page would break these casts.
        auto& tabs = *dynamic_cast<tesk::ui::obj::WordTabs*> (page.getChildComponent (0));
        auto& views = *dynamic_cast<tesk::ui::obj::WordTabs*> (page.getChildComponent (1));
        auto& p = rig.processor;
        const auto set = [&p] (const juce::String& id, float v)
        {
            // The host call takes a normalised value, so the plain value is converted first.
            auto* parameter = p.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        };

        // A sample for Osc 3, read as a drop would.
        const auto folder = tesk::test::makeScratchFolder ("shots");
        const auto file = folder.getChildFile ("Bowed glass.wav");
        {
            juce::AudioBuffer<float> audio (1, 48000);
            for (int i = 0; i < 48000; ++i)
            {
                const auto t = static_cast<float> (i) / 48000.0f;
                // One second of a 220 Hz tone (1382.3 is 2 pi times 220) with a soft start and a
                // decay to about a twentieth, so the waveform has a visible outline.
                audio.setSample (0, i, 0.8f * std::exp (-3.0f * t) * std::sin (1382.3f * t) * (1.0f - std::exp (-60.0f * t)));
            }
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
            w->writeFromAudioSampleBuffer (audio, 0, 48000);
        }
        // loadSample is given no slot, so the third oscillator has to be showing before the call.
        tabs.select (2);
        page.loadSample (file.getFullPathName());
        ASSERT_TRUE (settled (page));

        struct Shot
        {
            const char* name;
            int osc, view;
            std::function<void()> setUp;
        };
        // The shots share one editor and build on each other: the last one switches off the second
        // oscillator that the analog shot turned on, and its engine stays as set there. Reordering
        // them changes the pictures.
        const std::vector<Shot> shots {
            { "wavetable", 0, 0, [&] { p.setOscTable (1, "Init Saw"); set ("osc1WtPos", 0.35f); } },
            { "analog", 1, 0, [&] { set ("osc2On", 1.0f); set ("osc2Engine", 1.0f); set ("osc2AnaShape", 0.5f); set ("osc2Pan", -0.35f); } },
            { "sample", 2, 0, [&] { set ("osc3On", 1.0f); set ("osc3SmpStart", 0.12f); } },
            { "unison", 0, 1, [&] { set ("osc1UniCount", 7.0f); set ("osc1UniDetune", 18.0f); } },
            { "pitch_off", 1, 2, [&] { set ("osc2Semi", 7.0f); set ("osc2On", 0.0f); } },
        };

        for (const auto& shot : shots)
        {
            shot.setUp();
            tabs.select (shot.osc);
            views.select (shot.view);
            page.refresh();
            e.advanceFrame (16.7f);
            page.finishAnimations();
            const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
            tesk::test::writeArtefact (image, juce::String ("source_") + shot.name + (withArt ? "" : "_noart"),
                                       { { "_plate", { 0, 80, 1280, 420 } } });
        }
    }
}
} // namespace
