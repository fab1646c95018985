#include <gtest/gtest.h>

#include <tuple>

#include "tests/pavra3/ui/TestDesktop.h"
#include "tests/ui/ArtFixtures.h"
#include "tests/ui/shell/EditorFixture.h"

// The computer keyboard in the editor: the shortcut lines it lists and matches, and musical typing
// through the X server as a player types.
namespace
{
using tesk::test::ArtScope;
using tesk::test::EditorRig;
using tesk::test::keyOf;

TEST (EditorKeys, TheShortcutListSpellsItsKeysAndMatchesThemWithoutModifiers)
{
    const ArtScope art (false);
    EditorRig rig;
    const auto& list = rig->getShortcuts();

    juce::StringArray sections;
    for (const auto& entry : list.entries)
        sections.addIfNotAlreadyThere (entry.section);
    EXPECT_EQ (sections.joinIntoString ("|"), "TESK|CONTROLS|THE GLASS|LIBRARY");

    juce::StringArray tesk;
    for (const auto& entry : list.entries)
        if (entry.section == "TESK")
            tesk.add (entry.keyText + " = " + entry.description + (entry.action ? "" : " (shown only)"));
    EXPECT_EQ (tesk.joinIntoString ("\n"),
               "1 = Play page\n2 = Voice page\n3 = Source page\n4 = Filter page\n5 = Drive page\n6 = Effects page\n"
               "7 = Output page\n8 = Motion page\n"
               "[ = Previous preset\n] = Next preset\n"
               "ESC = Close the Library (the sound stays), Anneal or this sheet (shown only)\n"
               "? = Open this shortcut sheet (shown only)\n"
               "QWERTY = Musical typing: a w s e d f t g y h u j k o l p ; play C upward (shown only)\n"
               "Z = Typing octave down\nX = Typing octave up");

    struct Case { juce::KeyPress key; const char* matched; };
    const auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier;
    const Case cases[] {
        { keyOf ('z'), "Typing octave down" },
        { juce::KeyPress ('z'), "Typing octave down" },                    // no text character
        { juce::KeyPress ('Z', {}, 'Z'), "Typing octave down" },           // caps lock
        { keyOf ('z', 'z', shift), nullptr },
        { keyOf ('x'), "Typing octave up" },
        { keyOf ('1'), "Play page" },
        { keyOf ('8'), "Motion page" },
        { keyOf ('9'), nullptr },
        { keyOf ('1', '1', ctrl), nullptr },
        { keyOf ('[', '['), "Previous preset" },
        { keyOf (']', ']'), "Next preset" },
        { keyOf ('[', '{', shift), nullptr },
        { keyOf (juce::KeyPress::escapeKey), nullptr },                   // listed to be seen only
        { keyOf ('/', '?', shift), nullptr },
    };

    for (const auto& c : cases)
    {
        const auto* entry = list.findMatch (c.key);
        const auto got = entry != nullptr ? entry->description : juce::String ("-");
        EXPECT_EQ (got, juce::String (c.matched != nullptr ? c.matched : "-")) << c.key.getTextDescription();
    }
}

TEST (EditorKeys, ZAndXMoveTheTypingOctaveBetweenThreeAndSix)
{
    const ArtScope art (false);
    EditorRig rig;
    auto& e = *rig;
    auto& keys = e.getKeyboard();
    ASSERT_EQ (keys.getTypingOctave(), 5);

    using Steps = std::tuple<char, int, int>; // key, presses, octave after them
    for (const auto& [key, presses, octave] : std::initializer_list<Steps> { { 'z', 1, 4 }, { 'z', 5, 3 }, { 'x', 2, 5 }, { 'x', 4, 6 } })
    {
        for (int i = 0; i < presses; ++i)
            EXPECT_TRUE (e.keyPressed (keyOf (key)));
        EXPECT_EQ (keys.getTypingOctave(), octave) << key << " x" << presses;
    }
}

struct Typing
{
    Typing()
    {
        tesk::test::showOnDesktop (*rig, { 0, 0 });
        // The window's focus-in from the server arrives late and hands the focus back to whatever
        // held it last in the window: wait for it before anything takes the focus.
        tesk::test::runLoopUntil ([this] { return rig->getPeer() != nullptr && rig->getPeer()->isFocused(); }, 2000);
        tesk::test::runLoopFor (150);
        rig->grabKeyboardFocus();
        tesk::test::runLoopFor (50);
    }

