#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/ui/GestureCoalescer.h"
#include "pavra3/ui/WheelAccumulator.h"
#include "ui/glass/PointerGesture.h"
#include "ui/obj/Interaction.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The three-band EQ's response over the live lens, computed with the engine's own band design,
// and three points to shape it: Low and High shelves set their gain, Mid moves in frequency too.
// The Effects page owns it and seats it in the lens while the EQ is selected.
class GlassEq : public juce::Component,
                public juce::SettableTooltipClient,
                public InteractionGroup
{
public:
    static constexpr int kLow = 0, kMid = 1, kHigh = 2;

    explicit GlassEq (TeskAudioProcessor& processor);
    ~GlassEq() override;

    // Return with a band selected: the page opens the typed entry of that band's gain knob.
    std::function<void (int band)> onReturnKey;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void cancelInteraction() override;

    // The response in dB that the engine's EQ gives at frequency f with the present settings.
    float responseDb (double frequency) const;
    juce::Point<float> handlePosition (int band) const;
    // The band whose handle lies within reach of p, else -1.
    int handleAt (juce::Point<float> p) const;

    int getSelectedBand() const noexcept { return selectedBand; }
    int getHoveredBand() const noexcept { return hoveredBand; }
    int getDraggedBand() const noexcept { return draggedBand; }

private:
    // Parameter slots, in the order of the attachments.
    enum Slot { lowGain = 0, midGain, midFreq, highGain, tilt, eqOn, numSlots };

    float value (int slot, float fallback = 0.0f) const;
    juce::RangedAudioParameter* parameter (int slot) const;
    static int gainSlot (int band) noexcept;
    float bandFrequency (int band) const;
    bool canStart (const juce::MouseEvent& e) const;
    // Cancels what this view holds and claims the pointer; false when the view went away or is busy.
    bool claim();
    // The band under a press that may start, once claimed; -1 when none.
    int pressedBand (const juce::MouseEvent& e);
    void endDrag();
    void nudge (int band, int steps, bool fine, bool frequency);
    juce::String readoutText (int band) const;

    TeskAudioProcessor& processor;
    std::array<std::unique_ptr<juce::ParameterAttachment>, numSlots> attachments;
    std::array<std::atomic<float>*, numSlots> values {};
    std::array<juce::RangedAudioParameter*, numSlots> parameters {};
    PointerGesture gainGesture, freqGesture;
    pavra3::ui::GestureCoalescer coalescer;
    pavra3::ui::WheelAccumulator wheel;
    juce::Point<float> lastDragPos;
    int hoveredBand = -1, selectedBand = -1, draggedBand = -1;
    bool busy = false, interacting = false;
};
} // namespace tesk::ui::glass
