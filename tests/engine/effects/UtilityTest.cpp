/*
 * Drives a utility effect through a rig and compares its output with closed formulas for width,
 * pan, gain and DC blocking. The first test feeds a signal built from a known mid and side, so
 * each setting reduces to four factors on those two parts. The other two feed constants, which
 * show the blocker's pole directly as a decay. Parameters are set before a run, and the last test
 * relies on the rig keeping the effect's state from one run to the next.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/engine/effects/RackSignalRig.h"

namespace tesk::test
{
namespace
{
// A stereo test signal whose channels differ: mid 0.3 sin, side 0.2 cos at another frequency.
void stereoSignal (std::int64_t t, float& l, float& r)
{
    const auto x = static_cast<double> (t);
    const auto mid = 0.3 * std::sin (x * 0.031);
    const auto side = 0.2 * std::cos (x * 0.0071);
    l = static_cast<float> (mid + side);
    r = static_cast<float> (mid - side);
}
} // namespace

TEST (Utility, WidthPanAndGainAsTabled)
{
    // The factors say how much of mid and side reaches each output: left = leftMid * mid +
    // leftSide * side, right = rightMid * mid - rightSide * side. In the last case width 0.5
    // halves the side, pan -0.25 leaves 0.75 of the right, and 6 dB multiplies by about 1.995.
    struct Case { const char* name; float width, pan, gain; double leftMid, leftSide, rightMid, rightSide; };
    const auto g6 = std::pow (10.0, 6.0 / 20.0);
    for (const auto& c : { Case { "neutral", 1.0f, 0.0f, 0.0f, 1, 1, 1, 1 },
                           Case { "width 0 is the mid in both", 0.0f, 0.0f, 0.0f, 1, 0, 1, 0 },
                           Case { "width 2 doubles the side", 2.0f, 0.0f, 0.0f, 1, 2, 1, 2 },
                           Case { "pan +1 silences the left", 1.0f, 1.0f, 0.0f, 0, 0, 1, 1 },
                           Case { "pan -1 silences the right", 1.0f, -1.0f, 0.0f, 1, 1, 0, 0 },
                           Case { "pan +0.5 halves the left", 1.0f, 0.5f, 0.0f, 0.5, 0.5, 1, 1 },
                           Case { "gain +6 dB", 1.0f, 0.0f, 6.0f, g6, g6, g6, g6 },
                           Case { "all at once", 0.5f, -0.25f, 6.0f, g6, 0.5 * g6, 0.75 * g6, 0.5 * 0.75 * g6 } })
    {
        RackSignalRig rig;
        rig.set ("fxUtlOn", 1.0f);
        rig.set ("utlDc", 0.0f);
        rig.set ("utlWidth", c.width);
        rig.set ("utlPan", c.pan);
        rig.set ("utlGain", c.gain);
        rig.signal = stereoSignal;
        rig.run (0.05);

        double worst = 0.0;
        for (size_t i = 0; i < rig.left.size(); ++i)
        {
            // The signal is computed again from the sample index, so the output must line up with
            // the input without delay.
            const auto x = static_cast<double> (i);
            const auto mid = 0.3 * std::sin (x * 0.031);
            const auto side = 0.2 * std::cos (x * 0.0071);
            worst = std::max (worst, std::abs (rig.left[i] - (c.leftMid * mid + c.leftSide * side)));
            worst = std::max (worst, std::abs (rig.right[i] - (c.rightMid * mid - c.rightSide * side)));
            // With no side and no pan both outputs come from the same mid, so they must agree
            // exactly and not just within the tolerance.
            if (c.width == 0.0f && c.pan == 0.0f)
            {
                ASSERT_EQ (rig.left[i], rig.right[i]) << c.name << " at " << i;
            }
        }
        EXPECT_LT (worst, 2.0e-6) << c.name;
    }
}

// The blocker's corner follows the rate; older patches keep the pole of 48 kHz at every rate.
TEST (Utility, DcBlockerRemovesAConstantAtTheRateItWasVoicedFor)
{
    struct Case { double rate; bool legacy; double pole; };
    // At 96 kHz the pole is 1 - 240 / 96000 = 0.9975, while the legacy case keeps 0.995 there, so
    // the constant dies away in half the time.
    for (const auto& c : { Case { 48000.0, false, 0.995 }, Case { 96000.0, false, 1.0 - 240.0 / 96000.0 },
                           Case { 44100.0, false, 1.0 - 240.0 / 44100.0 }, Case { 96000.0, true, 0.995 } })
    {
        RackSignalRig rig (c.rate);
        rig.engine().params.engine10Legacy.store (c.legacy ? 1 : 0);
        rig.set ("fxUtlOn", 1.0f);
        rig.set ("utlDc", 1.0f);
        rig.signal = [] (std::int64_t, float& l, float& r) { l = 0.5f; r = -0.25f; };
        rig.run (0.5);

        // A step through y = x - x' + R y' leaves R^n of it after n samples.
        for (const size_t n : { size_t { 0 }, size_t { 100 }, size_t { 1000 } })
        {
            // At 48 kHz the left starts at the full 0.5 and is down to 0.5 * 0.995^100, about
            // 0.303, after 100 samples.
            EXPECT_NEAR (rig.left[n], 0.5 * std::pow (c.pole, static_cast<double> (n)), 1.0e-4) << c.rate << " " << n;
            EXPECT_NEAR (rig.right[n], -0.25 * std::pow (c.pole, static_cast<double> (n)), 1.0e-4) << c.rate << " " << n;
        }
        EXPECT_LT (std::abs (rig.left.back()), 1.0e-6) << c.rate;
    }
}

TEST (Utility, DcBlockerSwitchedOffKeepsItsStateForLater)
{
    RackSignalRig rig;
    rig.set ("fxUtlOn", 1.0f);
    rig.set ("utlDc", 1.0f);
    rig.signal = [] (std::int64_t, float& l, float& r) { l = r = 0.5f; };
    rig.run (0.5);
    ASSERT_LT (std::abs (rig.left.back()), 1.0e-6);

    rig.set ("utlDc", 0.0f);
    rig.run (0.05);
    EXPECT_EQ (rig.left.back(), 0.5f);

    // Back on: the blocker remembers the settled constant and stays at zero, no step.
    rig.set ("utlDc", 1.0f);
    // The peak covers the whole run, so a step that decayed again before the end would still fail.
    rig.run (0.05);
    EXPECT_LT (peak (rig.left), 1.0e-6);
}
} // namespace tesk::test
