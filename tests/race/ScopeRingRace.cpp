// The scope ring read while the block callback writes it, built with ThreadSanitizer: any data race
// fails the run, and every copy the ring calls valid must be one unbroken stretch of the signal.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "engine/EngineMonitor.h"

namespace
{
// Sample n of the test signal: a ramp that is exact in float and wraps well inside 2^24.
float rampAt (std::uint64_t n)
{
    return static_cast<float> (n % 100000u);
}

bool unbroken (const std::array<float, tesk::kScopeSize>& copy)
{
    for (size_t k = 1; k < copy.size(); ++k)
    {
        const auto step = copy[k] - copy[k - 1];
        if (step != 1.0f && step != -99999.0f)
            return false;
    }
    return true;
}
} // namespace

int main()
{
    auto monitor = std::make_unique<tesk::EngineMonitor>();
    std::array<float, tesk::kScopeSize> copy {};
    int failures = 0;

    // Fewer samples than the ring holds: nothing to show yet.
    std::vector<float> block (4000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = rampAt (i);
    monitor->writeScope (block.data(), block.data(), static_cast<int> (block.size()));
    if (monitor->copyScope (copy))
    {
        std::fprintf (stderr, "a ring of 4000 samples gave a copy\n");
        ++failures;
    }

    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        std::vector<float> samples (512);
        std::uint64_t n = 4000;
        const int sizes[] = { 512, 64, 480, 1, 333, 256 };
        for (int b = 0; ! stop.load (std::memory_order_relaxed) && b < 20000; ++b)
        {
            const auto size = sizes[b % 6];
            for (int i = 0; i < size; ++i)
                samples[static_cast<size_t> (i)] = rampAt (n + static_cast<std::uint64_t> (i));
            monitor->writeScope (samples.data(), samples.data(), size);
            n += static_cast<std::uint64_t> (size);
            // Pauses between blocks, as a sound card leaves them, let some copies through whole.
            if (b % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        stop.store (true);
    });

    long valid = 0, torn = 0, broken = 0;
    while (! stop.load())
    {
        if (monitor->copyScope (copy))
        {
            ++valid;
            if (! unbroken (copy))
                ++broken;
        }
        else
        {
            ++torn;
        }
    }
    writer.join();

    // Once the writer has stopped every copy is whole.
    if (! monitor->copyScope (copy) || ! unbroken (copy))
    {
        std::fprintf (stderr, "a quiet ring gave no whole copy\n");
        ++failures;
    }

    std::printf ("copies: %ld valid, %ld refused, %ld valid but broken\n", valid, torn, broken);
    if (broken > 0 || valid == 0)
        ++failures;

    return failures == 0 ? 0 : 1;
}
