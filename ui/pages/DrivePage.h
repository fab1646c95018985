#pragma once

#include <array>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/frame/PagePlate.h"
#include "ui/obj/HeatMeter.h"
#include "ui/obj/IndexDial.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"
#include "ui/obj/WordTabs.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// The per-voice drive, the Knock pitch sweep and the master clipper with Bass Mono, one view each
// behind word tabs whose power keys switch them. In the Drive view the heat meter and readout show
// what the drive adds: from the loudest voice while notes sound, else from the chosen curve run
// over a test sine.
class DrivePage : public frame::PagePlate
{
    TeskAudioProcessor& processor;

public:
    explicit DrivePage (TeskAudioProcessor& processor);
    ~DrivePage() override;

    enum View
    {
        driveView = 0,
        knockView = 1,
        clipperView = 2
    };

    // The level in dB that a drive curve adds to a sine of amplitude 10^-0.3 (about -6 dB).
    static float previewHeatFor (int type, float drive, float bias, float mix, float outGain);
    // What the heat readout says for a mode (0 off, 1 preview, 2 live): the value, its unit and
    // the caption under them.
    struct Readout
    {
        juce::String value, unit, caption;
    };
    static Readout readoutFor (int mode, float heat, float previewIn);
    // Decay typed in seconds or milliseconds; a bare number above 1 is milliseconds.
    static std::optional<float> parseDecay (const juce::String& text);

    void pageShown() override;
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    int getView() const noexcept { return view; }
    int getShownMode() const noexcept { return shownMode; }
    float getShownHeat() const noexcept { return shownHeat; }
    float getPreviewHeat() const noexcept { return previewHeat; }
    // How often the preview was computed, so that callers can tell a recomputation.
    int getPreviewCount() const noexcept { return previewCount; }

    obj::KnobA driveKnob;
    obj::IndexDial typeDial;
    obj::KnobA biasKnob, lowKeepKnob, toneKnob, mixKnob, outGainKnob;
    obj::HeatMeter heatMeter;
    obj::WordTabs tabs;
    obj::KnobA knockKnob, decayKnob, curveKnob;
    obj::SwitchKey legatoKey;
    obj::KnobA clipDriveKnob, clipSoftKnob, bassMonoKnob;

private:
    void updateCaptions();
    void showView (int newView);
    std::array<obj::KnobA*, 12> allKnobs();
    std::array<juce::Component*, 8> driveViewWidgets();
    std::array<juce::Component*, 4> knockViewWidgets();
    std::array<juce::Component*, 3> clipperViewWidgets();
    juce::Rectangle<int> onPlate (juce::Rectangle<int> design) const;

    int view = driveView;
    bool previewValid = false;
    float cachedType = 0.0f, cachedDrive = 0.0f, cachedBias = 0.0f, cachedMix = 0.0f, cachedOutGain = 0.0f;
    float previewIn = -6.0f, previewHeat = 0.0f;
    int shownMode = 0;
    float shownHeat = 0.0f, shownIn = -120.0f, shownOut = -120.0f;
    float sinceReadout = 0.0f;
    bool readoutDirty = true;
    int previewCount = 0;
    bool built = false;
};
} // namespace tesk::ui::pages
