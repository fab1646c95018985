#pragma once

#include <chrono>
#include <fstream>

// Milliseconds the calling thread spends waiting from construction to waitedMs (): neither running
// nor ready to run. Its own work, and the time it waits for a core on a loaded machine, are not
// counted, so a bound on it holds on a busy build machine too.
namespace tesk::test
{
class WaitClock
{
public:
    double waitedMs() const
    {
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStarted;
        return wall.count() - (scheduledMs() - scheduledStarted);
    }

    // This thread's time on a core plus its time in the run queue, as the kernel counts them.
    static double scheduledMs()
    {
        std::ifstream stats ("/proc/thread-self/schedstat");
        double onCoreNs = 0.0, queuedNs = 0.0;
        stats >> onCoreNs >> queuedNs;
        return (onCoreNs + queuedNs) / 1.0e6;
    }

private:
    std::chrono::steady_clock::time_point wallStarted = std::chrono::steady_clock::now();
    double scheduledStarted = scheduledMs();
};
} // namespace tesk::test
