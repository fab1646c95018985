/*
 * Turns presses, wheel turns and arrow keys into slider changes inside drag notifications. Left
 * presses, double-clicks and resets go through beginGesture, which runs the owner's hook and gate;
 * wheel and key steps go through stepBy, which keeps one notification open over a burst until the
 * timer finds it idle. Hooks and listeners may delete the slider, so a SafePointer is checked
 * after such calls. inFeelGesture tells startedDragging that the hook has already run.
 */
#include "pavra3/ui/FeelSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pavra3/ui/ControllerContext.h"
#include "pavra3/ui/MenuFrom.h"

namespace pavra3::ui
{
namespace
{
constexpr int kBurstTimerMs = 60;
} // namespace

FeelSlider::FeelScope::FeelScope (FeelSlider& s) : slider (&s), previous (s.inFeelGesture)
{
    s.inFeelGesture = true;
}

FeelSlider::FeelScope::~FeelScope()
{
    // Restores the earlier value rather than false, so an inner scope does not end an outer one.
    if (slider != nullptr)
        slider->inFeelGesture = previous;
}

FeelSlider::FeelSlider() = default;

FeelSlider::~FeelSlider()
{
    stopTimer();
    // The open notification refers to this slider, so it has to end while the slider still exists.
    endWheelGesture();
}

bool FeelSlider::fineModifierIn (const juce::ModifierKeys& mods) const
{
    // One matching bit is enough, so extra keys do not stop a fine drag; a reset click needs an
    // exact match.
    return (mods.getRawFlags() & feelModifiers().fine) != 0;
}

void FeelSlider::endWheelGesture()
{
    stopTimer();
    // reset() clears the member before the notification's end runs listeners that may call back.
    wheelGesture.reset();
}

bool FeelSlider::beginGesture (bool endBurstFirst)
{
    // Refuses a gesture started from inside the hook or from listeners told of the burst's end.
    if (busy)
        return false;

    busy = true;
    if (endBurstFirst)
        endWheelGesture();

    const juce::Component::SafePointer<FeelSlider> self (this);
    if (beforeInteraction)
    {
        // Called through a copy, since the hook may replace the member or delete the slider while
        // it runs.
        const auto hook = beforeInteraction;
        hook();
        if (self == nullptr)
            return false;
    }
    busy = false;

    // Checked after the hook, which may have disabled the slider.
    if (! isEnabled())
        return false;

    if (! interactionGate)
        return true;

    const auto gate = interactionGate;
    const auto allowed = gate();
    // False means refused or deleted, so a caller must return at once in either case.
    return self != nullptr && allowed;
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (busy)
        return;

    // Stays false unless juce::Slider receives this press; mouseDrag then withholds the drags that
    // follow.
    pressPassedOn = false;
    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
    {
        endWheelGesture();

        if (e.mods.isRightButtonDown())
        {
            // Without a parameter to learn there is no menu here, and the right press goes on to
            // juce::Slider.
            if (auto menu = learnMenu())
            {
                showMenuFrom (*this, std::move (*menu));
                return;
            }
        }

        pressPassedOn = true;
        juce::Slider::mouseDown (e);
        return;
    }

    const juce::Component::SafePointer<FeelSlider> self (this);
    if (! beginGesture (true) || self == nullptr)
        return;

    const FeelScope scope (*this);
    if (isDoubleClickReturnEnabled() && modifiersAreExactly (e.mods.getRawFlags(), feelModifiers().reset))
    {
        // The reset gets a drag notification of its own, because the press is not passed on to
        // start one.
        const juce::Slider::ScopedDragNotification drag (*this);
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
        return;
    }

    virtualPosition = lastMousePosition = e.position;
    fineHeld = fineModifierIn (e.mods);
    pressPassedOn = true;
    juce::Slider::mouseDown (e);
}

std::optional<juce::PopupMenu> FeelSlider::learnMenu()
{
    juce::PopupMenu menu;
    if (! addControllerLearnItem (menu, *this))
        return std::nullopt;

    const auto reset = getDoubleClickReturnValue();
    // A default outside the slider's range could not be reached, so the item is left out.
    if (feel.resetEnabled && getMinimum() <= reset && reset <= getMaximum())
        menu.addItem ("Reset to default",
                      [self = juce::Component::SafePointer<FeelSlider> (this)]
                      {
                          if (self != nullptr)
                              self->resetToDefault();
                      });
    return menu;
}

void FeelSlider::resetToDefault()
{
    const juce::Component::SafePointer<FeelSlider> self (this);
    if (! beginGesture (true) || self == nullptr)
        return;

    const FeelScope scope (*this);
    const juce::Slider::ScopedDragNotification drag (*this);
    setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fineHeld = fineModifierIn (e.mods);
    const auto factor = fineHeld ? (float) feel.dragFineFactor : 1.0f;
    // Only the movement since the last event is scaled, so pressing or releasing the fine key
    // during a drag causes no jump. At a factor of 0.1, 50 pixels of mouse movement count as 5.
    virtualPosition += (e.position - lastMousePosition) * factor;
    lastMousePosition = e.position;

    if (isEnabled() && pressPassedOn)
        juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<FeelSlider> self (this);
    pressPassedOn = false;
    // Released at the scaled position that the drags reported, not at the real one.
    juce::Slider::mouseUp (e.withNewPosition (virtualPosition));
    if (self != nullptr)
        fineHeld = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (busy)
        return;

    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);
        return;
    }

    const juce::Component::SafePointer<FeelSlider> self (this);
    if (! beginGesture (true) || self == nullptr)
        return;

    const FeelScope scope (*this);
    juce::Slider::mouseDoubleClick (e);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
    {
        juce::Slider::mouseWheelMove (e, details);
        return;
    }

    // Some platforms deliver one wheel event twice.
    const auto eventTime = e.eventTime.toMilliseconds();
    if (eventTime == lastWheelEventTime)
        return;
    lastWheelEventTime = eventTime;

    if (e.mods.isAnyMouseButtonDown() || getMinimum() >= getMaximum())
        return;

    const auto n = wheel.steps (details, eventTime);
    // Movement too small for a whole step still counts as activity and keeps an open burst alive.
    if (n == 0)
    {
        if (wheelGesture != nullptr)
            lastStepMs = juce::Time::getMillisecondCounter();
        return;
    }

    const juce::Component::SafePointer<FeelSlider> self (this);
    // False keeps the text typed so far. Closing the box before stepBy reads the value lets the
    // step start from that text, and its listeners may delete the slider.
    hideTextBox (false);
    if (self != nullptr)
        stepBy (n, e.mods.isShiftDown());
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers().withoutMouseButtons();
    const auto plainOrShift = mods.getRawFlags() == 0 || mods.getRawFlags() == juce::ModifierKeys::shiftModifier;
    if (plainOrShift && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        if (const auto direction = arrowDirection (key); direction != 0)
        {
            // Shift means fine for steps in every host; feelModifiers governs only drags and reset
            // clicks.
            stepBy (direction, mods.isShiftDown());
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::stepBy (int steps, bool fine)
{
    if (busy || ! isEnabled() || steps == 0)
        return;

    const juce::Component::SafePointer<FeelSlider> self (this);
    // Only the first step of a burst runs the hook and the gate; later steps join the open
    // gesture.
    if (wheelGesture == nullptr && (! beginGesture (false) || self == nullptr))
        return;

    const FeelScope scope (*this);
    lastStepMs = juce::Time::getMillisecondCounter();
    if (wheelGesture == nullptr)
    {
        creatingWheelGesture = true;
        wheelGesture = std::make_unique<juce::Slider::ScopedDragNotification> (*this);
        if (self == nullptr)
            return;
        creatingWheelGesture = false;
    }
    // Left alone when running: the timer only compares lastStepMs with the idle time, so steps
    // need not restart it.
    if (! isTimerRunning())
        startTimer (kBurstTimerMs);

    const auto& spec = feel.stepSpec;
    const auto direction = steps > 0 ? 1 : -1;
    // The steps add up in a local value that is set once, so several notches give one change.
    auto v = getValue();
    for (int i = 0; i < std::abs (steps); ++i)
    {
        if (spec.mode != StepSpec::kNormalisedGrid)
        {
            v = applyStepSpec (v, direction, spec, fine, getMinimum(), getMaximum());
            continue;
        }

        const auto s = fine ? spec.fineStep : spec.coarseStep;
        // A step of zero or less leaves the value alone and would otherwise reach the division
        // below.
        if (s <= 0.0)
            continue;
        // Steps here are shares of the slider's length, not value units. With s = 0.05, a
        // proportion of 0.3 goes in as 6, and a result of 7 comes back as 0.35.
        const auto p = std::clamp (stepOnGrid (valueToProportionOfLength (v) / s, direction) * s, 0.0, 1.0);
        v = proportionOfLengthToValue (p);
    }

    setValue (v, juce::sendNotificationSync);
}

void FeelSlider::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - lastStepMs >= stepIdleMs)
        endWheelGesture();
}

