#pragma once

#include <optional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

// Where a tooltip card goes: next to its target, inside the editor, covering as little of the
// weighted rectangles around it as it can.
namespace pavra3::ui::detail
{
struct Avoid
{
    juce::Rectangle<float> area;
    float weight = 1.0f;
};

struct CardSize
{
    int width = 0;
    int height = 0;
};

struct Placement
{
    CardSize cardSize;
    juce::Rectangle<float> target;
    juce::Rectangle<int> parentArea;
    bool preferBelow = false;
    std::vector<Avoid> avoids;
    std::optional<juce::Rectangle<float>> innerArea;
    float edgeMargin = 6.0f;
};

// Gap between a card and what it sits next to or steps around.
constexpr float kCardGap = 8.0f;
// Avoids this heavy or heavier are stepped around by a detour.
constexpr float kHardObstacleWeight = 1.5f;

juce::Rectangle<int> placeCard (const Placement& request);
} // namespace pavra3::ui::detail
