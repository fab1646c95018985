/*
 * Turns pointer positions into a tab index and feeds that index to the hover highlight, the
 * tooltip and the page callback. Drawing, hit testing and the tooltip anchor share the geometry of
 * tabStrip, so they agree at any width. A press only reports the page through onPage; selected and
 * dimmed are written from outside, and whoever writes them must also repaint.
 */
#include "ui/frame/PageRail.h"

#include "ui/art/Draw.h"
#include "ui/frame/Layout.h"
#include "ui/frame/PageSummary.h"

namespace tesk::ui::frame
{
namespace
{
// The hit band reaches this many pixels above and below the drawn tabs, whatever the scale.
constexpr int kHitMargin = 6;
} // namespace

PageRail::PageRail (TeskAudioProcessor& owner) : processor (&owner)
{
    setTitle ("Pages");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

const juce::StringArray& PageRail::pageNames()
{
    static const juce::StringArray names { "Play", "Voice", "Source", "Filter", "Drive", "Effects", "Output", "Motion" };
    return names;
}

juce::Rectangle<int> PageRail::tabStrip() const
{
    // Each edge is rounded before the subtraction, so sizes come from whole-pixel edges. At twice
    // the design width, left is 48, top is 110 - 96 = 14, width is 2512 - 48 = 2464 and height is
    // 178 - 110 = 68.
    const auto s = static_cast<float> (getWidth()) / static_cast<float> (kDesignWidth);
    const auto left = art::roundEven (24.0f * s);
    const auto top = art::roundEven (55.0f * s) - art::roundEven (48.0f * s);
    const auto width = juce::jmax (art::roundEven (1256.0f * s) - left, 1);
    const auto height = juce::jmax (art::roundEven (89.0f * s) - art::roundEven (55.0f * s), 1);
    return { left, top, width, height };
}

int PageRail::pageAt (juce::Point<int> p) const
{
    const auto strip = tabStrip();
    const auto x = p.x, y = p.y;

    // Right and bottom edges are exclusive. At scale 1 the strip has top 7 and height 34, so y
    // from 1 to 46 counts as a hit.
    if (strip.getWidth() <= 0 || x < strip.getX() || x >= strip.getRight() || y < strip.getY() - kHitMargin
        || y >= strip.getY() - kHitMargin + strip.getHeight() + 2 * kHitMargin)
        return -1;

    const auto tab = static_cast<float> (strip.getWidth()) / static_cast<float> (kPageCount);
    // The clamp catches a float division that lands on kPageCount at the far right edge.
    return juce::jlimit (0, kPageCount - 1, static_cast<int> (std::floor (static_cast<float> (x - strip.getX()) / tab)));
}

juce::Rectangle<int> PageRail::tabBounds (int page) const
{
    const auto strip = tabStrip();
    const auto tab = static_cast<float> (strip.getWidth()) / static_cast<float> (kPageCount);
    // Both edges are rounded from multiples of the same fractional width, so one tab's right is
    // the next one's left, without gap or overlap.
    const auto left = strip.getX() + juce::roundToInt (tab * static_cast<float> (page));
    const auto right = strip.getX() + juce::roundToInt (tab * static_cast<float> (page + 1));
    return { left, strip.getY(), right - left, strip.getHeight() };
}

juce::Rectangle<int> PageRail::getTooltipAnchor()
{
    return hovered >= 0 && hovered < kPageCount ? tabBounds (hovered) : juce::Rectangle<int>();
}

juce::String PageRail::getTooltip()
{
    if (hovered < 0 || hovered >= kPageCount)
        return {};

    const auto summary = pageSummary (hovered, *processor);
    return pageNames()[hovered] + "\n" + (summary.isNotEmpty() ? summary + ". " : juce::String()) + "Key "
           + juce::String (hovered + 1) + ".";
}

void PageRail::paint (juce::Graphics& g)
{
    const auto s = static_cast<float> (getWidth()) / static_cast<float> (kDesignWidth);
    // The selected index is kept while dimmed, so clearing the flag brings the mark back.
    art::drawWordTabs (g, tabStrip().toFloat(), pageNames(), dimmed ? -1 : selected, hovered, s, {}, {}, {}, -1);
}

void PageRail::setHovered (int index)
{
    if (index == hovered)
        return;

    hovered = index;
    setMouseCursor (index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void PageRail::mouseMove (const juce::MouseEvent& e)
{
    setHovered (pageAt (e.getPosition()));
}

void PageRail::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void PageRail::mouseDown (const juce::MouseEvent& e)
{
    const auto index = pageAt (e.getPosition());

    if (index >= 0 && onPage)
        onPage (static_cast<PageId> (index));
}
} // namespace tesk::ui::frame
