#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace pavra3::ui
{
// The lines of the shortcut sheet, each a key or gesture with what it does under a section
// heading; the lines with keys and an action are also the editor's table of keyboard shortcuts.
class ShortcutList
{
public:
    struct Entry
    {
        juce::String keyText;
        juce::String description;
        juce::String section;
        juce::Array<juce::KeyPress> keys;
        std::function<void()> action;
    };

    void addShortcut (const juce::KeyPress& key, const juce::String& description, std::function<void()> action);
    void addEntry (const juce::Array<juce::KeyPress>& keys, const juce::String& keyText, const juce::String& description,
                   std::function<void()> action);

    // The library's standard "CONTROLS" section: the gestures every control of the library takes,
    // with the modifiers the feel slider uses in this host.
    void addControlsSection();
    void addControlsSection (bool inProTools);

    // The first entry with an action that one of its keys matches: the same modifiers, the same
    // text character unless either is 0, and the same key code, letters in either case.
    const Entry* findMatch (const juce::KeyPress& pressed) const;

    static juce::String keyTextFor (const juce::KeyPress& key);
    static bool keysMatch (const juce::KeyPress& listed, const juce::KeyPress& pressed);
    static bool isProToolsHost();
    // The word for the key the feel slider's command modifier is on this platform.
    static juce::String commandWord();

    juce::String currentSection;
    std::vector<Entry> entries;
};
} // namespace pavra3::ui
