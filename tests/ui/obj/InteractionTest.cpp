/*
 * Checks the rule that one interaction at a time may run in the editor. A claim walks the
 * component tree and cancels the other groups, and a running interaction blocks other controls
 * until its scope ends. The tests use a small tree whose groups count their cancels and can run a
 * callback in the middle of a walk. That callback is how they try a second claim, or destroy parts
 * of the tree, at the worst moment.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/obj/Interaction.h"

namespace
{
using tesk::test::InteractionTestHost;
using tesk::ui::claimInteraction;
using tesk::ui::interactionAllowed;

struct Group : juce::Component, tesk::ui::InteractionGroup
{
    void cancelInteraction() override
    {
        ++cancels;
        if (onCancel)
            onCancel();
    }
    int cancels = 0;
    // Runs inside the walk, so it may claim again or delete other components while the walk is
    // still going on.
    std::function<void()> onCancel;
};

// host > panel > { a, b, button }, and b holds a nested group.
struct Tree
{
    Tree()
    {
        host->addAndMakeVisible (panel);
        panel.addAndMakeVisible (a);
        panel.addAndMakeVisible (*b);
        panel.addAndMakeVisible (button);
        b->addAndMakeVisible (nested);
    }

    // The host and b are on the heap so that a test can destroy them in the middle of a walk.
    std::unique_ptr<InteractionTestHost> host = std::make_unique<InteractionTestHost>();
    juce::Component panel, button;
    Group a, nested;
    std::unique_ptr<Group> b = std::make_unique<Group>();
};

TEST (Interaction, AClaimCancelsEveryOtherGroupButNeverLooksInsideOne)
{
    Tree t;
    EXPECT_TRUE (claimInteraction (t.a));
    EXPECT_EQ (t.a.cancels, 0) << "the claiming group is kept";
    EXPECT_EQ (t.b->cancels, 1);
    EXPECT_EQ (t.nested.cancels, 0) << "b answers for what it holds";

    EXPECT_TRUE (claimInteraction (t.button));
    EXPECT_EQ (t.a.cancels, 1) << "a control that is no group keeps none";
    EXPECT_EQ (t.b->cancels, 2);
    EXPECT_TRUE (t.host->isIdle());
}

TEST (Interaction, WalksRefuseReentryAndSurviveWhatCancelsDestroy)
{
    Tree t;
    // Both start as true, so the checks below also fail if the callback never ran.
    bool nestedClaim = true, allowedDuringWalk = true;
    t.b->onCancel = [&]
    {
        nestedClaim = claimInteraction (t.a);
        allowedDuringWalk = interactionAllowed (t.a);
    };
    EXPECT_TRUE (claimInteraction (t.button));
    EXPECT_FALSE (nestedClaim) << "a claim from inside a walk fails";
    EXPECT_FALSE (allowedDuringWalk);

    // a was added to the panel before b, so its cancel runs while b is still waiting for its turn.
    t.a.onCancel = [&] { t.b.reset(); };
    EXPECT_TRUE (claimInteraction (t.button)) << "a is cancelled first and destroys b, which is skipped";
    EXPECT_EQ (t.b, nullptr);

    t.a.onCancel = [&] { t.host.reset(); };
    // The claim reports failure so the caller knows not to go on with an editor that no longer
    // exists.
    EXPECT_FALSE (claimInteraction (t.button)) << "the editor went away during the walk";
}

TEST (Interaction, AnInteractionInProgressBlocksEveryOtherControl)
{
    Tree t;
    {
        const tesk::ui::ScopedInteraction glassDrag (t.a);
        EXPECT_EQ (t.host->active, 1);
        EXPECT_FALSE (interactionAllowed (*t.b));
        EXPECT_FALSE (interactionAllowed (t.button));
    }
    EXPECT_TRUE (interactionAllowed (*t.b));
    // The call returns the new count. An extra release stops at 0, so the next start counts as 1
    // and not as 0.
    EXPECT_EQ (t.host->setInteractionActive (false), 0) << "never below zero";
    EXPECT_EQ (t.host->setInteractionActive (true), 1);
    // Puts back the count raised by the line above, so that the scope below starts from an idle
    // host.
    t.host->active = 0;

    auto outlived = std::make_unique<tesk::ui::ScopedInteraction> (t.a);
    t.host.reset();
    outlived.reset(); // the host is gone: nothing to tell
}

TEST (Interaction, DisabledControlsAndPanelsRefuseWithoutAHostTheyAreFree)
{
    Tree t;
    // a itself is still enabled; it is refused because its parent is not.
    t.panel.setEnabled (false);
    EXPECT_FALSE (interactionAllowed (t.a));
    t.panel.setEnabled (true);
    t.a.setEnabled (false);
    EXPECT_FALSE (interactionAllowed (t.a));

    Group loose;
    EXPECT_TRUE (interactionAllowed (loose));
    EXPECT_TRUE (claimInteraction (loose));
    // Without a host there is no count to raise, so the scope must start and end without effect.
    const tesk::ui::ScopedInteraction nothing (loose);
    juce::Component parent;
    parent.addAndMakeVisible (loose);
    EXPECT_TRUE (interactionAllowed (loose)) << "a parent that is no host";
    parent.removeChildComponent (&loose);
}
} // namespace
