#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::obj
{
// A widget that eases: its page advances it once per editor frame and learns whether anything still
// moves, so the editor can stop repainting when all is still. Widgets own no timers.
struct Animated
{
    virtual ~Animated() = default;
    // Advances by the elapsed time; true while still moving or having just asked for a repaint.
    virtual bool tick (float elapsedMs) = 0;
    // Jumps to the end state at once, without repainting.
    virtual void finish() = 0;
};

// One exponential step of value toward target; within epsilon it snaps. True when the value
// changed or is still on its way.
bool approach (float& value, float target, float elapsedMs, float timeConstantMs, float epsilon);

// An index kept within a list of count entries (0 for an empty list).
int clampIndex (int index, int count);

// The press protocol every parameter widget follows: a plain left press, interaction allowed, and
// the claim taken with the widget still alive afterwards.
bool takePress (juce::Component& widget, const juce::MouseEvent& e);
} // namespace tesk::ui::obj
