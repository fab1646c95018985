#include "pavra3/ui/FrameWatchdog.h"

namespace pavra3::ui
{
double FrameWatchdog::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void FrameWatchdog::start()
{
    if (framesPerSecond >= 1)
        startTimer (1000 / framesPerSecond);
    else
        stopTimer();
}

void FrameWatchdog::timerCallback()
{
    if (shouldRun && ! shouldRun())
    {
        runStartSeconds = -1.0;
        lastFireSeconds = -1.0;
        return;
    }

    const auto t = now();

    if (runStartSeconds < 0.0)
        runStartSeconds = t;

    // A refresh from before this run began does not count: on showing, the wait starts over.
    const auto quiet = t - juce::jmax (lastRefreshSeconds, runStartSeconds);

    if (stallSeconds > quiet)
    {
        lastFireSeconds = -1.0;
        return;
    }

    // The first frame after a pause reports one nominal frame, not the length of the pause; a
    // clock that stepped back or a timer that stalled is clamped.
    const auto elapsedMs = lastFireSeconds >= 0.0
                               ? juce::jlimit (0.0f, kMaxFrameMs, static_cast<float> ((t - lastFireSeconds) * 1000.0))
                               : 1000.0f / static_cast<float> (juce::jmax (framesPerSecond, 1));

    ++framesDriven;
    lastFireSeconds = t;

    if (onFrame)
        onFrame (elapsedMs);
}
} // namespace pavra3::ui
