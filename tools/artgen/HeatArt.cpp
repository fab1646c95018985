#include "Families.h"

// The heat meter's housing: a recessed window with two long horizontal slits, the In bar above
// the Out bar, sliced in three so that it stretches to any width; and the slits' light mask in the
// same slices, which the editor fills with accent light up to the levels.
namespace tesk::artgen
{
namespace
{
constexpr float kLeft = 16, kMid = 8, kRight = 16, kHeight = 42;
constexpr float kWidth = kLeft + kMid + kRight;
constexpr float kSlitInset = 9, kSlitHeight = 6;
constexpr float kInSlitY = 8, kOutSlitY = 28; // the In bar owns rows 0 to 21

juce::Rectangle<float> slit (float y)
{
    return { kSlitInset, y, kWidth - 2 * kSlitInset, kSlitHeight };
}

void paintHousing (juce::Graphics& g)
{
    const juce::Rectangle<float> window (2, 2, kWidth - 4, kHeight - 4);

    // Sunk into the chassis: a light lower lip, a dark rim, a body darker toward the top.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (window.translated (0, 0.8f).expanded (0.6f), 5.6f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (window.expanded (0.6f), 5.6f);
    fillVertical (g, roundedPath (window, 5), window, juce::Colour (0xFF16171Au), juce::Colour (0xFF202226u));

    for (const auto y : { kInSlitY, kOutSlitY })
    {
        const auto s = slit (y);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRoundedRectangle (s.translated (0, 0.7f).expanded (0.6f), kSlitHeight / 2 + 0.6f);
        g.setColour (juce::Colour (0xFF040506u));
        g.fillRoundedRectangle (s.expanded (0.5f), kSlitHeight / 2 + 0.5f);
        // The diffuser behind the slit, faintly warm, so an unlit bar still reads as glass.
        fillVertical (g, roundedPath (s.reduced (0.6f), kSlitHeight / 2 - 0.6f), s, juce::Colour (0xFF1C1114u), juce::Colour (0xFF2A1A1Du));
    }
}

void paintSlitLight (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    for (const auto y : { kInSlitY, kOutSlitY })
    {
        const auto s = slit (y).reduced (0.6f);

        // A short halo over the rim, then the lit glass.
        constexpr int steps = 6;
        for (int j = steps; j >= 1; --j)
        {
            const auto t = static_cast<float> (j) / steps;
            const auto grow = 2.5f * t;
            g.setColour (juce::Colour::greyLevel (0.3f * (1.0f - t) * (1.0f - t)));
            g.fillRoundedRectangle (s.expanded (0, grow), s.getHeight() / 2 + grow);
        }

        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (s, s.getHeight() / 2);
    }
}
} // namespace

void drawHeatMeter (ArtFolder& art)
{
    const juce::Point<float> size (kWidth, kHeight);
    const int ends[] { 0, static_cast<int> (kLeft), static_cast<int> (kLeft + kMid), static_cast<int> (kWidth) };

    art.sizeContract ("heat_housing", size);
    art.contract ("heat_housing").setProperty ("kind", "heatHousing");
    art.contract ("heat_housing").setProperty ("litStart1xPx", 11);
    art.contract ("heat_housing").setProperty ("inRows1xPx", 21);
    writeSlices (art, "heat_housing", "", size, ends, [] (juce::Graphics& g) { paintHousing (g); });

    art.sizeContract ("heat_slit_lit", size);
    art.contract ("heat_slit_lit").setProperty ("kind", "lightMask");
    writeSlices (art, "heat_slit_lit", "", size, ends, [] (juce::Graphics& g) { paintSlitLight (g); });
}
} // namespace tesk::artgen
