#include "Families.h"

// Slot switches: a plate like the plain ones with an upright light slit in its left end, sliced
// in three, and for each state the light mask of the slit, the size of the left slice, which the
// editor adds in the accent colour when the switch is on.
namespace tesk::artgen
{
namespace
{
constexpr float kMargin = 3, kLeft = 20, kMid = 8, kRight = 13, kRadius = 4;
constexpr float kSlitX = kMargin + 8, kSlitWidth = 3;

juce::Rectangle<float> plateRect (float height)
{
    return { kMargin, kMargin, kLeft + kMid + kRight - 2 * kMargin, height };
}

juce::Rectangle<float> slitRect (float height, bool down)
{
    const auto plate = plateRect (height);
    return { kSlitX - kSlitWidth / 2, plate.getY() + height * 0.26f + (down ? 0.5f : 0.0f), kSlitWidth, height * 0.48f };
}

void paintSwitch (juce::Graphics& g, float height, bool down)
{
    paintPlateBody (g, plateRect (height), kRadius, down);

    // The slit: cut through the plate, a lit lower lip, a dark diffuser inside.
    const auto slit = slitRect (height, down);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (slit.translated (0, 0.6f).expanded (0.5f), kSlitWidth / 2 + 0.5f);
    g.setColour (juce::Colour (0xFF060708u));
    g.fillRoundedRectangle (slit.expanded (0.5f), kSlitWidth / 2 + 0.5f);
    g.setColour (juce::Colour (0xFF22161Au));
    g.fillRoundedRectangle (slit.reduced (0.5f), kSlitWidth / 2 - 0.5f);
}

void paintSlitLight (juce::Graphics& g, float height, bool down)
{
    g.fillAll (juce::Colours::black);
    const auto slit = slitRect (height, down).reduced (0.5f);

    // A glow that spreads a little over the plate around the slit, then the slit itself.
    constexpr int steps = 8;
    for (int j = steps; j >= 1; --j)
    {
        const auto t = static_cast<float> (j) / steps;
        const auto grow = 4.0f * t;
        g.setColour (juce::Colour::greyLevel (0.35f * (1.0f - t) * (1.0f - t)));
        g.fillRoundedRectangle (slit.expanded (grow), kSlitWidth / 2 + grow);
    }

    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (slit, kSlitWidth / 2 - 0.5f);
}

void writeSwitch (ArtFolder& art, const juce::String& base, float height)
{
    const juce::Point<float> size (kLeft + kMid + kRight, height + 2 * kMargin);
    art.sizeContract (base, size);
    art.contract (base).setProperty ("margin1xPx", kMargin);
    art.contract (base).setProperty ("kind", "slotSwitch");

    const int ends[] { 0, static_cast<int> (kLeft), static_cast<int> (kLeft + kMid), static_cast<int> (size.x) };

    for (const auto down : { false, true })
    {
        writeSlices (art, base, down ? "_down" : "_up", size, ends, [height, down] (juce::Graphics& g) { paintSwitch (g, height, down); });

        const auto light = base + (down ? "_slit_lit" : "_slit_lit_up");
        art.picture (light, { kLeft, size.y }, { kX2, kX36 },
                     [height, down] (juce::Graphics& g, juce::Rectangle<float>) { paintSlitLight (g, height, down); });
    }
}
} // namespace

void drawSwitches (ArtFolder& art)
{
    writeSwitch (art, "switch28", 28);
    writeSwitch (art, "switch32", 32);
}
} // namespace tesk::artgen
