/*
 * Looks up the parameter a control names in its properties, walks up to the nearest enclosing
 * component that can learn a hardware controller, and gives the menu an item that calls it.
 */
#include "pavra3/ui/ControllerContext.h"

namespace pavra3::ui
{
bool addControllerLearnItem (juce::PopupMenu& menu, juce::Component& control)
{
    const auto parameterId = control.getProperties()[kControllerParameterProperty].toString();
    // A property that was never set reads as an empty string, so such a control leaves the menu
    // untouched.
    if (parameterId.isEmpty())
        return false;

    for (auto* ancestor = control.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        if (dynamic_cast<ControllerContext*> (ancestor) == nullptr)
            continue;

        // The menu runs asynchronously: the editor or the control may be gone when it is chosen.
        menu.addItem ("Learn controller",
                      [context = juce::Component::SafePointer<juce::Component> (ancestor),
                       controlRef = juce::Component::SafePointer<juce::Component> (&control), parameterId]
                      {
                          if (context == nullptr || controlRef == nullptr)
                              return;
                          // The safe pointer tracks a juce::Component, which ControllerContext is
                          // not, so the interface has to be cast for again.
                          if (auto* learner = dynamic_cast<ControllerContext*> (context.getComponent()))
                              learner->learnController (parameterId);
                      });
        return true;
    }

    return false;
}
} // namespace pavra3::ui
