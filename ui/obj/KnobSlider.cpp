/*
 * Adapts the feel slider to the knob: mouse events pass to the base classes and then report
 * through onStateChange, clicks are limited to the round face, and values snap to an off range or
 * to detents.
 */
#include "ui/obj/KnobSlider.h"

#include <algorithm>
#include <cmath>

namespace tesk::ui::obj
{
KnobSlider::KnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setScrollWheelEnabled (true);
    setVelocityBasedMode (false);
    // The last argument stops a modifier key from switching the drag into velocity mode.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setWantsKeyboardFocus (true);
    setPaintingIsUnclipped (true);
}

void KnobSlider::stateChanged()
{
    if (onStateChange)
    {
        // The copy keeps the callable alive if the callback replaces onStateChange or deletes this
        // slider.
        const auto hook = onStateChange;
        hook();
    }
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Listeners called during the drag start may delete the slider, so the pointer is checked
    // before touching it again; the other mouse handlers do the same.
    const juce::Component::SafePointer<KnobSlider> self (this);
    beginDrag (e);
    if (self != nullptr)
        stateChanged();
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<KnobSlider> self (this);
    if (finishDrag())
        FeelSlider::mouseUp (e);
    if (self != nullptr)
        stateChanged();
}

void KnobSlider::mouseEnter (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<KnobSlider> self (this);
    PrecisionSlider::mouseEnter (e);
    if (self != nullptr)
        stateChanged();
}

void KnobSlider::mouseExit (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<KnobSlider> self (this);
    PrecisionSlider::mouseExit (e); // hides the value popup
    if (self != nullptr)
        stateChanged();
}

bool KnobSlider::hitTest (int x, int y)
{
    // Only the knob's round face takes clicks; the corners let them through.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Measured from pixel centres: on a 40 by 40 knob the corner pixel is about 27.6 away, beyond
    // the radius of 20.
    const auto dx = (float) x + 0.5f - w / 2.0f;
    const auto dy = (float) y + 0.5f - h / 2.0f;
    return std::hypot (dx, dy) <= std::min (w, h) / 2.0f;
}

double KnobSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Tested first, so it also holds outside drags and in fine mode. The end is excluded: with 0
    // to 0.5, 0.3 becomes 0 and 0.5 stays.
    if (offRange.has_value() && offRange->getStart() <= attemptedValue && attemptedValue < offRange->getEnd())
        return offRange->getStart();

    if (detents.empty() || detentDistance <= 0.0)
        return PrecisionSlider::snapValue (attemptedValue, dragMode);

    if (dragMode == notDragging || isFineHeld())
        return attemptedValue;

    // The first detent in range wins, so list order matters where they overlap. With 12 and a
    // distance of 0.5, 11.6 becomes 12.
    for (const auto d : detents)
        if (std::abs (attemptedValue - d) <= detentDistance)
            return d;

    return attemptedValue;
}
} // namespace tesk::ui::obj
