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
    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            tesk::test::runLoopFor (50);
        }
        return editor;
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

    juce::AudioProcessorParameter* cutoff = nullptr;
    for (auto* parameter : HostedPlugin::ownParameters (*instance))
        if (parameter->getName (64) == "Filter 1 Cutoff")
            cutoff = parameter;
    ASSERT_NE (cutoff, nullptr);

    // Down from where the Filter page's Cutoff knob sits, as a player drags it.
    const auto dragCutoff = [&]
    {
        const auto at = editor->getScreenPosition() + juce::Point<int> (744, 272);
        tesk::test::movePointer (at);
        tesk::test::runLoopFor (60);
        tesk::test::pressButton (1, true);
        tesk::test::runLoopFor (40);
        for (int step = 1; step <= 12; ++step)
        {
            tesk::test::movePointer (at.translated (0, 8 * step));
            tesk::test::runLoopFor (20);
        }
        tesk::test::pressButton (1, false);
        tesk::test::runLoopFor (150);
    };

    // The editor opens on the Play page, where that spot is not the cutoff.
    const auto before = cutoff->getValue();
    dragCutoff();
    EXPECT_FLOAT_EQ (cutoff->getValue(), before);

    tesk::test::pressKey ("4", true);
    tesk::test::pressKey ("4", false);
    tesk::test::runLoopFor (200);
    dragCutoff();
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
// A user in a DAW: key 3 brings up the Source page and a drag up on its big knob moves the first
// oscillator's table position, which the host sees as that parameter.
TEST_F (Vst3Editor, KeyThreeShowsTheSourcePageWhosePositionKnobMovesTheTablePosition)
{
    juce::AudioProcessorParameter* position = nullptr;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (64) == "Osc 1 Table Position")
            position = parameter;
    ASSERT_NE (position, nullptr);
    const auto before = position->getValue();

    auto editor = open();
    ASSERT_NE (editor, nullptr);
    editor->toFront (true);
    tesk::test::runLoopFor (100);
    const auto origin = editor->getScreenPosition();

    // A click on the empty header gives the plug-in's window the keyboard.
    tesk::test::movePointer (origin + juce::Point<int> { 760, 40 });
    tesk::test::pressButton (1, true);
    tesk::test::pressButton (1, false);
    tesk::test::runLoopFor (100);
    tesk::test::pressKey ("3", true);
    tesk::test::pressKey ("3", false);
    tesk::test::runLoopFor (150);

    const auto knob = origin + juce::Point<int> { 744, 272 };
    tesk::test::movePointer (knob);
    tesk::test::runLoopFor (30);
    tesk::test::pressButton (1, true);
    for (int step = 1; step <= 12; ++step)
    {
        tesk::test::movePointer (knob - juce::Point<int> { 0, 8 * step });
        tesk::test::runLoopFor (15);
    }
    tesk::test::pressButton (1, false);

    EXPECT_TRUE (tesk::test::runLoopUntil ([&] { return position->getValue() > before + 0.2f; }, 2000))
        << before << " -> " << position->getValue();
    editor.reset();
    tesk::test::runLoopFor (50);
}

// The editor comes up on the Play page: a drag on the first macro knob turns "Macro 1" in the
// host, and a chord held through the host's block calls wakes the lens in the middle of the page.
TEST_F (Vst3Editor, OpensOnPlayWhereAMacroKnobTurnsItsParameterAndAHeldChordLightsTheLens)
{
    juce::AudioProcessorParameter* macro1 = nullptr;
    for (auto* p : HostedPlugin::ownParameters (*instance))
        if (p->getName (64) == "Macro 1")
            macro1 = p;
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
    const auto knob = origin + juce::Point<int> (200, 292);
    tesk::test::movePointer (knob);
    tesk::test::runLoopFor (60);
    tesk::test::pressButton (1, true);
    for (int step = 1; step <= 8; ++step)
    {
        tesk::test::movePointer (knob.translated (0, -10 * step));
        tesk::test::runLoopFor (20);
    }
    tesk::test::pressButton (1, false);
    tesk::test::runLoopFor (100);
    EXPECT_GT (macro1->getValue(), before + 0.15f);
    tesk::test::movePointer ({ 0, 0 });
}
} // namespace
