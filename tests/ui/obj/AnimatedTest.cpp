/*
 * Checks the small shared helpers behind animated widgets: easing a value toward its target,
 * clamping an index, scaling a design rectangle and deciding whether a mouse press may start. The
 * easing cases run from one table, while the press test keeps one host and changes its state
 * between presses, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/PointerEvents.h"
#include "tests/ui/obj/InteractionTestHost.h"
#include "ui/frame/Layout.h"
#include "ui/obj/Animated.h"

namespace
{
namespace obj = tesk::ui::obj;

TEST (Animated, ApproachStepsSnapsAndReportsMotion)
{
    struct Case
    {
        float value, target, elapsed, timeConstant, epsilon;
        bool moved;
        float after;
    };

    // The share of the distance covered in one step: 1 - e^(-16/33) is about 0.38, so 0 moves to
    // about 0.38 on the way to 1.
    const auto step = 1.0f - std::exp (-16.0f / 33.0f);
    for (const auto& c : { Case { 0.5f, 0.5f, 16.0f, 33.0f, 0.002f, false, 0.5f },      // at rest
                           Case { 0.0f, 0.01f, 16.0f, 40.0f, 0.01f, true, 0.01f },      // exactly epsilon away: snaps
                           Case { 0.0f, 1.0f, 16.0f, 33.0f, 0.002f, true, step },       // one step
                           Case { 0.0f, 1.0f, 0.0f, 33.0f, 0.002f, true, 0.0f },        // no time, still moving
                           Case { 0.0f, 1.0f, 1.0f, 0.2f, 0.002f, true, 1.0f - std::exp (-1.0f) }, // at least 1 ms
                           Case { std::nanf (""), 1.0f, 16.0f, 33.0f, 0.002f, true, 1.0f } })
    {
        // approach changes its first argument in place and the table row is const, so each row
        // works on a copy.
        auto v = c.value;
        EXPECT_EQ (obj::approach (v, c.target, c.elapsed, c.timeConstant, c.epsilon), c.moved) << c.value << " -> " << c.target;
        EXPECT_FLOAT_EQ (v, c.after) << c.value << " -> " << c.target;
    }
}

TEST (Animated, IndicesAndDesignRectanglesStayInBounds)
{
    EXPECT_EQ (obj::clampIndex (-3, 5), 0);
    EXPECT_EQ (obj::clampIndex (9, 5), 4);
    // With a count of zero the result is still 0, so a caller must check for an empty list before
    // indexing with it.
    EXPECT_EQ (obj::clampIndex (2, 0), 0);
    EXPECT_EQ (obj::clampIndex (2, 5), 2);

    // The widgets map design rectangles with the frame's rounding of edges.
    EXPECT_EQ (tesk::ui::frame::scaleRect ({ 101, 50, 1, 10 }, { 100, 40, 50, 50 }, 0.875f).getWidth(), 1);
    // Both edges round to the same pixel, so an empty rectangle stays empty rather than being
    // widened to one pixel.
    EXPECT_EQ (tesk::ui::frame::scaleRect ({ 101, 50, 0, 10 }, { 100, 40, 50, 50 }, 0.875f).getWidth(), 0);
}

TEST (Animated, PressProtocolRefusesOtherButtonsAndABusyEditor)
{
    tesk::test::InteractionTestHost host;
    juce::Component widget;
    host.addAndMakeVisible (widget);

    EXPECT_TRUE (obj::takePress (widget, tesk::test::mouseAt (widget, {}, tesk::test::leftButton())));
    EXPECT_EQ (host.walks, 1);
    EXPECT_FALSE (obj::takePress (widget, tesk::test::mouseAt (widget, {}, tesk::test::rightButton())));
    EXPECT_FALSE (obj::takePress (widget, tesk::test::mouseAt (widget, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier))));

    host.active = 1;
    EXPECT_FALSE (obj::takePress (widget, tesk::test::mouseAt (widget, {}, tesk::test::leftButton())));
    host.active = 0;
    host.setEnabled (false);
    EXPECT_FALSE (obj::takePress (widget, tesk::test::mouseAt (widget, {}, tesk::test::leftButton())));
    // The count is still 1 from the accepted press: a refused press must not walk the editor and
    // cancel what other controls are doing.
    EXPECT_EQ (host.walks, 1);
}
} // namespace
