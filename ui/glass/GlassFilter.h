#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/filters/VoiceFilter.h"
#include "ui/glass/PointerGesture.h"
#include "ui/obj/Interaction.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The response of the filter the Filter page shows, measured rather than computed: two private
// copies of the engine's voice filter ring on an impulse at 48 kHz for middle C, so every model is
// drawn as the engine renders it. One point drags the cutoff sideways and the resonance up and
// down. The measuring runs only after a filter parameter or the shown filter changed.
class GlassFilter : public juce::Component,
                    public juce::SettableTooltipClient,
                    public InteractionGroup
{
public:
    static constexpr int kPoints = 160;
    static constexpr int kLength = 4096;

    explicit GlassFilter (TeskAudioProcessor& processor);
    ~GlassFilter() override;

    // Filter 1 or 2, as the page's filter tab says.
    void showFilter (int index);
    int getShownFilter() const noexcept { return shownFilter; }

    // The present plain value of "flt" + index + suffix (index 0: the shown filter); 0 when missing.
    float param (const char* suffix, int index) const;
    // The Glass modal bank has no cutoff point to drag.
    bool isGlassModel() const;

    juce::Path curvePath (int filter) const;
    juce::Point<float> handlePosition() const;
    bool hitsHandle (juce::Point<float> p) const;

    // The measured response of filter 1 or 2 in dB at 30 * 600^(i / 159) Hz, as of the last paint.
    const std::array<float, kPoints>& curve (int filter) const { return curves[static_cast<size_t> (filter == 2 ? 1 : 0)]; }
    // How many times both filters have been measured.
    int measurements() const noexcept { return measureCount; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void cancelInteraction() override;

private:
    void measure();
    void measure (int filter);
    float levelY (float db) const;
    juce::RangedAudioParameter* parameter (const char* suffix, int index) const;
    bool canStart (const juce::MouseEvent& e) const;
    bool claim();

    TeskAudioProcessor& processor;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    std::array<VoiceFilter, 2> filters;
    juce::dsp::FFT fft { 12 };
    std::vector<float> left, right, fftData;
    std::array<std::array<float, kPoints>, 2> curves {};
    PointerGesture cutoffGesture, resoGesture;
    juce::Point<float> lastDragPos;
    int shownFilter = 1;
    int measureCount = 0;
    bool dirty = true;
    bool dragging = false, hovered = false, busy = false, interacting = false;
};
} // namespace tesk::ui::glass
