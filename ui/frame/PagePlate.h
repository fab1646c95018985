#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/Layout.h"

namespace tesk::ui::frame
{
// The base of every page: what the frame asks of it to place it, the glass window and the sill,
// and the hooks the editor runs when it shows, hides, animates and lights it. The page base owns
// nothing but the callback; a page keeps its processor and its widgets itself.
class PagePlate : public juce::Component
{
public:
    ~PagePlate() override = default;

    // Run by the page after what glassView answers has changed.
    std::function<void()> onGlassChanged;

    virtual bool hidesGlassLens() const { return false; }
    virtual bool hidesGlassWindow() const { return false; }
    virtual bool hidesSill() const { return false; }

    // The page's design rectangle: by default the page base grown by 8 left and up, 8 right and 4 down.
    virtual juce::Rectangle<int> plateBounds (const Layout& l) const
    {
        const auto& b = l.plateBase;
        return { b.getX() - 8, b.getY() - 8, b.getWidth() + 16, b.getHeight() + 12 };
    }

    // Run after the page became the visible one; it has its bounds by then.
    virtual void pageShown() = 0;
    virtual void pageHidden() {}
    // Every frame while the page is current, with the milliseconds since the last (0..100); true asks
    // the editor to repaint the whole page.
    virtual bool tick (float elapsedMs) = 0;
    virtual void finishAnimations() = 0;
    // Sound playing or not, handed to every knob the page owns; repaints only knobs that change.
    virtual void setKnobsLit (bool lit) = 0;
    // The view the page seats in the glass window's lens; the same pointer while the page's state
    // is unchanged.
    virtual juce::Component* glassView() { return nullptr; }
};
} // namespace tesk::ui::frame
