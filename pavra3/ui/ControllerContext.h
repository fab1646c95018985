#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pavra3::ui
{
// The component property through which a control offers its parameter for controller learn.
inline constexpr const char* kControllerParameterProperty = "morvane.controller.parameter";

// How a control reaches the editor to start learning a hardware controller for a parameter.
class ControllerContext
{
public:
    virtual ~ControllerContext() = default;
    virtual void learnController (const juce::String& parameterId) = 0;
};

// Adds "Learn controller" when the control names a parameter and an ancestor is a context;
// whether it did.
bool addControllerLearnItem (juce::PopupMenu& menu, juce::Component& control);
} // namespace pavra3::ui
