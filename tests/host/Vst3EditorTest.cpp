// The instrument's editor as a DAW opens it: in a window of the host's, through the VST3 view, at
// the size it keeps between editors, and opened and closed while the audio thread plays.

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "tests/host/HostedPlugin.h"
#include "tests/pavra3/ui/TestDesktop.h"

namespace
{
using tesk::host::HostedPlugin;
using tesk::host::kBlockSize;

// JUCE's hosting window answers a resize of the view with a message that points back at it, so
// it is hidden and its messages run out before it goes: one arriving after would reach a window
// already freed.
struct ClosesHostWindow
{
    void operator() (juce::AudioProcessorEditor* editor) const
    {
        editor->setVisible (false);
        tesk::test::runLoopFor (100);
        delete editor;
    }
};

using HostedEditor = std::unique_ptr<juce::AudioProcessorEditor, ClosesHostWindow>;

class Vst3Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! tesk::test::haveDesktop())
            GTEST_SKIP() << "needs an X display";

        juce::String error;
        instance = host.createInstance (error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // The plug-in's view inside a top-level window of the host, as a DAW shows it.
    HostedEditor open()
    {
        HostedEditor editor (instance->createEditor());
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            tesk::test::runLoopFor (50);
        }
        return editor;
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : HostedPlugin::ownParameters (*instance))
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    // A key typed on the computer keyboard, as the window with the focus receives it.
    static void type (const char* key)
    {
        tesk::test::pressKey (key, true);
        tesk::test::runLoopFor (30);
        tesk::test::pressKey (key, false);
        tesk::test::runLoopFor (150);
    }

    // A press at a point, a drag of steps moves of dy pixels each, and a release, at a hand's pace.
    static void drag (juce::Point<int> at, int dy, int steps)
    {
        tesk::test::movePointer (at);
        tesk::test::runLoopFor (60);
        tesk::test::pressButton (1, true);
        tesk::test::runLoopFor (30);
        for (int step = 1; step <= steps; ++step)
        {
            tesk::test::movePointer (at.translated (0, dy * step));
            tesk::test::runLoopFor (20);
        }
        tesk::test::pressButton (1, false);
        tesk::test::runLoopFor (150);
    }

    // A click on the empty header gives the plug-in's window the keyboard.
    static void focus (juce::Component& editor)
    {
        tesk::test::movePointer (editor.getScreenPosition() + juce::Point<int> { 760, 40 });
        tesk::test::pressButton (1, true);
        tesk::test::pressButton (1, false);
        tesk::test::runLoopFor (100);
    }

    HostedPlugin host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (Vst3Editor, OpensAtTheBaseSizeKeepsItsLimitsAndAspectAndReusesTheSizeLastSettled)
{
    {
        const auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 860);
        tesk::test::runLoopFor (1200);

        // Every size the host asks for comes back within the limits, the height following the width.
        struct Case
        {
            int askedWidth, askedHeight, width, height;
        };
        const Case cases[] {
            { 900, 600, 1120, 752 },
            { 2600, 1800, 1920, 1290 },
            { 1400, 941, 1400, 941 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.askedWidth);
            editor->setSize (c.askedWidth, c.askedHeight);
            tesk::test::runLoopFor (20);
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_NEAR (editor->getHeight(), c.height, 1);
        }

        // Long enough for the size to count as the user's choice.
        tesk::test::runLoopFor (800);
    }

    tesk::test::runLoopFor (50);
    const auto next = open();
    ASSERT_NE (next, nullptr);
    EXPECT_NEAR (next->getWidth(), 1400, 1);
    EXPECT_EQ (next->getHeight(), 941);

    // A second instance shares the settings: its editor comes up at that size too.
    juce::String error;
    const auto other = host.createInstance (error);
    ASSERT_NE (other, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other->createEditor());
    ASSERT_NE (otherEditor, nullptr);
    EXPECT_NEAR (otherEditor->getWidth(), 1400, 1);
    otherEditor.reset();

    next->setSize (1280, 860);
    tesk::test::runLoopFor (800);
}

TEST_F (Vst3Editor, KeyFourShowsTheFilterPageWhereDraggingCutoffMovesFilterOneCutoff)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    tesk::test::showOnDesktop (*editor, { 40, 40 });
    tesk::test::runLoopFor (300);

    auto* cutoff = parameterNamed ("Filter 1 Cutoff");
    ASSERT_NE (cutoff, nullptr);

    // Down from where the Filter page's Cutoff knob sits, as a player drags it. The editor opens on
    // the Play page, where that spot is not the cutoff.
    const auto at = editor->getScreenPosition() + juce::Point<int> (744, 272);
    const auto before = cutoff->getValue();
    drag (at, 8, 12);
    EXPECT_FLOAT_EQ (cutoff->getValue(), before);

    type ("4");
    drag (at, 8, 12);
    EXPECT_LT (cutoff->getValue(), before - 0.05f);
}

