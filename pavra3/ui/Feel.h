#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/ValueSteps.h"

namespace pavra3::ui
{
// How a control responds; its owner fills one and copies it whole into the control.
struct Feel
{
    StepSpec stepSpec;
    double dragFineFactor = 0.1; // mouse movement scale during a fine drag
    double snapInterval = 0.0;   // grid a coarse drag snaps to, in value units; 0: none
    double snapTolerance = 0.15;
    double detentValue = 0.0;
    double detentWidth = 0.0;    // 0: no detent
    bool resetEnabled = true;
    double defaultValue = 0.0;   // the owner makes it the slider's double-click value
};

// The modifier keys, as juce::ModifierKeys flags, of a fine drag and of a reset click.
struct FeelModifiers
{
    int fine = 0;
    int reset = 0;
};

// Pro Tools keeps Ctrl-drag for fine moves and Alt-click for resets; everywhere else it is
// Shift-drag and Ctrl-click. The host is asked once per process.
FeelModifiers feelModifiers();
FeelModifiers feelModifiersFor (bool proTools);

// The key's name as the user's keyboard shows it here ("Ctrl", "Alt", "Shift"), for help texts
// that tell which click resets: a text must name the key that works, not another platform's.
juce::String modifierName (int flags);

// +1 for the up and right arrows, -1 for down and left, 0 for any other key.
int arrowDirection (const juce::KeyPress& key);

// Whether a mouse event's keys (buttons ignored) are exactly the given modifier flags.
bool modifiersAreExactly (int eventModifierFlags, int flags);
} // namespace pavra3::ui