void FeelSlider::startedDragging()
{
    if (inFeelGesture)
        return;

    // A drag juce::Slider began on its own (its Alt-click reset, say) ends the burst first.
    const juce::Component::SafePointer<FeelSlider> self (this);
    if (! creatingWheelGesture)
        endWheelGesture();

    if (self != nullptr && beforeInteraction)
    {
        // The gate is not asked here, as the drag has already begun.
        const auto hook = beforeInteraction;
        hook();
    }
}

double FeelSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Typed values and wheel or key steps outside a drag pass unchanged, as do fine drags. An
    // interval of 0 also turns the detent off.
    if (dragMode == notDragging || fineHeld || feel.snapInterval <= 0.0)
        return attemptedValue;

    // The detent comes before the grid, so it holds even where its value lies between grid points.
    if (feel.detentWidth > 0.0 && std::abs (attemptedValue - feel.detentValue) <= feel.detentWidth)
        return feel.detentValue;

    const auto r = std::round (attemptedValue / feel.snapInterval) * feel.snapInterval;
    // With an interval of 1 and a tolerance of 0.15, 2.9 snaps to 3 while 2.8 stays.
    return std::abs (attemptedValue - r) <= feel.snapTolerance ? r : attemptedValue;
}
} // namespace pavra3::ui
