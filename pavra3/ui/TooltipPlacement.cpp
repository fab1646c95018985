/*
 * Chooses the place of a card. placeCard gathers candidates on the four sides of the target, adds
 * detours past hard obstacles and the corners of a large display, and takes the one scoreOf rates
 * lowest. Candidates that leave the working area or overlap the target are dropped; if none
 * remains, a clamped place above or below is used. The order in which candidates are pushed
 * matters, because the detours read the side from the index and near ties go to the earlier one.
 */
#include "pavra3/ui/TooltipPlacement.h"

#include <cmath>
#include <limits>

namespace pavra3::ui::detail
{
namespace
{
// Small next to the cost of an overlap: an obstacle of weight 1 that is fully covered adds 1, so
// these mostly decide between places that are about equally clear.
constexpr float kOffCentrePenalty = 0.01f;
constexpr float kUnpreferredSidePenalty = 0.03f;
constexpr float kRightPenalty = 0.05f;
constexpr float kLeftPenalty = 0.06f;
constexpr float kDetourPenalty = 0.02f;
constexpr float kCornerPenalty = 0.04f;
constexpr float kCornerInset = 8.0f;
constexpr float kDistanceScale = 500.0f;
constexpr float kTieMargin = 0.0001f;
// Must match the two loops in placeCard: three alignments times two sides gives six above or
// below, then six right or left.
constexpr int kBaseCandidates = 12;
constexpr int kVerticalCandidates = 6;

struct Candidate
{
    juce::Rectangle<float> area;
    float penalty = 0.0f;
};

// Edges that only touch do not overlap, and an empty rectangle overlaps nothing.
bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return a.getWidth() > 0.0f && a.getHeight() > 0.0f && b.getWidth() > 0.0f && b.getHeight() > 0.0f
           && a.getX() < b.getRight() && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}

struct WorkingArea
{
    float left, top, right, bottom, maxLeft, maxTop;

    float clampX (float x) const { return juce::jlimit (left, maxLeft, x); }
    float clampY (float y) const { return juce::jlimit (top, maxTop, y); }

    bool holds (juce::Rectangle<float> r) const
    {
        return r.getX() >= left && r.getY() >= top && r.getRight() <= right && r.getBottom() <= bottom;
    }
};

WorkingArea workingAreaFor (const Placement& request)
{
    const auto parent = request.parentArea.toFloat();
    // The margins take at most half of each dimension: a parent 40 high has a margin of 10 at most
    // and keeps 20.
    const auto m = juce::jmin (request.edgeMargin, parent.getWidth() / 4.0f, parent.getHeight() / 4.0f);
    WorkingArea a {};
    a.left = parent.getX() + m;
    a.top = parent.getY() + m;
    a.right = a.left + juce::jmax (parent.getWidth() - 2.0f * m, 0.0f);
    a.bottom = a.top + juce::jmax (parent.getHeight() - 2.0f * m, 0.0f);
    // Never less than left, which keeps the limits valid for a card wider than the area. Such a
    // card starts at the left edge, fails holds and ends in the fallback.
    a.maxLeft = juce::jmax (a.right - (float) request.cardSize.width, a.left);
    a.maxTop = juce::jmax (a.bottom - (float) request.cardSize.height, a.top);
    return a;
}

float scoreOf (const Candidate& c, const Placement& request)
{
    const auto cardArea = juce::jmax ((float) request.cardSize.width * (float) request.cardSize.height, 1.0f);
    auto score = c.penalty;

    for (const auto& avoid : request.avoids)
    {
        if (! overlaps (c.area, avoid.area))
            continue;
        const auto overlap = c.area.getIntersection (avoid.area);
        const auto avoidArea = avoid.area.getWidth() * avoid.area.getHeight();
        // Measured against the smaller of the two areas, so a small control under a big card
        // counts in full: covering all of a 40 by 20 control costs its whole weight, as does a
        // card lying entirely within a larger obstacle.
        score += overlap.getWidth() * overlap.getHeight() * avoid.weight / juce::jmax (juce::jmin (avoidArea, cardArea), 1.0f);
    }

    const auto& t = request.target;
    // The distance on an axis is 0 where card and target share a span. Only what exceeds kCardGap
    // costs anything, 10 pixels adding 0.02.
    const auto dx = juce::jmax (c.area.getX() - t.getRight(), t.getX() - c.area.getRight(), 0.0f);
    const auto dy = juce::jmax (c.area.getY() - t.getBottom(), t.getY() - c.area.getBottom(), 0.0f);
    return score + juce::jmax (std::sqrt (dx * dx + dy * dy) - kCardGap, 0.0f) / kDistanceScale;
}
} // namespace

