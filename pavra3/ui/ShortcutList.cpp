/*
 * Collects the lines of the shortcut sheet and finds the one that a pressed key belongs to. Each
 * line is filed under the value currentSection has when it is added, so the section must be set
 * before its lines. Lines added with addShortcut get their text from the key itself, while the
 * gesture lines carry neither keys nor an action and exist for display. Lookup runs in the order
 * of adding, so an earlier line wins over a later one with the same key.
 */
#include "pavra3/ui/ShortcutList.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pavra3::ui
{
namespace
{
juce::String keyName (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return "DELETE";
    if (code == juce::KeyPress::tabKey)
        return "TAB";
    if (code == juce::KeyPress::returnKey)
        return "ENTER";
    if (code == juce::KeyPress::escapeKey)
        return "ESC";
    if (code == juce::KeyPress::spaceKey)
        return "SPACE";
    if (code == juce::KeyPress::leftKey)
        return "LEFT";
    if (code == juce::KeyPress::upKey)
        return "UP";
    if (code == juce::KeyPress::rightKey)
        return "RIGHT";
    if (code == juce::KeyPress::downKey)
        return "DOWN";

    // Prefers the typed symbol over the key code. The named keys must be handled first, because a
    // delete character of 127 would also pass this test.
    if (key.getTextCharacter() >= 33)
        return juce::String::charToString (key.getTextCharacter()).toUpperCase();

    // The key alone: its modifiers are already spelt out in front of it.
    if (code <= 32 || code > 126)
        return juce::KeyPress (code).getTextDescription().toUpperCase();

    // Codes 33 to 126 are read as characters, so a key made from code 107 with no text character
    // shows as "K".
    return juce::String::charToString (static_cast<juce::juce_wchar> (code)).toUpperCase();
}

int lowerKeyCode (int code)
{
    return static_cast<int> (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (code)));
}
} // namespace

juce::String ShortcutList::commandWord()
{
   #if JUCE_MAC
    return "CMD";
   #else
    return "CTRL";
   #endif
}

juce::String ShortcutList::keyTextFor (const juce::KeyPress& key)
{
    juce::StringArray words;
    const auto mods = key.getModifiers();

    if (mods.isCtrlDown())
        words.add ("CTRL");
    if (mods.isAltDown())
        words.add ("ALT");
    if (mods.isShiftDown())
        words.add ("SHIFT");

    // The key name comes last, giving "CTRL SHIFT Z". The single spaces matter: ShortcutSheet
    // splits the text there and draws a cap for each word.
    words.add (keyName (key));
    return words.joinIntoString (" ");
}

void ShortcutList::addShortcut (const juce::KeyPress& key, const juce::String& description, std::function<void()> action)
{
    addEntry ({ key }, keyTextFor (key), description, std::move (action));
}

void ShortcutList::addEntry (const juce::Array<juce::KeyPress>& keys, const juce::String& keyText,
                             const juce::String& description, std::function<void()> action)
{
    entries.push_back ({ keyText, description, currentSection, keys, std::move (action) });
}

bool ShortcutList::isProToolsHost()
{
    return juce::File (juce::PluginHostType::getHostPath()).getFileName().contains ("ProTools");
}

void ShortcutList::addControlsSection()
{
    addControlsSection (isProToolsHost());
}

void ShortcutList::addControlsSection (bool inProTools)
{
    // The feel slider's modifiers: in Pro Tools the command key drags finely and Alt resets,
    // elsewhere Shift drags finely and the command key resets.
    const auto fineDrag = inProTools ? commandWord() + " + drag" : juce::String ("SHIFT + drag");
    const auto resetClick = inProTools ? juce::String ("ALT + click") : commandWord() + " + click";

    currentSection = "CONTROLS";

    // Naming the pair type once, on the first element, lets the others be plain braces. The empty
    // key list and empty action keep these lines out of findMatch.
    for (const auto& [keyText, description] : { std::pair<juce::String, juce::String> { "Drag", "Adjust" },
                                                { fineDrag, "Fine adjust, 10x finer" },
                                                { "Wheel", "Step on the parameter grid" },
                                                { "SHIFT + wheel", "Fine steps" },
                                                { "Double-click", "Reset to default; value box: type an exact value" },
                                                { resetClick, "Reset to default" },
                                                { "ARROWS", "Nudge one grid step; SHIFT = fine" } })
        addEntry ({}, keyText, description, {});
}

bool ShortcutList::keysMatch (const juce::KeyPress& listed, const juce::KeyPress& pressed)
{
    // Mouse buttons are masked out, so a shortcut still matches while a button is held.
    if (listed.getModifiers().withoutMouseButtons().getRawFlags()
        != pressed.getModifiers().withoutMouseButtons().getRawFlags())
        return false;

    const auto listedChar = listed.getTextCharacter(), pressedChar = pressed.getTextCharacter();

    // A text character of 0 on either side leaves the decision to the key codes. When both are
    // set, case counts: 's' against 'S' fails here.
    if (listedChar != 0 && pressedChar != 0 && listedChar != pressedChar)
        return false;

    const auto a = listed.getKeyCode(), b = pressed.getKeyCode();
    // Case is folded only for codes 0 to 255, so 83 and 115 ('S' and 's') match; codes outside
    // that range must be equal.
    return a == b || (a >= 0 && a < 256 && b >= 0 && b < 256 && lowerKeyCode (a) == lowerKeyCode (b));
}

const ShortcutList::Entry* ShortcutList::findMatch (const juce::KeyPress& pressed) const
{
    for (const auto& entry : entries)
    {
        if (! entry.action)
            continue;

        for (const auto& key : entry.keys)
            if (keysMatch (key, pressed))
                return &entry;
    }

    // A match is returned as a pointer into entries, so it must not be kept across a change to
    // that vector.
    return nullptr;
}
} // namespace pavra3::ui
