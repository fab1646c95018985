#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/frame/KeyGlow.h"

namespace tesk::ui
{
class TeskKeyboard;
}

namespace tesk::ui::frame
{
// The bed under the plate that carries the on-screen keyboard. With key art it draws every key
// itself, lit by the voices that sound, with the mouth tiles, octave labels and the Low Keep marker,
// and the keyboard only takes input; without key art the keyboard draws plain keys.
class KeyBed : public juce::Component
{
public:
    struct Marker
    {
        float frequency = 0.0f;
        juce::String label;
    };

    explicit KeyBed (TeskKeyboard& keyboard);

    static bool hasKeyboardArt();

    // Adds colour times strength in linear light to every pixel of r.
    static void addTint (juce::Image& image, juce::Rectangle<int> r, juce::Colour colour, float strength);

    // The x of a fractional note between key centres, in the bed's pixels.
    float noteX (float note) const;

    // Sets or clears the marker, marks the light layer stale and repaints.
    void setMarker (std::optional<Marker> newMarker);
    const std::optional<Marker>& getMarker() const noexcept { return marker; }
    static float markerNote (float frequency);
    bool markerBeyondKeyboard() const;

    // Pixel rows of the bed, relative to it.
    juce::Rectangle<int> mouthRail() const;
    juce::Rectangle<int> labelStrip() const;
    juce::Rectangle<float> keyRect (int note) const;

    KeyGlow glow;

    // How often each layer was rebuilt (a repaint without changes rebuilds neither).
    int keyLayerBuilds() const noexcept { return keyBuilds; }
    int lightLayerBuilds() const noexcept { return lightBuilds; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    float scale() const;
    juce::Rectangle<int> relative (juce::Rectangle<int> designRect) const;
    void paintPlain (juce::Graphics& g);
    void paintWithArt (juce::Graphics& g);
    void buildKeyLayer (float p);
    void buildLightLayer (float p);

    TeskKeyboard* keyboard;
    std::optional<Marker> marker;
    int keyBuilds = 0, lightBuilds = 0;
};
} // namespace tesk::ui::frame
