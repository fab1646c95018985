#include "tests/support/HeapSampler.h"

#include <chrono>

#if defined(__SANITIZE_ADDRESS__)
 #define TESK_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TESK_TEST_SANITIZER_HEAP 1
 #endif
#endif

#if defined(TESK_TEST_SANITIZER_HEAP)
// The sanitizer's own count of the bytes its allocator hands out and has not had back.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
 #include <malloc.h>
#endif

namespace tesk::test
{
long long HeapSampler::heapBytesNow() noexcept
{
#if defined(TESK_TEST_SANITIZER_HEAP)
    return static_cast<long long> (__sanitizer_get_current_allocated_bytes());
#else
    // Blocks of this size are mapped on their own and counted apart from the arena.
    const auto info = mallinfo2();
    return static_cast<long long> (info.uordblks + info.hblkhd);
#endif
}

HeapSampler::HeapSampler() : start (heapBytesNow()), peak (start)
{
    sampler = std::thread ([this] {
        while (running.load())
        {
            const auto now = heapBytesNow();
            if (now > peak.load())
                peak.store (now);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
}

HeapSampler::~HeapSampler()
{
    running.store (false);
    sampler.join();
}

long long HeapSampler::peakGrowth() const noexcept
{
    const auto now = heapBytesNow();
    return (now > peak.load() ? now : peak.load()) - start;
}
} // namespace tesk::test
