#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/obj/Animated.h"

namespace tesk::ui::obj
{
// The Drive page's two-bar level meter, In above Out, in an art housing whose slits are lit with
// accent light up to the levels. The page decides each frame what it shows; in live mode the meter
// smooths the levels and holds the peaks itself. Message thread only.
class HeatMeter : public juce::Component,
                  public juce::SettableTooltipClient,
                  public Animated
{
public:
    struct Spec
    {
        juce::Rectangle<int> barsRect, inLabelRect, outLabelRect, scaleRect; // design px
        float minDb = -24.0f, maxDb = 12.0f;
        std::vector<float> marksDb;
    };

    enum class Mode
    {
        off = 0,
        preview = 1,
        live = 2
    };

    explicit HeatMeter (Spec spec);

    void setLevels (Mode mode, float inDb, float outDb);
    float dbToPosition (float db) const;

    bool tick (float elapsedMs) override;
    void finish() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    // The text under a scale mark, and where it starts for a mark at x of a text w wide.
    static juce::String markText (float db);
    float markTextX (float db, float x, float w) const;

    Mode getMode() const noexcept { return mode; }
    float levelIn() const noexcept { return level[0]; }
    float levelOut() const noexcept { return level[1]; }
    float peakIn() const noexcept { return peak[0]; }
    float peakOut() const noexcept { return peak[1]; }
    bool hasHousing() const noexcept { return housing.isValid(); }
    float housingScale() const noexcept { return cachedScale; }

    const Spec spec;
    const juce::Rectangle<int> area; // design px
    float scale = 1.0f;

private:
    static juce::Rectangle<int> areaFor (const Spec& spec);
    juce::Rectangle<int> localRect (juce::Rectangle<int> design) const;
    juce::Rectangle<int> grownBars() const;
    void buildHousing (juce::Rectangle<int> g, float f);
    void paintFlatBars (juce::Graphics& g, juce::Rectangle<int> bars);
    void paintScale (juce::Graphics& g, juce::Rectangle<int> grown, float f);

    float deviceScale = 1.0f;
    Mode mode = Mode::off;
    float target[2] { -120.0f, -120.0f }, level[2] { -120.0f, -120.0f }, peak[2] { -120.0f, -120.0f };
    float hold[2] { 0.0f, 0.0f };
    int drawn[4] { 0, 0, 0, 0 };
    bool dirty = true;

    juce::Image housing, composite;
    juce::Rectangle<int> cachedRect;
    float cachedScale = 0.0f;
    bool housingStale = true;
    std::vector<float> slitPlane, light;
    int slitWidth = 0, slitHeight = 0;
};
} // namespace tesk::ui::obj
