#pragma once

#include <functional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// What every picture family shares: drawing a picture in design pixels at a resolution, writing it
// as PNG, and recording its layout contract.
namespace tesk::artgen
{
using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float> design)>;

// One resolution of the art: its scale and how its file names end ("_2x", "_3p6x").
struct Resolution
{
    float scale;
    const char* suffix;
};

inline constexpr Resolution kX2 { 2.0f, "_2x" };
inline constexpr Resolution kX36 { 3.6f, "_3p6x" };

class ArtFolder
{
public:
    explicit ArtFolder (juce::File folder);

    // Draws a picture of a design size at each resolution and writes name + suffix + ".png".
    void picture (const juce::String& name, juce::Point<float> designSize, std::initializer_list<Resolution> resolutions,
                  const Painter& paint);

    // Writes an already rendered picture under an exact file name.
    void writePng (const juce::String& fileName, const juce::Image& image);

    // The contract of a picture; returned for further keys.
    juce::DynamicObject& contract (const juce::String& name);
    void sizeContract (const juce::String& name, juce::Point<float> designSize);

    // contracts.json, tesk-art-version.txt; true when everything was written.
    bool finish();

    const juce::File& directory() const noexcept { return folder; }
    bool ok() const noexcept { return failures == 0; }

private:
    juce::File folder;
    juce::DynamicObject::Ptr contracts { new juce::DynamicObject() };
    int failures = 0;
};

juce::Image render (juce::Point<float> designSize, float scale, const Painter& paint);

// Small drawing vocabulary shared by the families.
void softShadow (juce::Graphics& g, juce::Rectangle<float> r, float radius, float spread, juce::Colour colour);
void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> span, juce::Colour top,
                   juce::Colour bottom);
juce::Path roundedPath (juce::Rectangle<float> r, float radius);

// A grey light mask: a Gaussian lobe at a centre with its spreads, added onto black.
void lightLobe (juce::Image& image, float scale, juce::Point<float> centre, juce::Point<float> sigma, float peak);
} // namespace tesk::artgen
