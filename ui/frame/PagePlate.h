#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/Layout.h"

namespace tesk::ui::frame
{
// The base of every page: what the frame asks of it to place it, the glass window and the sill,
// and the hooks the editor runs when it shows, hides and animates it.
class PagePlate : public juce::Component
{
public:
    ~PagePlate() override = default;

    // Run by the page when the view it offers the glass window changes.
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

    virtual void pageShown() {}
    virtual void pageHidden() {}
    virtual bool tick (float /*elapsedMs*/) { return false; }
    virtual void finishAnimations() {}
    virtual void setKnobsLit (bool /*lit*/) {}
    virtual juce::Component* glassView() { return nullptr; }
};
} // namespace tesk::ui::frame
