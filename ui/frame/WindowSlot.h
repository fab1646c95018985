#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui::frame
{
// The window that stands left of every page but Play: what the editor asks of it when pages
// change, frames pass and the Library covers it.
class WindowSlot : public juce::Component
{
public:
    ~WindowSlot() override = default;

    // The page now shown and whether it wants the window's lens hidden.
    virtual void setMode (int pageIndex, bool hideLens) = 0;
    // One frame; true asks for repaintLens.
    virtual bool tick (float elapsedMs) = 0;
    virtual void repaintLens() = 0;
    virtual void setCovered (bool covered) = 0;
    virtual void settle() = 0;
};
} // namespace tesk::ui::frame
