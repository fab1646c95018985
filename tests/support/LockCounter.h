#pragma once

namespace tesk::test
{
// Counts the mutex and read-write lock acquisitions made on the constructing thread for as long as
// it lives; other threads are never affected. Under the address or thread sanitizer, which own the
// lock functions themselves, nothing is counted and isAvailable() says so.
class ScopedLockCount
{
public:
    ScopedLockCount() noexcept;
    ~ScopedLockCount();

    long get() const noexcept;
    static bool isAvailable() noexcept;

    ScopedLockCount (const ScopedLockCount&) = delete;
    ScopedLockCount& operator= (const ScopedLockCount&) = delete;
};
} // namespace tesk::test
