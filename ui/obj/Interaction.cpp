/*
 * Links controls to the host that arbitrates between them by walking the component tree: up the
 * parents to the nearest host, and down the children to the groups a host must cancel.
 * interactionAllowed() only asks, claimInteraction() makes the host act, and ScopedInteraction
 * keeps the host marked busy for its own lifetime. Components that may be deleted meanwhile are
 * held through SafePointer.
 */
#include "ui/obj/Interaction.h"

namespace tesk::ui
{
namespace
{
juce::Component* findHostComponent (const juce::Component& control)
{
    for (auto* c = control.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<InteractionHost*> (c) != nullptr)
            return c;
    return nullptr;
}
void collect (juce::Component& c, const juce::Component* keep,
              std::vector<juce::Component::SafePointer<juce::Component>>& groups)
{
    if (&c == keep)
        return;

    if (dynamic_cast<InteractionGroup*> (&c) != nullptr)
    {
        groups.emplace_back (&c);
        return;
    }

    for (auto* child : c.getChildren())
        collect (*child, keep, groups);
}
} // namespace

std::vector<juce::Component::SafePointer<juce::Component>> collectInteractionGroups (juce::Component& root,
                                                                                   const juce::Component* keep)
{
    std::vector<juce::Component::SafePointer<juce::Component>> groups;
    collect (root, keep, groups);
    return groups;
}

InteractionHost* findInteractionHost (const juce::Component& control)
{
    return dynamic_cast<InteractionHost*> (findHostComponent (control));
}

bool interactionAllowed (const juce::Component& control)
{
    // isEnabled() also answers for every ancestor.
    if (! control.isEnabled())
        return false;

    if (control.getParentComponent() == nullptr)
        return true;

    if (auto* host = findInteractionHost (control))
        return host->isIdle();

    return true;
}

bool claimInteraction (juce::Component& control)
{
    auto* host = findInteractionHost (control);
    if (host == nullptr)
        return true;

    // A control that is not a group passes null, so nothing is spared, not even a group it sits
    // in.
    auto* keep = dynamic_cast<InteractionGroup*> (&control) != nullptr ? &control : nullptr;
    return host->prepareControl (keep);
}

ScopedInteraction::ScopedInteraction (juce::Component& control) : host (findHostComponent (control))
{
    if (auto* h = dynamic_cast<InteractionHost*> (host.getComponent()))
        h->setInteractionActive (true);
}

// If the host was deleted during the interaction, the pointer is null and there is no count left
// to lower.
ScopedInteraction::~ScopedInteraction()
{
    if (auto* h = dynamic_cast<InteractionHost*> (host.getComponent()))
        h->setInteractionActive (false);
}

int wheelStepFor (const juce::Component& control, pavra3::ui::WheelAccumulator& wheel, const juce::MouseEvent& e,
                  const juce::MouseWheelDetails& details)
{
    // The accumulator is fed before permission is asked, so it also sees turns made while the
    // control may not react. A burst of 3 whole steps still returns 1.
    const auto steps = wheel.steps (details, e.eventTime.toMilliseconds());
    if (steps == 0 || ! interactionAllowed (control))
        return 0;
    return steps > 0 ? 1 : -1;
}
} // namespace tesk::ui