juce::Rectangle<int> placeCard (const Placement& request)
{
    const auto cw = (float) request.cardSize.width;
    const auto ch = (float) request.cardSize.height;
    const auto& t = request.target;
    const auto area = workingAreaFor (request);

    std::vector<Candidate> candidates;
    const auto push = [&] (float x, float y, float penalty) { candidates.push_back ({ { x, y, cw, ch }, penalty }); };

    const auto centredX = t.getCentreX() - cw / 2.0f;
    for (const auto x : { centredX, t.getX(), t.getRight() - cw })
    {
        const auto alignment = x == centredX ? 0.0f : kOffCentrePenalty;
        // Only the sideways position is clamped. A card that does not fit above or below must fail
        // holds, not slide over the target.
        const auto clamped = area.clampX (x);
        push (clamped, t.getY() - kCardGap - ch, alignment + (request.preferBelow ? kUnpreferredSidePenalty : 0.0f));
        push (clamped, t.getBottom() + kCardGap, alignment + (request.preferBelow ? 0.0f : kUnpreferredSidePenalty));
    }

    const auto centredY = t.getCentreY() - ch / 2.0f;
    for (const auto y : { centredY, t.getY(), t.getBottom() - ch })
    {
        const auto alignment = y == centredY ? 0.0f : kOffCentrePenalty;
        const auto clamped = area.clampY (y);
        push (t.getRight() + kCardGap, clamped, alignment + kRightPenalty);
        push (t.getX() - kCardGap - cw, clamped, alignment + kLeftPenalty);
    }

    // A card that would sit on a hard obstacle also gets a try just past it, on the same side.
    for (int i = 0; i < kBaseCandidates; ++i)
    {
        // A copy, since push can reallocate the vector and leave a reference dangling.
        const auto base = candidates[(size_t) i];
        std::optional<juce::Rectangle<float>> obstacles;
        for (const auto& avoid : request.avoids)
            if (avoid.weight >= kHardObstacleWeight && overlaps (base.area, avoid.area))
                obstacles = obstacles ? obstacles->getUnion (avoid.area) : avoid.area;

        if (! obstacles)
            continue;

        const auto u = *obstacles;
        auto x = base.area.getX(), y = base.area.getY();
        // Even indices are above or right, odd ones below or left: 3 is below the target, 7 to its
        // left. The detour goes past the union of all hard obstacles hit, and is left unclamped
        // for holds to judge.
        const auto even = i % 2 == 0;
        if (i < kVerticalCandidates)
            y = even ? u.getY() - kCardGap - ch : u.getBottom() + kCardGap;
        else
            x = even ? u.getRight() + kCardGap : u.getX() - kCardGap - cw;
        push (x, y, base.penalty + kDetourPenalty);
    }

    if (request.innerArea)
    {
        const auto& a = *request.innerArea;
        const auto left = a.getX() + kCornerInset;
        const auto top = a.getY() + kCornerInset;
        // In a display 300 wide at x 0, a card of 120 gets left 8 and right 172, so it ends at
        // 292.
        const auto right = left + juce::jmax (a.getWidth() - 2.0f * kCornerInset, 0.0f) - cw;
        const auto bottom = top + juce::jmax (a.getHeight() - 2.0f * kCornerInset, 0.0f) - ch;
        for (const auto& corner : { juce::Point<float> { left, top }, { right, top }, { left, bottom }, { right, bottom } })
            push (area.clampX (corner.x), area.clampY (corner.y), kCornerPenalty);
    }

    const Candidate* best = nullptr;
    auto bestScore = std::numeric_limits<float>::max();
    for (const auto& c : candidates)
    {
        // These are hard limits, whereas obstacles only add to the score.
        if (! area.holds (c.area) || overlaps (c.area, t))
            continue;

        const auto score = scoreOf (c, request);
        // A later candidate has to win by more than rounding noise, so equal places resolve to the
        // first one pushed.
        if (score < bestScore - kTieMargin)
        {
            bestScore = score;
            best = &c;
        }
    }

    if (best != nullptr)
        return best->area.getSmallestIntegerContainer();

    const auto roomBelow = area.bottom - t.getBottom();
    const auto roomAbove = t.getY() - area.top;
    // The side with more room wins, below on a tie. Clamping keeps the card in the working area if
    // it fits there, even at the price of covering the target.
    const auto y = area.clampY (roomBelow < roomAbove ? t.getY() - kCardGap - ch : t.getBottom() + kCardGap);
    return juce::Rectangle<float> { area.clampX (centredX), y, cw, ch }.getSmallestIntegerContainer();
}
} // namespace pavra3::ui::detail
