/*
 * Turns a widget's design rectangle into real bounds on its page; the version without a page
 * argument finds the page among the widget's ancestors.
 */
#include "ui/pages/PlaceOnPlate.h"

#include "ui/frame/PagePlate.h"

namespace tesk::ui::pages
{
float pageScale (const juce::Component& page)
{
    return static_cast<float> (page.getParentWidth()) / static_cast<float> (frame::kDesignWidth);
}

void placeOnPlate (const frame::PagePlate& page, juce::Component& component, juce::Rectangle<int> designRect)
{
    const auto origin = page.plateBounds (frame::layout());
    component.setBounds (frame::scaleRect (designRect, origin, pageScale (page)));
}

void placeOnPlate (juce::Component& component, juce::Rectangle<int> designRect)
{
    // The widget must already be inside a page; otherwise there is no plate to measure from and
    // its bounds stay unchanged.
    if (auto* page = component.findParentComponentOfClass<frame::PagePlate>())
        placeOnPlate (*page, component, designRect);
}
} // namespace tesk::ui::pages
