#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace pavra3::ui
{
// Opens a popup menu at a component in that component's look. JUCE gives a top-level menu the
// process's default look-and-feel otherwise, which a plug-in leaves alone, so every menu of the
// library and the editor opens through here. The callback, when set, gets the chosen item's id
// (0 when dismissed).
void showMenuFrom (juce::Component& target, juce::PopupMenu menu, std::function<void (int)> onResult = {},
                   juce::PopupMenu::Options options = {});
} // namespace pavra3::ui
