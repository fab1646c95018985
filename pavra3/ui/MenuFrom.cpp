/*
 * Gives a popup menu its target's look and position, then opens it asynchronously, so the call
 * returns before an item is chosen.
 */
#include "pavra3/ui/MenuFrom.h"

namespace pavra3::ui
{
void showMenuFrom (juce::Component& target, juce::PopupMenu menu, std::function<void (int)> onResult,
                   juce::PopupMenu::Options options)
{
    menu.setLookAndFeel (&target.getLookAndFeel());
    options = options.withTargetComponent (&target);

    if (onResult)
        menu.showMenuAsync (options, std::move (onResult));
    else
        menu.showMenuAsync (options);
}
} // namespace pavra3::ui
