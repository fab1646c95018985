#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// Putting the art store's pictures on screen at device resolution, and the plain chrome pieces the
// frame, the controls and the Library share. Every function that needs art reports a miss or draws
// a flat fallback itself, so the editor stays usable without any art folder. Message thread only.
namespace tesk::ui::art
{
// Rounding the drawing arithmetic uses: ties to even, and ties away from zero.
int roundEven (float v);
int roundAway (float v);

// The graphics context's physical pixel scale, at least 1.
float pixelScale (juce::Graphics& g);

void fillBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float radius);
void drawAtScale (juce::Graphics& g, const juce::Image& picture, juce::Point<float> position, float pixelScale);
bool drawNamed (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r);
bool drawThreeSlice (juce::Graphics& g, const juce::String& pattern, juce::Rectangle<float> r);
juce::String partName (const juce::String& pattern, const juce::String& part);
juce::Rectangle<float> contractBounds (const juce::String& name, juce::Rectangle<float> target);
int sliceMargin (const juce::String& base, float height);
bool drawParts (juce::Graphics& g, const juce::String& base, const juce::String& suffix, juce::Rectangle<float> r);
juce::Rectangle<float> frameRect (const juce::String& base, float value, juce::Point<float> anchor, float diameter, int& frameIndex);

bool addLight (juce::Image& destination, const juce::String& name, juce::Rectangle<int> r, float pixelScale,
               juce::Colour tint, float strength);
std::vector<float> lightPlane (const juce::Image& picture);
void boxBlur (std::vector<float>& plane, int width, int height, int radius);
void addGlow (juce::Image& destination, juce::Point<int> origin, const std::vector<float>& plane, int planeWidth,
              int planeHeight, juce::Colour tint, float strength);

void paintChassisBehind (juce::Graphics& g, juce::Component& component);
float chassisScale (const juce::Component& component);

// A layer rendered ahead into an image at a known physical scale.
struct CachedLayer
{
    juce::Image image;
    int width = 0, height = 0;
    float scale = 1.0f;
};
void drawCached (juce::Graphics& g, const CachedLayer& layer);

// Plain chrome.
void fillPlainPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale, float radius1x, float alpha);
void drawPlainPlate (juce::Graphics& g, juce::Rectangle<float> r, float scale, bool down);
void drawPlateWord (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour colour,
                    float scale, float textHeight1x);
void drawLitBar (juce::Graphics& g, juce::Rectangle<float> r, float scale, float alpha);
void drawPowerMark (juce::Graphics& g, juce::Point<float> centre, float scale, juce::Colour colour);
void drawWordKey (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& word, float scale, bool lit,
                  bool hovered, bool down);
void drawWordTabs (juce::Graphics& g, juce::Rectangle<float> r, const juce::StringArray& words, int selected,
                   int hovered, float scale, const std::function<bool (int)>& isSelected,
                   const std::function<bool (int)>& isEnabled, const std::function<int (int)>& powerState,
                   int powerHovered);
void drawHoverLine (juce::Graphics& g, juce::Rectangle<float> r, float scale);
} // namespace tesk::ui::art
