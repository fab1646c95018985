#pragma once

#include "ui/obj/Interaction.h"

// The editor's side of the arbitration, as the editor keeps it, for tests of the controls until
// they sit in the real editor.
namespace tesk::test
{
class InteractionTestHost : public juce::Component,
                            public tesk::ui::InteractionHost
{
public:
    bool prepareControl (juce::Component* keep) override
    {
        if (walking)
            return false;

        const juce::Component::SafePointer<juce::Component> self (this);
        walking = true;
        ++walks;
        for (auto& group : tesk::ui::collectInteractionGroups (*this, keep))
        {
            if (auto* g = dynamic_cast<tesk::ui::InteractionGroup*> (group.getComponent()))
                g->cancelInteraction();
            if (self == nullptr)
                return false;
        }
        walking = false;
        return true;
    }

    bool isIdle() override { return ! walking && active == 0; }

    bool releaseTypedNotes() override
    {
        ++noteReleases;
        return releaseAnswer;
    }

    int setInteractionActive (bool isActive) override
    {
        active = std::max (0, active + (isActive ? 1 : -1));
        return active;
    }

    bool walking = false;
    int active = 0;
    int walks = 0;
    int noteReleases = 0;
    bool releaseAnswer = true;
};
} // namespace tesk::test
