#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace tesk::test
{
// The bytes the heap holds for the whole process, sampled every millisecond on a thread of its
// own for as long as it lives. What is held for longer than a sample shows in the peak, so a
// figure far above one item's worth means many items were held at once.
class HeapSampler
{
public:
    HeapSampler();
    ~HeapSampler();

    // The highest sample so far less the sample taken at construction.
    long long peakGrowth() const noexcept;

    static long long heapBytesNow() noexcept;

    HeapSampler (const HeapSampler&) = delete;
    HeapSampler& operator= (const HeapSampler&) = delete;

private:
    const long long start;
    std::atomic<long long> peak;
    std::atomic<bool> running { true };
    std::thread sampler;
};
} // namespace tesk::test
