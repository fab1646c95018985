#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui::frame
{
// The header's compiled-in wordmark, decoded once per process; null when it does not decode.
const juce::Image& wordmark();

// The wordmark halved again and again (premultiplied 2 x 2 means), built once on first use, so
// that the software renderer draws the small logo from a copy near its size. Level 0 is the mark.
const juce::Array<juce::Image>& wordmarkLevels();
bool wordmarkLevelsBuilt();

// The level to draw for a drawn height in device pixels.
int wordmarkLevelFor (float devicePixelHeight);

// Draws the mark fitted inside box, left-aligned and centred vertically.
void drawWordmark (juce::Graphics& g, juce::Rectangle<float> box);
} // namespace tesk::ui::frame
