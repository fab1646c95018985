#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/Feel.h"
#include "pavra3/ui/WheelAccumulator.h"

namespace pavra3::ui
{
// A juce::Slider with the library's feel: a fine drag under the fine modifier, a reset click,
// wheel and arrow-key steps on the feel's grid grouped into one drag notification per burst (so a
// parameter attachment sends one host gesture per burst), snapping to a grid and a detent while
// dragging coarsely, owner gates, and a right-click menu with "Learn controller".
class FeelSlider : public juce::Slider,
                   private juce::Timer
{
public:
    FeelSlider();
    ~FeelSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void startedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // Ends a wheel or key burst now (the attachment then ends its host gesture).
    void endWheelGesture();
    // Whether the slider may start an interaction; runs beforeInteraction and the gate.
    bool beginGesture (bool endBurstFirst);
    // Steps the value as part of a wheel or key burst.
    void stepBy (int steps, bool fine);

    bool isBurstOpen() const noexcept { return wheelGesture != nullptr; }

    // The right-click menu: "Learn controller", and "Reset to default" when a reset is offered and
    // lands inside the range; none without a controller context to learn through.
    std::optional<juce::PopupMenu> learnMenu();

    std::function<void()> beforeInteraction;
    std::function<bool()> interactionGate;
    Feel feel;

protected:
    bool isFineHeld() const noexcept { return fineHeld; }

private:
    void timerCallback() override;
    bool fineModifierIn (const juce::ModifierKeys& mods) const;
    void resetToDefault();

    // Marks the slider's own handlers as driving juce::Slider; restored even when the slider
    // is deleted meanwhile.
    class FeelScope
    {
    public:
        explicit FeelScope (FeelSlider& s);
        ~FeelScope();
        FeelScope (const FeelScope&) = delete;
        FeelScope& operator= (const FeelScope&) = delete;

    private:
        juce::Component::SafePointer<FeelSlider> slider;
        bool previous;
    };

    WheelAccumulator wheel;
    juce::Point<float> virtualPosition;
    juce::Point<float> lastMousePosition;
    bool fineHeld = false;
    // juce::Slider saw this press; drags are passed on only then, or its state from an earlier
    // press would move the value outside any gesture after a refused press.
    bool pressPassedOn = false;
    std::unique_ptr<juce::Slider::ScopedDragNotification> wheelGesture;
    bool creatingWheelGesture = false;
    bool busy = false;
    bool inFeelGesture = false;
    juce::uint32 lastStepMs = 0;
    juce::uint32 stepIdleMs = 400;
    juce::int64 lastWheelEventTime = 0;
};
} // namespace pavra3::ui
