/*
 * Small helpers that widgets share: easing a value over time, keeping an index in a list and
 * deciding whether a mouse press may start a gesture.
 */
#include "ui/obj/Animated.h"

#include <cmath>

#include "ui/obj/Interaction.h"

namespace tesk::ui::obj
{
bool approach (float& value, float target, float elapsedMs, float timeConstantMs, float epsilon)
{
    const auto d = target - value;

    // A value that went NaN snaps too, or it would never come back.
    if (std::isnan (value) || epsilon >= std::abs (d))
    {
        const auto changed = ! (value == target);
        value = target;
        return changed;
    }

    // After one time constant about 63 % of the gap is closed, whatever the frame rate; the 1 ms
    // floor avoids dividing by zero.
    value += (1.0f - std::exp (-elapsedMs / std::max (timeConstantMs, 1.0f))) * d;
    return true;
}

int clampIndex (int index, int count)
{
    if (index < 0)
        return 0;

    return std::min (index, std::max (count - 1, 0));
}

bool takePress (juce::Component& widget, const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return false;

    if (! interactionAllowed (widget))
        return false;

    const juce::Component::SafePointer<juce::Component> alive (&widget);
    return claimInteraction (widget) && alive != nullptr;
}
} // namespace tesk::ui::obj
