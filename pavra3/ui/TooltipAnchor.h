#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pavra3::ui
{
// A component whose tip is about one part of it (a tab of a strip) names that part, so that the
// card sits beside the part rather than beside the whole component.
class TooltipAnchor
{
public:
    virtual ~TooltipAnchor() = default;

    // In the component's own pixels; empty for the whole component.
    virtual juce::Rectangle<int> getTooltipAnchor() = 0;
};
} // namespace pavra3::ui
