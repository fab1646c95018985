/*
 * Runs jobs and timeouts on their own threads and makes sure that a thread is joined or detached
 * before its std::thread object goes. NamedThread takes one job and passes itself to it, so that
 * the job can poll for cancellation. TimeoutGuard sleeps on a condition variable until it is
 * disarmed or its deadline passes, and its mutex protects the done flag they share.
 */
#include "pavra3/BackgroundJobs.h"

#include <chrono>
#include <system_error>

#include "pavra3/UpdateChecker.h"

namespace morvane
{
NamedThread::~NamedThread()
{
    // Destroying a joinable std::thread ends the program. After join or detach there is nothing
    // left to wait for.
    if (thread.joinable())
        join();
}

bool NamedThread::start (updates::Checker& checker)
{
    if (started)
        return false;

    started = true;
    thread = std::thread (&NamedThread::threadMain, std::ref (*this), std::ref (checker));
    return true;
}

bool NamedThread::start (std::function<void (NamedThread&)> jobToRun)
{
    if (started || jobToRun == nullptr)
        return false;

    started = true;
    // Stored before the thread starts, because jobMain reads it from the holder.
    job = std::move (jobToRun);
    thread = std::thread (&NamedThread::jobMain, std::ref (*this));
    return true;
}

void NamedThread::join()
{
    if (! thread.joinable())
        return;

    if (thread.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    thread.join();
}

void NamedThread::detach() noexcept
{
    if (thread.joinable())
        thread.detach();
}

void NamedThread::threadMain (NamedThread& holder, updates::Checker& checker)
{
    checker.runOnThread (holder);
}

void NamedThread::jobMain (NamedThread& holder)
{
    holder.job (holder);
}

TimeoutGuard::TimeoutGuard (int milliseconds, std::function<void()> onTimeout)
{
    auto record = std::make_unique<Record> (Record { *this, milliseconds, std::move (onTimeout) });
    thread = std::thread (&TimeoutGuard::threadMain, std::move (record));
}

TimeoutGuard::~TimeoutGuard()
{
    disarm();
}

void TimeoutGuard::disarm()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex, so the waiting thread cannot miss it between testing the flag and
        // going to sleep.
        done = true;
    }

    wake.notify_all();

    if (! thread.joinable())
        return;

    if (thread.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    // Also waits for a callback that has already begun.
    thread.join();
}

void TimeoutGuard::threadMain (std::unique_ptr<Record> record)
{
    using Clock = std::chrono::steady_clock;

    auto deadline = Clock::now();

    if (record->milliseconds > 0)
    {
        const auto wait = std::chrono::milliseconds (record->milliseconds);
        // Compares by subtraction because adding a long wait to the current time could overflow
        // the clock.
        deadline = (Clock::time_point::max() - deadline > wait) ? deadline + wait : Clock::time_point::max();
    }

    auto& guard = record->guard;
    std::unique_lock<std::mutex> lock (guard.mutex);

    // True means disarmed in time; the callback runs only when the deadline passed with done still
    // false.
    if (guard.wake.wait_until (lock, deadline, [&guard] { return guard.done; }))
        return;

    // Released first, so that disarm can set its flag while the callback runs and then wait in
    // join.
    lock.unlock();
    record->onTimeout();
}
} // namespace morvane
