/*
 * Checks placeCard by handing it placement requests and comparing the integer rectangle it
 * returns. roomy builds a 100 by 40 card in an 800 by 600 parent, and each table row changes what
 * matters to it: target, preferred side, obstacles or parent. In the plain rows the gap to the
 * target is 8, so a card above a target at y 300 lands at 300 - 40 - 8 = 252.
 */
#include <gtest/gtest.h>

#include "pavra3/ui/TooltipPlacement.h"

namespace
{
using namespace pavra3::ui::detail;

struct PlaceCase
{
    const char* what;
    Placement request;
    juce::Rectangle<int> expected;
};

Placement roomy (juce::Rectangle<float> target, bool preferBelow = false, std::vector<Avoid> avoids = {})
{
    Placement p;
    p.cardSize = { 100, 40 };
    p.target = target;
    p.parentArea = { 0, 0, 800, 600 };
    p.preferBelow = preferBelow;
    p.avoids = std::move (avoids);
    return p;
}

TEST (TooltipPlacement, PlaceCardAgainstAnchorsAvoidsAndEdges)
{
    const juce::Rectangle<float> knob { 350, 300, 100, 30 };
    // Three times as wide as the card, so left-aligned, centred and right-aligned give x 250, 350
    // and 450. With knob, which is as wide as the card, the three coincide.
    const juce::Rectangle<float> wide { 250, 300, 300, 30 };

    Placement cramped;
    cramped.cardSize = { 30, 30 };
    cramped.target = { 8, 8, 4, 4 };
    cramped.parentArea = { 0, 0, 20, 16 };

    // Target, parent and result share one coordinate system: the expected y is 350 - 48 = 302,
    // with no parent origin subtracted.
    Placement offset = roomy ({ 450, 350, 100, 30 });
    offset.parentArea = { 100, 50, 800, 600 };

    const PlaceCase cases[] = {
        { "centred above, the gap from its top", roomy (knob), { 350, 252, 100, 40 } },
        { "centred below when below is preferred", roomy (knob, true), { 350, 338, 100, 40 } },
        { "clamped to the margin at the left edge", roomy ({ 0, 300, 40, 30 }), { 6, 252, 100, 40 } },
        { "kept under a target at the top edge", roomy ({ 350, 10, 100, 30 }), { 350, 48, 100, 40 } },
        { "a parent away from the origin", offset, { 450, 302, 100, 40 } },
        { "controls above: below covers nothing", roomy (knob, false, { { { 300, 240, 200, 50 }, 1.0f } }), { 350, 338, 100, 40 } },
        { "slider strips: a side position beats a detour",
          roomy (knob, false, { { { 350, 280, 100, 20 }, 4.0f }, { { 350, 330, 100, 20 }, 4.0f } }), { 458, 295, 100, 40 } },
        { "a hard obstacle above and below: the detour past it",
          roomy ({ 350, 300, 100, 30 }, false,
                 { { { 300, 240, 200, 55 }, 2.5f }, { { 300, 335, 200, 60 }, 2.5f }, { { 455, 250, 200, 120 }, 2.5f },
                   { { 145, 250, 200, 120 }, 2.5f } }),
          { 350, 192, 100, 40 } },
        // The margin shrinks to a quarter of the height, and a card that cannot fit is clamped.
        { "larger than the parent: the fallback", cramped, { 4, 4, 30, 30 } },
        // Left- and right-aligned above differ by less than the tie margin: the earlier wins.
        { "near tie: the earlier candidate",
          roomy (wide, false, { { { 360, 200, 80, 60 }, 1.0f }, { { 250, 252, 1, 1 }, 0.00005f } }), { 250, 252, 100, 40 } },
        { "no tie: the lower score",
          roomy (wide, false, { { { 360, 200, 80, 60 }, 1.0f }, { { 250, 252, 1, 1 }, 0.0002f } }), { 450, 252, 100, 40 } },
    };

    for (const auto& c : cases)
    {
        const auto placed = placeCard (c.request);
        EXPECT_EQ (placed, c.expected) << c.what << ": got " << placed.toString();
        EXPECT_EQ (placed.getWidth(), c.request.cardSize.width) << c.what;
        EXPECT_EQ (placed.getHeight(), c.request.cardSize.height) << c.what;
    }
}

TEST (TooltipPlacement, FractionalCardsRoundOutwards)
{
    // The centre is 350.5 + 49.5 = 400, so x comes out whole. The bottom edge, 292.25, rounds up
    // to 293, which makes the card 41 high.
    auto request = roomy ({ 350.5f, 300.25f, 99.0f, 30.0f });
    const auto placed = placeCard (request);
    // Centred above at x = 350, y = 252.25: the integer box around it.
    EXPECT_EQ (placed, juce::Rectangle<int> (350, 252, 100, 41));
}
} // namespace
