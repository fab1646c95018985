#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/obj/PrecisionSlider.h"

namespace tesk::ui::obj
{
// The invisible rotary slider inside a knob: it takes the mouse, wheel and arrow keys and turns
// them into values; the knob draws the art.
class KnobSlider : public tesk::ui::PrecisionSlider
{
public:
    KnobSlider();

    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // Called after enter, exit, down and up (the knob relights).
    std::function<void()> onStateChange;
    // Values a coarse drag sticks to; they replace the feel's grid and detent.
    std::vector<double> detents;
    double detentDistance = 0.0;
    // [lo, hi): values in it collapse to lo, dragging or not.
    std::optional<juce::Range<double>> offRange;

private:
    void stateChanged();
};
} // namespace tesk::ui::obj
