#pragma once

#include "ArtCanvas.h"

// One function per picture family; a new family is a new file and one line in Main.cpp.
namespace tesk::artgen
{
void drawChassis (ArtFolder& art);
void drawKeys (ArtFolder& art);
void drawPlates (ArtFolder& art);
void drawKnobBody (ArtFolder& art);

// The header's wordmark, drawn with the editor's regular face.
juce::Image drawWordmark (const juce::Typeface::Ptr& face);
} // namespace tesk::artgen
