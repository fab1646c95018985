#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

namespace morvane
{
namespace updates
{
class Checker;
}

// Holds one worker thread for one job. A holder is never restarted: each job gets a new one,
// and the old one is joined when it goes.
class NamedThread
{
public:
    explicit NamedThread (const char* jobName) noexcept : name (jobName) {}
    ~NamedThread();

    // Throws std::system_error when the system refuses the thread.
    bool start (updates::Checker& checker);
    // Any other job, run once on the worker with this holder (to poll for cancellation).
    bool start (std::function<void (NamedThread&)> job);

    // Throws std::system_error when called from the worker itself.
    void join();
    // Lets the worker finish on its own, unjoined: only for a job that has finished with
    // everything the owner frees (it may be the worker itself that frees it).
    void detach() noexcept;

    void requestCancel() noexcept { cancelRequested.store (true, std::memory_order_release); }
    bool isCancelRequested() const noexcept { return cancelRequested.load (std::memory_order_acquire); }
    const char* getName() const noexcept { return name; }

private:
    static void threadMain (NamedThread& holder, updates::Checker& checker);
    static void jobMain (NamedThread& holder);

    const char* name;
    std::atomic<bool> cancelRequested { false };
    bool started = false;
    std::thread thread;
    std::function<void (NamedThread&)> job;

    JUCE_DECLARE_NON_COPYABLE (NamedThread)
};

// A one-shot watchdog: runs its callback on its own thread when the deadline passes before
// disarm. The callback must only ask for cancellation; it may not join or destroy the guard.
class TimeoutGuard
{
public:
    // Throws std::system_error when the system refuses the thread.
    TimeoutGuard (int milliseconds, std::function<void()> onTimeout);
    ~TimeoutGuard();

    // After this returns no callback is running or still to come.
    void disarm();

private:
    struct Record
    {
        TimeoutGuard& guard;
        int milliseconds;
        std::function<void()> onTimeout;
    };

    static void threadMain (std::unique_ptr<Record> record);

    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (TimeoutGuard)
};

// Withdraws a published pointer when the scope ends, however it ends.
template <typename Pointee>
class clearUnderLock
{
public:
    clearUnderLock (juce::CriticalSection& lockToUse, Pointee** published) noexcept : lock (&lockToUse), pointer (published) {}

    ~clearUnderLock()
    {
        const juce::ScopedLock sl (*lock);
        *pointer = nullptr;
    }

private:
    juce::CriticalSection* lock;
    Pointee** pointer;

    JUCE_DECLARE_NON_COPYABLE (clearUnderLock)
};

// The lowest priority an ordinary user may give a thread; the calling thread is changed.
bool lowerCurrentThreadPriority() noexcept;
} // namespace morvane
