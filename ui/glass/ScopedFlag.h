#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::glass
{
// Raises one of a component's flags for a scope and puts back what it was, unless a host callback
// destroyed the component meanwhile.
template <typename Owner>
class ScopedFlag
{
public:
    ScopedFlag (Owner& owner, bool Owner::*flagToRaise) : self (&owner), flag (flagToRaise), before (owner.*flagToRaise)
    {
        owner.*flag = true;
    }

    ~ScopedFlag()
    {
        if (auto* owner = self.getComponent())
            owner->*flag = before;
    }

    ScopedFlag (const ScopedFlag&) = delete;
    ScopedFlag& operator= (const ScopedFlag&) = delete;

private:
    juce::Component::SafePointer<Owner> self;
    bool Owner::*flag;
    bool before;
};
} // namespace tesk::ui::glass