TEST_F (Vst3Editor, OpensAndClosesTenTimesWhileTheAudioThreadPlaysNotes)
{
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
        juce::MidiBuffer midi;
        int n = 0;
        while (running.load())
        {
            buffer.clear();
            midi.clear();
            if (n % 16 == 0)
                for (const auto note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 0);
            if (n % 16 == 12)
                for (const auto note : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            instance->processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                if (! std::isfinite (buffer.getMagnitude (c, 0, kBlockSize)))
                    finite = false;
            ++n;
            blocks = n;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    for (int cycle = 0; cycle < 10; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1280);
        tesk::test::runLoopFor (60 + 20 * (cycle % 3));
        editor.reset();
        tesk::test::runLoopFor (10);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 20);
    EXPECT_TRUE (finite.load());
}

TEST_F (Vst3Editor, TheHeadersLibraryKeyOpensTheLibraryAndDownLoadsTheNextSound)
{
    const auto livePatch = [this] {
        const auto state = tesk::host::instrumentState (*instance);
        const auto* tree = state != nullptr ? state->getChildByName ("PARAMETERS") : nullptr;
        return tree != nullptr ? tree->getStringAttribute ("patchName") : juce::String();
    };

    const auto editor = open();
    ASSERT_NE (editor, nullptr);
    editor->toFront (true);
    tesk::test::runLoopFor (400);
    const auto before = livePatch();
    ASSERT_TRUE (before.isNotEmpty());

    // The header's "Library" word key, at the base size.
    tesk::test::movePointer (editor->getScreenPosition() + juce::Point<int> (1004, 24));
    tesk::test::runLoopFor (60);
    tesk::test::pressButton (1, true);
    tesk::test::runLoopFor (30);
    tesk::test::pressButton (1, false);
    tesk::test::runLoopFor (500);

    const juce::File artefacts (TESK_TEST_ARTEFACTS_DIR);
    artefacts.createDirectory();
    const auto shot = tesk::test::grabScreen (editor->getScreenBounds());
    juce::PNGImageFormat png;
    juce::FileOutputStream out (artefacts.getChildFile ("vst3_library_open.png"));
    if (out.openedOk() && shot.isValid())
    {
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (shot, out);
    }

    tesk::test::movePointer (editor->getScreenPosition() + juce::Point<int> (640, 800));
    type ("Down");
    EXPECT_TRUE (tesk::test::runLoopUntil ([&] { return livePatch() != before; }, 3000));
    const auto after = livePatch();
    EXPECT_NE (after, before);

    // Down again goes on to another sound.
    type ("Down");
    EXPECT_TRUE (tesk::test::runLoopUntil ([&] { return livePatch() != after; }, 3000));
}

// A user in a DAW: a page's number key brings up the page, and a drag on its big knob moves the
// parameter the host sees under that name. Up for the table position and down for Out and the
// arpeggiator's rate, which start near the top of their ranges.
TEST_F (Vst3Editor, NumberKeysShowThePagesWhoseHeroKnobsMoveTheirParameters)
{
    struct Case
    {
        const char* key;
        const char* name;
        int dy;
    };
    for (const auto& c : { Case { "3", "Osc 1 Table Position", -8 }, Case { "7", "Output", 8 }, Case { "2", "Arp Rate", 8 } })
    {
        auto* target = parameterNamed (c.name);
        ASSERT_NE (target, nullptr) << c.name;
        const auto before = target->getValue();

        auto editor = open();
        ASSERT_NE (editor, nullptr);
        editor->toFront (true);
        tesk::test::runLoopFor (100);

        focus (*editor);
        type (c.key);
        drag (editor->getScreenPosition() + juce::Point<int> { 744, 272 }, c.dy, 12);

        const auto moved = [&] { return c.dy < 0 ? target->getValue() > before + 0.1f : target->getValue() < before - 0.1f; };
        EXPECT_TRUE (tesk::test::runLoopUntil (moved, 2000)) << c.name << ": " << before << " -> " << target->getValue();
        editor.reset();
        tesk::test::runLoopFor (50);
    }
}

// The editor comes up on the Play page: a drag on the first macro knob turns "Macro 1" in the
// host, and a chord held through the host's block calls wakes the lens in the middle of the page.
TEST_F (Vst3Editor, OpensOnPlayWhereAMacroKnobTurnsItsParameterAndAHeldChordLightsTheLens)
{
    auto* macro1 = parameterNamed ("Macro 1");
    ASSERT_NE (macro1, nullptr);

    const auto editor = open();
    ASSERT_NE (editor, nullptr);
    tesk::test::runLoopFor (300);
    const auto origin = editor->getScreenPosition();
    const juce::Rectangle<int> lens (origin.x + 376, origin.y + 144, 528, 528);
    const auto silent = tesk::test::grabScreen (lens);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
        juce::MidiBuffer midi;
        for (const auto note : { 48, 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        while (running.load())
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
            std::this_thread::sleep_for (std::chrono::milliseconds (8));
        }
    });

    tesk::test::runLoopFor (700);
    const auto playing = tesk::test::grabScreen (lens);
    running = false;
    audio.join();

    ASSERT_TRUE (silent.isValid() && playing.isValid());
    int changed = 0;
    for (int y = 0; y < 528; y += 4)
        for (int x = 0; x < 528; x += 4)
            changed += silent.getPixelAt (x, y) != playing.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 800) << "the lens shows the chord";

    // Macro 1's knob body is centred at (200, 292) of the editor; 80 px up is about a third of its travel.
    const auto before = macro1->getValue();
    drag (origin + juce::Point<int> (200, 292), -10, 8);
    EXPECT_GT (macro1->getValue(), before + 0.15f);
    tesk::test::movePointer ({ 0, 0 });
}
} // namespace
