/*
 * Exercises a deadline callback, a scope guard that clears a published pointer, and a named thread
 * along with the call that lowers a thread's priority. The deadline tests count callbacks in an
 * atomic and poll it with an upper bound, so a callback that never arrives fails the test instead
 * of hanging it. The thread tests join before they read any result.
 */
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "pavra3/BackgroundJobs.h"
#include "pavra3/UpdateChecker.h"

namespace
{
using morvane::TimeoutGuard;

// The limit is 500 sleeps of 10 ms, about five seconds. The final load also counts an increment
// that landed during the last sleep.
bool waitFor (const std::atomic<int>& counter, int atLeast)
{
    for (int i = 0; i < 500 && counter.load() < atLeast; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return counter.load() >= atLeast;
}

TEST (TimeoutGuard, FiresOnceWhenTheDeadlinePassesAndNeverAfterDisarm)
{
    std::atomic<int> calls { 0 };

    {
        TimeoutGuard guard (12000, [&] { ++calls; });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        guard.disarm();
        EXPECT_EQ (calls.load(), 0);
    }

    // Checked again because the guard's destructor has now run, and it must not fire the callback
    // either.
    EXPECT_EQ (calls.load(), 0);

    // Zero and negative deadlines must fire too, rather than mean "no deadline".
    for (const int milliseconds : { 30, 0, -5 })
    {
        calls = 0;
        TimeoutGuard guard (milliseconds, [&] { ++calls; });
        ASSERT_TRUE (waitFor (calls, 1)) << milliseconds;
        guard.disarm();
        guard.disarm();
        EXPECT_EQ (calls.load(), 1) << milliseconds;
    }
}

TEST (ClearUnderLock, WithdrawsThePointerEvenWhenAnExceptionLeavesTheScope)
{
    juce::CriticalSection lock;
    int value = 0;
    int* published = &value;

    try
    {
        // Declared inside the try block, so unwinding destroys it before the handler runs.
        const morvane::clearUnderLock withdraw (lock, &published);
        throw std::runtime_error ("request failed");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (published, nullptr);
}

TEST (NamedThread, StartsOnceAndRunsAtTheLowestPriority)
{
    // Declared before the holder so that it is destroyed after it.
    morvane::updates::Checker checker;
    morvane::NamedThread holder (morvane::updates::Checker::kThreadName);

    EXPECT_TRUE (holder.start (checker));
    EXPECT_FALSE (holder.start (checker));
    holder.join();
    // The unconfigured check could not ask anyone: one failure, counted once.
    EXPECT_EQ (checker.getFailures(), 1);

    bool idle = false;
    // A separate thread takes the lowered priority, so the test runner's own thread keeps its own.
    // The join orders the write to idle before the read, so a plain bool is enough.
    std::thread worker ([&] {
        morvane::lowerCurrentThreadPriority();
        // Zero means the calling thread on Linux; either the idle policy or the weakest nice
        // value, 19, passes.
        idle = sched_getscheduler (0) == SCHED_IDLE || getpriority (PRIO_PROCESS, 0) == 19;
    });
    worker.join();
    EXPECT_TRUE (idle);
}
} // namespace
