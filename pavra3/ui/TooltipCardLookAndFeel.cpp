/*
 * Sizes, places and draws the card. getTooltipBounds settles the tint, measures the text, then
 * turns the anchor and obstacles from the providers into a request for detail::placeCard.
 * drawTooltip lays the text out again rather than keeping the layout, so both go through
 * measureWidth to break the lines alike. The two share the one-entry width cache and the tint,
 * which is kept once a colour has been found.
 */
#include "pavra3/ui/TooltipCardLookAndFeel.h"

#include <cmath>

namespace pavra3::ui
{
namespace
{
constexpr float kCardSidePadding = 24.0f;
constexpr float kCardHeightPadding = 16.0f;
constexpr float kNarrowestCardText = 40.0f;
constexpr float kNarrowestShare = 0.45f;
constexpr float kWideningStep = 2.0f;
constexpr int kMostHalvings = 9;

constexpr float kLargeAnchorShare = 0.12f;
constexpr float kTallAnchorShare = 0.45f;
constexpr float kMouseSquare = 52.0f;
constexpr float kMouseClearance = 44.0f;
constexpr float kMouseWeight = 2.5f;
constexpr float kTrackWeight = 4.0f;

constexpr float kTintSaturation = 0.45f;
constexpr float kTintBackgroundBrightness = 0.075f;
constexpr float kTintBorderSaturation = 0.6f;
constexpr float kTintBorderBrightness = 0.25f;

// kMouseSquare cancels out, so the square is centred on the mouse for any side: 140 gives half 26
// and grow 44, which puts the edges 70 from the mouse.
juce::Rectangle<float> squareAround (juce::Point<int> mouse, float side)
{
    const auto half = kMouseSquare / 2.0f;
    const auto grow = (side - kMouseSquare) / 2.0f;
    return { (float) mouse.x - half - grow, (float) mouse.y - half - grow, side, side };
}
} // namespace

float TooltipCardLookAndFeel::measureWidth (const juce::String& cardText)
{
    // The cache is keyed by the text alone; the style is not part of the comparison.
    if (cardText == measuredText)
        return measuredWidth;
    measuredText = cardText;

    const auto linesAt = [&] (float width) { return detail::layoutCard (cardText, width, style).getNumLines(); };

    const auto widest = detail::layoutCard (cardText, detail::kWidestCardText, style);
    const auto lines = widest.getNumLines();
    auto w = std::ceil (widest.getWidth()) + 1.0f;

    // The width the text reports can wrap once more at that width; widen until it does not.
    for (;;)
    {
        w = juce::jmin (w, detail::kWidestCardText);
        if (w < detail::kWidestCardText && linesAt (w) > lines)
            w += kWideningStep;
        else
            break;
    }

    // A single line cannot get narrower without wrapping, so only wrapped text is tried at smaller
    // widths.
    if (lines > 1)
    {
        auto lo = juce::jmax (kNarrowestShare * w, kNarrowestCardText);
        if (linesAt (lo) <= lines)
        {
            w = lo;
        }
        else
        {
            // A bisection in which w keeps the line count and lo breaks it. With w 200 and lo 90
            // the first try is 145, which becomes w if the lines still fit and lo if not. Since
            // mid is rounded down it can equal lo, so the cap on halvings is what guarantees an
            // end.
            for (int i = 0; i < kMostHalvings && w - lo > 1.0f; ++i)
            {
                const auto mid = std::floor ((lo + w) / 2.0f);
                if (linesAt (mid) <= lines)
                    w = mid;
                else
                    lo = mid;
            }
        }
    }

    measuredWidth = w;
    return w;
}

juce::Rectangle<int> TooltipCardLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                                               juce::Rectangle<int> parentArea)
{
    // A provider that has no colour yet leaves tintResolved false, so the next card asks again;
    // after a success the colour is not sampled again.
    if (style.tintFromParent && ! tintResolved && colourFor)
    {
        if (const auto colour = colourFor())
        {
            tint = *colour;
            tintResolved = true;
        }
    }

    const auto layout = detail::layoutCard (tipText, measureWidth (tipText), style);

    detail::Placement request;
    // The padding has to cover the insets drawTooltip uses. Text of 100 by 30 makes a card of 124
    // by 46, which leaves 102 by 30 between the insets of 11 and 8.
    request.cardSize = { (int) std::ceil (layout.getWidth() + kCardSidePadding),
                         (int) std::ceil (layout.getHeight() + kCardHeightPadding) };
    request.parentArea = parentArea;
    request.edgeMargin = style.edgeMargin;

    const auto anchor = anchorFor ? anchorFor (tipText, mouse) : std::nullopt;
    if (avoidFor)
        request.avoids = avoidFor (anchor ? anchor->area : juce::Rectangle<int>());

    const auto parentSize = (float) parentArea.getWidth() * (float) parentArea.getHeight();
    // In a parent of 800 by 600 a display counts as large above 57600 square pixels or 270 in
    // height. Controls are left out, so a long slider still gets its card beside it.
    const auto isLargeDisplay = [&] (const Anchor& a)
    {
        return ! a.isControl
               && ((float) a.area.getWidth() * (float) a.area.getHeight() > kLargeAnchorShare * parentSize
                   || (float) a.area.getHeight() > kTallAnchorShare * (float) parentArea.getHeight());
    };

    if (anchor && isLargeDisplay (*anchor))
    {
        // Over a big display the card follows the mouse and keeps clear of it, inside the display.
        request.target = squareAround (mouse, kMouseSquare);
        request.preferBelow = (float) mouse.y < (float) anchor->area.getY() + (float) anchor->area.getHeight() / 2.0f;
        request.innerArea = anchor->area.toFloat();
        // placeCard rejects a card that touches the target square; this wider one, 140 a side,
        // only adds to the score of a card that comes close.
        request.avoids.push_back ({ squareAround (mouse, kMouseSquare + 2.0f * kMouseClearance), kMouseWeight });
    }
    else if (anchor)
    {
        const auto area = anchor->area.toFloat();
        request.target = area;
        request.preferBelow = false;
        if (anchor->trackMargin > 0.0f)
        {
            // The strips a slider's drag travels through.
            request.avoids.push_back ({ { area.getX(), area.getY() - anchor->trackMargin, area.getWidth(), anchor->trackMargin }, kTrackWeight });
            request.avoids.push_back ({ { area.getX(), area.getBottom(), area.getWidth(), anchor->trackMargin }, kTrackWeight });
        }
    }
    else
    {
        request.target = squareAround (mouse, kMouseSquare);
        request.preferBelow = mouse.y < parentArea.getY() + parentArea.getHeight() / 2;
    }

    return detail::placeCard (request);
}

