#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/WheelAccumulator.h"

// One arbitration for every control that can hold a press, a drag, a step burst or typing: a
// control asks whether interaction is allowed, then claims it, which makes every other control
// drop what it holds. At most one control adjusts a parameter at a time.
namespace tesk::ui
{
// A control that can hold a pointer or typing interaction. The arbitration never looks inside
// a group for further groups; its cancelInteraction answers for them.
class InteractionGroup
{
public:
    virtual ~InteractionGroup() = default;
    // Drops the current press, drag, open change gesture or typing; the parameter keeps the
    // value it has reached.
    virtual void cancelInteraction() = 0;
};

// The editor's side, found as the nearest ancestor component that implements it.
class InteractionHost
{
public:
    virtual ~InteractionHost() = default;
    // Cancels every group but keep (may be null); false when a walk already runs or the host
    // went away meanwhile.
    virtual bool prepareControl (juce::Component* keep) = 0;
    // No walk running and no interaction in progress.
    virtual bool isIdle() = 0;
    // Releases notes held by computer keys, so keys can go to a text field; false when the
    // host went away meanwhile.
    virtual bool releaseTypedNotes() = 0;
    // Counts interactions in progress, never below 0; the new count.
    virtual int setInteractionActive (bool active) = 0;
};

// The groups under root, depth first and children in order, for a host's cancel walk: keep is
// skipped with everything inside it, and a group's own children are not visited.
std::vector<juce::Component::SafePointer<juce::Component>> collectInteractionGroups (juce::Component& root,
                                                                                   const juce::Component* keep);

// The nearest ancestor of the control, starting with its parent, that is a host; null when none.
InteractionHost* findInteractionHost (const juce::Component& control);

// Asked before a control reacts to the pointer, a step, a reset or typing.
bool interactionAllowed (const juce::Component& control);
// A wheel event on a choice control as one step: the sign of the whole steps it makes (+1 for a
// turn up), 0 while the turn has not made a whole step or the control may not react.
int wheelStepFor (const juce::Component& control, pavra3::ui::WheelAccumulator& wheel, const juce::MouseEvent& e,
                  const juce::MouseWheelDetails& details);
// Called on a press: every other group drops its interaction. True without a host.
bool claimInteraction (juce::Component& control);

// Marks an interaction in progress (a glass-view drag) for its lifetime, so that every other
// control finds the editor busy.
class ScopedInteraction
{
public:
    explicit ScopedInteraction (juce::Component& control);
    ~ScopedInteraction();

    ScopedInteraction (const ScopedInteraction&) = delete;
    ScopedInteraction& operator= (const ScopedInteraction&) = delete;

private:
    juce::Component::SafePointer<juce::Component> host;
};
} // namespace tesk::ui
