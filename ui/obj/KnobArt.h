#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// Knobs and slot switches composed from the art store's layers: the chassis behind, the groove,
// the body frame for the position, and light added in linear space for the lens and for the lit
// part of the ring with a soft bloom. Each control keeps its last composition and rebuilds it only
// when something visible changed. Without art, flat stand-ins still show the value. Message
// thread only.
namespace tesk::ui::obj
{
// The knob body families.
enum class KnobSize : int
{
    Hero = 0,
    Macro = 1,
    Secondary = 2,
    Small = 3
};

juce::String knobArtName (KnobSize size);
// "groove_" + the groove's design width, "_bi" when bipolar; empty without a groove.
juce::String grooveArtName (juce::Rectangle<int> grooveRect, bool bipolar);

// How brightly a knob's ring and lens light for its state: 0 idle, 1 hovered, 2 pressed.
float knobRingLevel (int state, bool active, bool inert, bool off, bool sounding);
float knobLensGlow (int state, bool lit, float position, float valueGlow, float glowFloor);

// One light added onto a composed image.
struct LightLayer
{
    juce::String artName;
    juce::Rectangle<float> rect;
    juce::uint32 colour = 0xFFFFFFFF;
    float strength = 0.0f;
};

// What a frame widget keeps for each control it draws.
struct ArtCache
{
    juce::Image image;
    juce::String key;
    int x = 0, y = 0, width = 0, height = 0;
    float pixelScale = 0.0f;
    bool drawn = false;
};

// A knob with its idle lens, for the frame's own knobs; false when nothing could be drawn.
bool paintLensKnob (juce::Graphics& g, juce::Component& component, ArtCache& cache, const juce::String& grooveName,
                    juce::Rectangle<float> grooveRect, const juce::String& bodyName, float position,
                    juce::Rectangle<float> bodyRect);

// A sliced switch plate and, when light > 0, its lit slit; false when the plate art is missing.
bool paintSlotSwitch (juce::Graphics& g, juce::Component& component, ArtCache& cache, const juce::String& baseName,
                      juce::Rectangle<float> r, bool down, float light);

// The composed picture of one knob: the cached image, its key and pixel scale, and the ring's
// per-pixel angle table.
class KnobPicture
{
public:
    // Where the layers go, in the knob component's pixels.
    struct Layers
    {
        juce::String body, groove;
        bool bipolar = false;
        juce::Rectangle<float> knob;         // the body's rectangle (the slider's)
        juce::Rectangle<float> grooveRect;   // the groove as the page gave it; empty without one
        juce::Rectangle<float> groovePlaced; // the groove art placed by its contract; empty without one
        juce::Rectangle<int> area;           // where the composed image is drawn
    };

    // Composes when the key changed and draws the image into the graphics context.
    void compose (juce::Graphics& g, juce::Component& component, const Layers& layers, float position, float ringLevel,
                  float lensGlow);

    // A new size: the angle table no longer fits.
    void forgetAngles();

    const juce::String& key() const noexcept { return cacheKey; }
    const juce::Image& image() const noexcept { return picture; }
    float pixelScale() const noexcept { return scale; }
    bool bodyDrawn() const noexcept { return drawnBody; }

    // The composition's key text for a frame, the levels and the area.
    static juce::String keyFor (int frame, float ringLevel, float angle, float lensGlow, juce::Rectangle<int> area);

private:
    void paintLayers (juce::Graphics& g, juce::Component& component, const Layers& layers, int frame,
                      juce::Rectangle<float> frameRect, float angle, float ringLevel, float lensGlow);
    void addRing (const Layers& layers, float angle, float ringLevel);
    void flatRing (juce::Graphics& g, const Layers& layers, float angle, float ringLevel) const;

    juce::Image picture;
    juce::String cacheKey;
    float scale = 0.0f;
    bool drawnBody = false;
    std::vector<float> angles;
    int angleWidth = 0, angleHeight = 0;
};
} // namespace tesk::ui::obj