    void key (const char* keysym, bool down) const
    {
        tesk::test::pressKey (keysym, down);
        tesk::test::runLoopFor (40);
    }

    // Windows of tests running beside this one may take the server's focus: a press first takes
    // it back, so that the key reaches this editor.
    void press (const char* keysym)
    {
        if (rig->getPeer() == nullptr || ! rig->getPeer()->isFocused() || ! rig->hasKeyboardFocus (true))
        {
            rig->toFront (true);
            tesk::test::runLoopUntil ([this] { return rig->getPeer()->isFocused(); }, 2000);
            rig->grabKeyboardFocus();
        }
        key (keysym, true);
    }

    // A press that a stolen focus swallowed is let go and pressed again.
    bool play (const char* keysym, int note)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            press (keysym);
            if (noteOn (note))
                return true;
            key (keysym, false);
            rig->getPeer()->toFront (true);
            tesk::test::runLoopFor (100);
        }
        return false;
    }

    juce::String patchName() const { return rig.processor.parameters.state.getProperty ("patchName", "Init").toString(); }

    bool noteOn (int note) { return rig.processor.keyboardState.isNoteOnForChannels (0xffff, note); }

    const ArtScope art { false };
    EditorRig rig;
};

TEST (EditorKeys, TypingPlaysSeventeenNotesFromMiddleCAndLetsGoWhenFocusLeaves)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    Typing t;
    ASSERT_TRUE (t.rig->hasKeyboardFocus (true));

    const char* typing[] { "a", "w", "s", "e", "d", "f", "t", "g", "y", "h", "u", "j", "k", "o", "l", "p", "semicolon" };
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_TRUE (t.play (typing[i], 60 + i)) << typing[i];
        t.key (typing[i], false);
        EXPECT_FALSE (t.noteOn (60 + i)) << typing[i];
    }

    // Typing goes on with the Library open.
    t.rig->openLibrary();
    EXPECT_TRUE (t.play ("a", 60));
    t.key ("a", false);
    t.rig->closeLibrary();

    // Another window takes the focus while a note sounds: the note ends.
    ASSERT_TRUE (t.play ("d", 64));
    juce::Component other;
    other.setSize (100, 100);
    other.setWantsKeyboardFocus (true);
    tesk::test::showOnDesktop (other, { 1500, 0 });
    other.grabKeyboardFocus();
    EXPECT_FALSE (t.rig->hasKeyboardFocus (true));
    EXPECT_FALSE (t.noteOn (64));
    t.key ("d", false);
}

TEST (EditorKeys, AFocusedTextFieldKeepsItsKeysUntilEsc)
{
    if (! tesk::test::haveDesktop())
        GTEST_SKIP() << "needs an X display";

    Typing t;
    auto& e = *t.rig;
    juce::TextEditor field;
    field.setBounds (300, 300, 200, 24);
    // As a search field does: a text editor that swallows Esc never lets the editor see it.
    field.setEscapeAndReturnKeysConsumed (false);
    e.addAndMakeVisible (field);
    // The server's late focus-in may hand the focus back to the editor once: take it again then.
    for (int attempt = 0; attempt < 5 && ! field.hasKeyboardFocus (false); ++attempt)
    {
        field.grabKeyboardFocus();
        tesk::test::runLoopFor (150);
    }
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    // Keys as the window hands them on, to whatever holds the focus at that moment.
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto press = [peer] (const juce::KeyPress& key)
    {
        peer->handleKeyPress (key);
        peer->handleKeyUpOrDown (false);
    };

    const auto octave = e.getKeyboard().getTypingOctave();
    for (const auto c : { 'z', 'a', '3', ']' })
        press (keyOf (c));
    EXPECT_EQ (field.getText(), "za3]");
    EXPECT_EQ (e.getKeyboard().getTypingOctave(), octave);
    EXPECT_EQ (e.getCurrentPage(), 0);
    EXPECT_EQ (t.patchName(), "Init");

    // Esc hands the keys back to the editor, which then answers them again.
    press (keyOf (juce::KeyPress::escapeKey));
    EXPECT_TRUE (e.hasKeyboardFocus (false));
    press (keyOf ('2'));
    EXPECT_EQ (e.getCurrentPage(), 1);
    EXPECT_EQ (field.getText(), "za3]");

    e.removeChildComponent (&field);
}
} // namespace
