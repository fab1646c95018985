#pragma once

#include "ArtCanvas.h"

// One function per picture family; a new family is a new file and one line in Main.cpp.
namespace tesk::artgen
{
void drawChassis (ArtFolder& art);
void drawKeys (ArtFolder& art);
void drawPlates (ArtFolder& art);
void drawKnobBody (ArtFolder& art);
void drawKnobFrames (ArtFolder& art);
void drawGrooves (ArtFolder& art);
void drawSwitches (ArtFolder& art);
void drawHeatMeter (ArtFolder& art);
void drawLens (ArtFolder& art);

// A raised or pressed plate, drawn into its rectangle (its shadow reaches a few pixels beyond).
void paintPlateBody (juce::Graphics& g, juce::Rectangle<float> plate, float radius, bool down);

// A picture of one design size cut into its "left", "mid" and "right" slices at the design x
// positions given (0, two cuts, the width), written at both resolutions with their size contracts.
void writeSlices (ArtFolder& art, const juce::String& base, const juce::String& suffix, juce::Point<float> size,
                  const int (&ends)[4], const std::function<void (juce::Graphics&)>& paint);

// The header's wordmark, drawn with the editor's regular face.
juce::Image drawWordmark (const juce::Typeface::Ptr& face);
} // namespace tesk::artgen
