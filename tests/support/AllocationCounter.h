#pragma once

namespace tesk::test
{
// Counts the heap allocations made on the constructing thread for as long as it lives. Other
// threads and other tests are never affected: outside a counting scope allocation is untouched.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    long get() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
} // namespace tesk::test
