/*
 * Decides which modifier keys mean a fine drag or a reset, names them for help texts, and reads
 * arrow keys and modifier flags for the controls.
 */
#include "pavra3/ui/Feel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pavra3::ui
{
FeelModifiers feelModifiersFor (bool proTools)
{
    if (proTools)
        return { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier };

    return { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier };
}

FeelModifiers feelModifiers()
{
    // Initialised at the first call, so the host is not queried before a control needs the answer.
    static const auto modifiers = feelModifiersFor (juce::PluginHostType().isProTools());
    return modifiers;
}

juce::String modifierName (int flags)
{
    juce::StringArray names;
    if ((flags & juce::ModifierKeys::ctrlModifier) != 0)
        names.add ("Ctrl");
    if ((flags & juce::ModifierKeys::altModifier) != 0)
        names.add ("Alt");
    if ((flags & juce::ModifierKeys::shiftModifier) != 0)
        names.add ("Shift");
    return names.joinIntoString ("+");
}

int arrowDirection (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;
    return 0;
}

bool modifiersAreExactly (int eventModifierFlags, int flags)
{
    // Equality, not a bit test: Ctrl+Shift does not match Ctrl, while Ctrl with the left button
    // held does.
    return juce::ModifierKeys (eventModifierFlags).withoutMouseButtons().getRawFlags() == flags;
}
} // namespace pavra3::ui
