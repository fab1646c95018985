#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
class PagePlate;
}

namespace tesk::ui::pages
{
// A page's scale: its parent's width over the design width, or the monitor area's width while it
// has no parent (what JUCE gives as a parentless component's parent width).
float pageScale (const juce::Component& page);

// Places a widget of a page from its design rectangle: scaled by the page's scale, relative to the
// page's own plate origin, each edge rounded on its own and at least 1 px for a positive design size.
void placeOnPlate (juce::Component& component, juce::Rectangle<int> designRect);
void placeOnPlate (const frame::PagePlate& page, juce::Component& component, juce::Rectangle<int> designRect);
} // namespace tesk::ui::pages
