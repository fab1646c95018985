/*
 * Draws the two-bar output meter and keeps the output gain's text. The meter paints levelSteps and
 * peakSteps as it finds them, so whoever writes them must also ask for a repaint; refresh covers
 * only the gain text. Both bars show the same values.
 */
#include "ui/frame/OutCheek.h"

#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/frame/Palette.h"

namespace tesk::ui::frame
{
OutCheek::OutCheek (TeskAudioProcessor& owner) : SlotRow<2> (layout().outCheek), processor (owner)
{
    setTitle ("Out");
    refresh();
}

bool OutCheek::refresh()
{
    auto* gain = processor.parameters.getParameter ("outGain");
    const auto text = gain != nullptr ? gain->getCurrentValueAsText() : juce::String();

    // A missing parameter gives an empty text, which equals the initial one and so reports no
    // change.
    if (text == valueText)
        return false;

    valueText = text;
    repaint();
    return true;
}

float OutCheek::scale() const
{
    if (auto* parent = getParentComponent())
        return static_cast<float> (parent->getWidth()) / static_cast<float> (kDesignWidth);
    return static_cast<float> (getWidth()) / static_cast<float> (layout().outCheek.getWidth());
}

juce::Rectangle<int> OutCheek::meterBar (int bar) const
{
    // The bars are 3 wide with a gap of 4 between them. An index other than 0 gives the right bar.
    const auto left = bar == 0 ? 1230 : 1237;
    return scaleRect ({ left, 740, 3, 88 }, layout().outCheek, scale());
}

void OutCheek::paint (juce::Graphics& g)
{
    const auto s = scale();

    for (int bar = 0; bar < 2; ++bar)
    {
        const auto r = meterBar (bar);
        g.setColour (palette::seamDark);
        g.fillRect (r);

        // Pixels per meter step: at scale 1.5 the bar is 132 high, so t is 1.5 and 44 steps fill
        // 66 pixels from the bottom.
        const auto t = static_cast<float> (r.getHeight()) / static_cast<float> (kMeterSteps);

        if (levelSteps > 0)
        {
            const auto filled = juce::jmin (art::roundEven (static_cast<float> (levelSteps) * t), r.getHeight());
            g.setColour (palette::accent);
            g.fillRect (r.withTop (r.getBottom() - filled));
        }

        if (peakSteps > 0)
        {
            const auto thickness = juce::jmax (art::roundEven (s), 1);
            // The peak line is kept from rising above the bar, and the intersection below trims
            // whatever would hang out at its foot.
            const auto top = juce::jmax (r.getY(), r.getBottom() - art::roundEven (static_cast<float> (peakSteps) * t));
            g.setColour (palette::text);
            g.fillRect (juce::Rectangle<int> (r.getX(), top, r.getWidth(), thickness).getIntersection (r));
        }
    }
}
} // namespace tesk::ui::frame
