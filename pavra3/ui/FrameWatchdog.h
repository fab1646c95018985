#pragma once

#include <functional>

#include <juce_events/juce_events.h>

namespace pavra3::ui
{
// Keeps an editor's animation going when the display-refresh callbacks stop (a host that parks its
// window, a refresh source that dies): after a quarter second without one it drives the same
// per-frame update from a timer, and hands back on the first tick after refreshes resume.
class FrameWatchdog : public juce::Timer
{
public:
    FrameWatchdog() = default;
    ~FrameWatchdog() override = default;

    void timerCallback() override;

    // Starts at 1000 / framesPerSecond ms; a rate below 1 stops the timer. Set onFrame and
    // shouldRun first.
    void start();

    // Seconds on the clock the owner's refresh callback writes lastRefreshSeconds with.
    double now() const;

    std::function<void (float)> onFrame;
    std::function<bool()> shouldRun;
    double stallSeconds = 0.25;
    int framesPerSecond = 30;
    double lastRefreshSeconds = -1.0;
    double runStartSeconds = -1.0;
    double lastFireSeconds = -1.0;
    int framesDriven = 0;

    // Seconds; empty means the high-resolution millisecond counter over 1000. Tests set their own.
    std::function<double()> clock;

    static constexpr float kMaxFrameMs = 100.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (FrameWatchdog)
};
} // namespace pavra3::ui
