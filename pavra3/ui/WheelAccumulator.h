#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pavra3::ui
{
// Turns wheel events into whole value steps, alike for smooth (trackpad) and notched wheels.
// One per control.
class WheelAccumulator
{
public:
    // The signed number of whole steps for one event; nowMs is the event's time.
    int steps (const juce::MouseWheelDetails& wheel, juce::int64 nowMs);

    float residual = 0.0f;
    juce::int64 lastMs = 0;
};
} // namespace pavra3::ui
