#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the glass views over the live lens share: the frequency axis, the lens's measure and the
// grid, scale, curve, handle and read-out drawing of the EQ and filter curves.
namespace tesk::ui::glass
{
// The glass's logarithmic frequency axis: 30 Hz at the left of the span, 18 kHz at its right.
float logFrequencyX (double frequency, float centreX, float halfWidth);

// The lens as a view filling it sees it: 528 px wide at the design size, radius 240.
struct LensGeometry
{
    float s = 1.0f, cx = 0.0f, cy = 0.0f, r = 240.0f;

    static LensGeometry of (const juce::Component& view);
    juce::Rectangle<float> circle() const { return { cx - r, cy - r, 2.0f * r, 2.0f * r }; }
    bool contains (juce::Point<float> p) const { return p.getDistanceFrom ({ cx, cy }) <= r; }
    // Line thickness of the grid: one design pixel, never under one pixel.
    float line() const { return std::max (s, 1.0f); }
    // Keeps what follows inside the lens (the caller saves the graphics state around it).
    void clip (juce::Graphics& g) const;
    // Half the width of the circle's chord at height y.
    float halfChord (float y) const;
};

// The integer nearest to x, halves to even.
int nearest (float x);

// A grid line across the lens at y, inset from the rim.
void fillGridLine (juce::Graphics& g, const LensGeometry& lens, float y, float inset, juce::Colour colour);
// Ticks at 100 Hz, 1 kHz and 10 kHz on the line y0, with their labels in the row at labelTop.
void drawFrequencyScale (juce::Graphics& g, const LensGeometry& lens, int y0, float labelTop);
// A level's label at the left end of its line y.
void drawLevelLabel (juce::Graphics& g, const LensGeometry& lens, const juce::String& text, float y, float width);
// A response curve: lit with a glow when its effect or filter is on, a grey line when it is off.
void strokeCurve (juce::Graphics& g, const juce::Path& path, float s, bool on);
// A round drag handle: accent while held, half accent under the pointer, else dark.
void drawHandle (juce::Graphics& g, juce::Point<float> centre, float s, bool held, bool hovered, bool on);
// The value read-out beside a handle, kept within the lens; below the handle when the handle is
// above highY, else above it.
void drawReadout (juce::Graphics& g, const LensGeometry& lens, const juce::String& text, juce::Point<float> handle,
                  float highY);
} // namespace tesk::ui::glass