// Only the hue and a capped saturation come from the tint. The brightness is fixed, so a bright
// panel still gets a dark card and a grey one a grey card.
juce::Colour TooltipCardLookAndFeel::backgroundColour() const
{
    if (! (style.tintFromParent && tintResolved))
        return style.background;
    const auto s = juce::jmin (tint.getSaturation(), kTintSaturation);
    return juce::Colour::fromHSV (tint.getHue(), s, kTintBackgroundBrightness, 1.0f);
}

juce::Colour TooltipCardLookAndFeel::borderColour() const
{
    if (! (style.tintFromParent && tintResolved))
        return style.border;
    const auto s = juce::jmin (tint.getSaturation(), kTintSaturation);
    return juce::Colour::fromHSV (tint.getHue(), kTintBorderSaturation * s, kTintBorderBrightness, 1.0f);
}

void TooltipCardLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (style.rim);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, style.cornerRadius + 1.0f);

    g.setColour (backgroundColour());
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), style.cornerRadius);

    g.setColour (borderColour());
    // A one-pixel stroke centred on 1.5 covers the pixels from 1 to 2, just inside the rim.
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), style.cornerRadius, 1.0f);

    // The measured width is used instead of the one passed in, which includes padding and rounding
    // and could break the lines elsewhere.
    detail::layoutCard (text, measureWidth (text), style)
        .draw (g, { kTextLeft, kTextTop, juce::jmax (w - 2.0f * kTextLeft, 0.0f), juce::jmax (h - 2.0f * kTextTop, 0.0f) });
}
} // namespace pavra3::ui
