#pragma once

#include <functional>
#include <optional>

#include "pavra3/ui/FeelSlider.h"

namespace tesk::ui
{
// The feel slider with the editor's gates: a press, drag, double-click, wheel step or key step
// happens only while the gate allows and beforeDrag agrees, and a press always finishes the
// previous drag and step burst first.
class PrecisionSlider : public pavra3::ui::FeelSlider
{
public:
    PrecisionSlider();
    ~PrecisionSlider() override;

    // Enabled (with every ancestor) and the gate allows.
    bool canInteract() const;
    // The press logic every mouse-down of a derived slider runs.
    void beginDrag (const juce::MouseEvent& e);
    // Ends the step burst and finishes an open drag, closing its host change gesture.
    void endDrag();

    bool isDragging() const noexcept { return dragging; }

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;

    std::function<bool()> gate;
    std::function<bool()> beforeDrag;

protected:
    // Clears the drag; false when none was open.
    bool finishDrag();

private:
    bool passesGate() const;
    bool beforeDragAgrees();

    bool dragging = false;
    std::optional<juce::MouseEvent> dragStart;
};
} // namespace tesk::ui
