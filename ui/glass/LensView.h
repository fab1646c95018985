#pragma once

#include <array>

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/EngineMonitor.h"

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The round glass that shows the sound as it plays: a triggered waveform across the middle, a
// 132-band spectrum rising from the bottom and the name of the held chord or notes. It owns no
// timer: its owner calls advance once a frame and repaints when told. It reads the engine's scope
// ring and voice snapshot without locks. Message thread only.
class LensView : public juce::Component
{
public:
    static constexpr int kBands = 132;
    static constexpr int kWavePoints = 240;
    static constexpr int kMaxLabelNotes = 16;

    explicit LensView (TeskAudioProcessor& processor);
    ~LensView() override;

    // One display step after elapsedMs (clamped to 0..100); true when the owner should repaint.
    bool advance (float elapsedMs);
    // Forty frames at once, then a repaint: a lens that just became visible shows the present sound.
    void settle();

    // A page's glass view seated inside the lens (not owned; null for none). The lens keeps
    // drawing its glass and spectrum under it and its reflection over it, but no waveform.
    void setOverlay (juce::Component* view);
    juce::Component* getOverlay() const noexcept { return overlay; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The chord or note text for distinct notes sorted ascending; empty for none.
    static juce::String labelFor (const int* sortedNotes, int count);

    // What the last step showed, for tests and for whoever draws alongside.
    struct Trace
    {
        bool signal = false;
        int period = 0, view = 0, start = 0;
    };

    const Trace& lastTrace() const noexcept { return trace; }
    const std::array<float, kWavePoints>& getWave() const noexcept { return wave; }
    const std::array<float, kBands>& getLevels() const noexcept { return levels; }
    const std::array<double, kBands>& getBandHz() const noexcept { return bandHz; }
    float getBrightness() const noexcept { return brightness; }
    float getLabelAlpha() const noexcept { return labelAlpha; }
    float getWaveGain() const noexcept { return waveGain; }
    const juce::String& getLabel() const noexcept { return label; }

private:
    int collectNotes (std::array<int, kMaxLabelNotes>& notes, float& lowestPitch);
    void stepSignal (float t, float lowestPitch);
    void stepLabel (float t, const juce::String& text);
    bool isActive (bool signal) const;
    void clearDisplay();

    TeskAudioProcessor& processor;
    juce::dsp::FFT fft { 11 };
    std::array<float, kScopeSize> scope {};
    std::array<float, 2 * 2048> fftData {};
    std::array<float, 2048> window {};
    std::array<float, kWavePoints> wave {};
    std::array<float, kBands> levels {};
    std::array<double, kBands> bandHz {};
    float brightness = 0.0f;
    float labelAlpha = 0.0f;
    float labelAgeMs = 1.0e6f;
    float waveGain = 1.0f;
    bool wasActive = true;
    juce::String label;
    juce::Component* overlay = nullptr;
    Trace trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LensView)
};
} // namespace tesk::ui::glass
