/*
 * Steps a FrameWatchdog through simulated time and checks when it drives frames itself and which
 * interval it reports. The fixture supplies the clock, the visibility and the frame callback, and
 * run() advances that clock, stamps refreshes and calls timerCallback() by hand. Watchdog state
 * and clock carry over from one run() to the next within a case, so a later call continues the
 * stall or refresh phase before it.
 */
#include <vector>

#include <gtest/gtest.h>

#include "pavra3/ui/FrameWatchdog.h"

namespace
{
using pavra3::ui::FrameWatchdog;

// The watchdog on a clock of the test's own, ticked by hand every 33 ms as its timer would be.
class FrameWatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        watchdog.clock = [this] { return now; };
        watchdog.shouldRun = [this] { return showing; };
        watchdog.onFrame = [this] (float ms) { frames.push_back (ms); };
    }

    // Advances the clock by seconds in timer ticks, with a display refresh every refreshPeriod
    // seconds when that is above 0.
    void run (double seconds, double refreshPeriod = 0.0)
    {
        const auto end = now + seconds;
        auto nextRefresh = now;
        auto nextTick = now + kTick;

        // The small tolerance keeps a tick that falls on the end from being lost to rounding.
        // Refreshes due by a tick are stamped before it.
        while (nextTick <= end + 1e-9)
        {
            while (refreshPeriod > 0.0 && nextRefresh <= nextTick)
            {
                now = nextRefresh;
                watchdog.lastRefreshSeconds = now;
                nextRefresh += refreshPeriod;
            }

            now = nextTick;
            watchdog.timerCallback();
            nextTick += kTick;
        }

        // The next call counts its ticks from here: run (0.25) ticks seven times, last at 0.231,
        // and a following run (0.033) ticks at 0.283.
        now = end;
    }

    static constexpr double kTick = 0.033;

    FrameWatchdog watchdog;
    double now = 1000.0;
    bool showing = true;
    std::vector<float> frames;
};

TEST_F (FrameWatchdogTest, StaysQuietWhileTheDisplayRefreshes)
{
    run (5.0, 1.0 / 60.0);
    EXPECT_TRUE (frames.empty());
    EXPECT_EQ (watchdog.framesDriven, 0);
}

TEST_F (FrameWatchdogTest, TakesOverAQuarterSecondAfterShowingWhenNoRefreshComes)
{
    run (0.25);
    EXPECT_TRUE (frames.empty()) << "the first tick only starts the run";

    run (0.033);
    ASSERT_EQ (frames.size(), 1u);
    // The first frame has no predecessor to measure from, so it reports the nominal 1000/30 ms;
    // later ones report the real 33 ms between ticks.
    EXPECT_NEAR (frames[0], 1000.0f / 30.0f, 1e-3f);

    run (1.0);
    ASSERT_GT (frames.size(), 25u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR (frames[i], 33.0f, 0.01f);
    EXPECT_EQ (watchdog.framesDriven, static_cast<int> (frames.size()));
}

TEST_F (FrameWatchdogTest, HandsBackWhenRefreshesResumeAndReportsOneFrameAfterTheNextStall)
{
    run (1.0);
    const auto driven = frames.size();
    ASSERT_GT (driven, 0u);

    run (0.5, 1.0 / 60.0);
    EXPECT_EQ (frames.size(), driven) << "the first tick after a refresh drives nothing";
    // A negative time means no previous frame, which makes the next stall start with the nominal
    // interval.
    EXPECT_LT (watchdog.lastFireSeconds, 0.0);

    run (0.5);
    ASSERT_GT (frames.size(), driven);
    EXPECT_NEAR (frames[driven], 1000.0f / 30.0f, 1e-3f) << "not the length of the gap";
}

TEST_F (FrameWatchdogTest, ClampsTheIntervalOfAStalledTimerAndOfAClockThatStepsBack)
{
    run (0.4);
    ASSERT_FALSE (frames.empty());

    // A jump of two seconds is capped at kMaxFrameMs, and the step back below gives 0 rather than
    // a negative interval.
    now += 2.0;
    watchdog.timerCallback();
    EXPECT_EQ (frames.back(), FrameWatchdog::kMaxFrameMs);

    now -= 0.01;
    watchdog.timerCallback();
    EXPECT_EQ (frames.back(), 0.0f);
}

TEST_F (FrameWatchdogTest, DoesNothingWhileHiddenAndWaitsAgainOnShowing)
{
    run (1.0);
    showing = false;
    frames.clear();
    run (1.0);
    EXPECT_TRUE (frames.empty());
    EXPECT_LT (watchdog.runStartSeconds, 0.0);

    // Shown again long after the last refresh: still a fresh quarter second of patience.
    watchdog.lastRefreshSeconds = now - 0.1;
    showing = true;
    run (0.25);
    EXPECT_TRUE (frames.empty());
    run (0.033);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_NEAR (frames[0], 1000.0f / 30.0f, 1e-3f);

    // With no shouldRun at all it counts as showing.
    FrameWatchdog bare;
    auto t = 0.0;
    bare.clock = [&t] { return t; };
    // Ticks from 0 to 0.297, just past the quarter second. Frames are counted although no onFrame
    // is set.
    for (; t < 0.3; t += kTick)
        bare.timerCallback();
    EXPECT_GT (bare.framesDriven, 0);
}

TEST_F (FrameWatchdogTest, StartsAtItsRateAndARateOfZeroStopsIt)
{
    watchdog.start();
    EXPECT_EQ (watchdog.getTimerInterval(), 33);

    // Calling start() again with a rate of 0 has to stop the timer already running.
    watchdog.framesPerSecond = 0;
    watchdog.start();
    EXPECT_FALSE (watchdog.isTimerRunning());
}
} // namespace
