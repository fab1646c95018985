#include "ui/obj/PrecisionSlider.h"

namespace tesk::ui
{
PrecisionSlider::PrecisionSlider() = default;

PrecisionSlider::~PrecisionSlider()
{
    endDrag();
}

bool PrecisionSlider::passesGate() const
{
    return ! gate || gate();
}

bool PrecisionSlider::canInteract() const
{
    return isEnabled() && passesGate();
}

bool PrecisionSlider::beforeDragAgrees()
{
    if (! beforeDrag)
        return true;

    const juce::Component::SafePointer<PrecisionSlider> self (this);
    const auto hook = beforeDrag;
    const auto agreed = hook();
    return self != nullptr && agreed;
}

void PrecisionSlider::beginDrag (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<PrecisionSlider> self (this);

    if (e.mods.isPopupMenu())
    {
        endDrag();
        // Only the library's menu: juce::Slider would take a right press without one as a drag.
        if (self != nullptr && canInteract() && learnMenu().has_value())
            FeelSlider::mouseDown (e);
        return;
    }

    if (! isEnabled() || ! passesGate() || ! e.mods.isLeftButtonDown())
        return;

    if (! beforeDragAgrees())
        return;

    endDrag();
    if (self == nullptr || ! canInteract())
        return;

    dragging = true;
    dragStart.emplace (e);
    FeelSlider::mouseDown (e);
}

bool PrecisionSlider::finishDrag()
{
    if (! dragging)
        return false;

    dragging = false;
    dragStart.reset();
    return true;
}

void PrecisionSlider::endDrag()
{
    endWheelGesture();

    if (! dragging || ! dragStart.has_value())
        return;

    const auto at = *dragStart;
    finishDrag();
    FeelSlider::mouseUp (at);
}

void PrecisionSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        FeelSlider::mouseDrag (e);
}

void PrecisionSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! passesGate() || ! e.mods.isLeftButtonDown())
        return;

    if (! beforeDragAgrees())
        return;

    const juce::Component::SafePointer<PrecisionSlider> self (this);
    endDrag();
    if (self != nullptr && canInteract())
        FeelSlider::mouseDoubleClick (e); // one gesture around the return to the default
}

void PrecisionSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || ! passesGate())
        return;

    if (! beforeDragAgrees() || ! canInteract())
        return;

    FeelSlider::mouseWheelMove (e, details);
}

bool PrecisionSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown())
        return false; // left for other key listeners (shortcuts)

    if (pavra3::ui::arrowDirection (key) == 0)
        return false;

    if (! canInteract() || ! beforeDragAgrees())
        return false;

    return FeelSlider::keyPressed (key);
}

void PrecisionSlider::visibilityChanged()
{
    FeelSlider::visibilityChanged();
    if (! isVisible())
        endDrag();
}
} // namespace tesk::ui
