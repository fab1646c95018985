#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/Layout.h"

namespace tesk::ui::frame
{
// A frame strip whose numbered slots hold controls the editor makes, each placed from its design
// rectangle relative to the strip's own and scaled with the frame. The strip draws nothing itself
// and lets clicks through to its controls.
template <int Slots>
class SlotRow : public juce::Component
{
public:
    explicit SlotRow (juce::Rectangle<int> designBounds) : design (designBounds) { setInterceptsMouseClicks (false, true); }

    // Replaces (and deletes) whatever the slot held.
    void install (int slot, std::unique_ptr<juce::Component> control, juce::Rectangle<int> designRect)
    {
        slot = clampSlot (slot);
        if (slot < 0 || slot >= Slots)
            return;

        const auto index = static_cast<size_t> (slot);
        rects[index] = designRect;

        if (controls[index] != nullptr)
            removeChildComponent (controls[index].get());

        controls[index] = std::move (control);

        if (auto* c = controls[index].get())
        {
            c->setVisible (true);
            addChildComponent (c);
            c->toFront (false);
            c->setBounds (slotBounds (slot));
        }

        repaint();
    }

    juce::Rectangle<int> slotBounds (int slot) const
    {
        if (slot < 0 || slot >= Slots)
            return {};
        return scaleRect (rects[static_cast<size_t> (slot)], design, scale);
    }

    juce::Component* slotControl (int slot) const
    {
        return slot >= 0 && slot < Slots ? controls[static_cast<size_t> (slot)].get() : nullptr;
    }

    float getScale() const noexcept { return scale; }

    void resized() override
    {
        if (auto* parent = getParentComponent())
            scale = static_cast<float> (parent->getWidth()) / static_cast<float> (kDesignWidth);

        for (int i = 0; i < Slots; ++i)
            if (auto* c = controls[static_cast<size_t> (i)].get())
                c->setBounds (slotBounds (i));
    }

protected:
    // The slot an index names, or -1 to refuse it.
    virtual int clampSlot (int slot) const { return slot >= 0 && slot < Slots ? slot : -1; }

private:
    juce::Rectangle<int> design;
    float scale = 1.0f;
    std::array<std::unique_ptr<juce::Component>, static_cast<size_t> (Slots)> controls;
    std::array<juce::Rectangle<int>, static_cast<size_t> (Slots)> rects {};
};
} // namespace tesk::ui::frame
