#include <gtest/gtest.h>

#include "tests/pavra3/ui/TestDesktop.h"
#include "ui/TeskKeyboard.h"

// The computer's typing keys, pressed through the X server as a player would press them, on a
// keyboard in a real window.
namespace
{
using tesk::ui::TeskKeyboard;


void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

struct Typist
{
    void key (const char* keysym, bool down) const
    {
        tesk::test::pressKey (keysym, down);
        pump (40);
    }
};

TEST (TeskKeyboardTyping, TypingKeysPlayFromMiddleCAndAShiftReleasesAHeldOne)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";

    juce::MidiKeyboardState state;
    juce::Component window;
    TeskKeyboard keys (state, juce::MidiKeyboardComponent::horizontalKeyboard);
    window.setBounds (0, 0, 1008, 112);
    keys.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (keys);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pump (200);
    keys.grabKeyboardFocus();
    pump (100);
    ASSERT_TRUE (keys.hasKeyboardFocus (false));

    const Typist typist;
    const char* typing[] { "a", "w", "s", "e", "d", "f", "t", "g", "y", "h", "u", "j", "k", "o", "l", "p", "semicolon" };
    for (int i = 0; i < 17; ++i)
    {
        typist.key (typing[i], true);
        EXPECT_TRUE (state.isNoteOn (1, 60 + i)) << typing[i];
        typist.key (typing[i], false);
        EXPECT_FALSE (state.isNoteOn (1, 60 + i)) << typing[i];
    }

    // Held across an octave shift: released, and the same key then plays an octave lower.
    typist.key ("a", true);
    ASSERT_TRUE (state.isNoteOn (1, 60));
    keys.shiftOctave (-1);
    EXPECT_FALSE (state.isNoteOn (1, 60));
    typist.key ("a", false);
    typist.key ("a", true);
    EXPECT_TRUE (state.isNoteOn (1, 48));
    typist.key ("a", false);

    keys.shiftOctave (-5);
    typist.key ("a", true);
    EXPECT_TRUE (state.isNoteOn (1, 36)) << "two shifts down from the start: C2";
    typist.key ("a", false);

    window.removeFromDesktop();
}
} // namespace
