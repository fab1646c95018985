#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace morvane
{
// A process-wide object that lives while anyone holds it and is rebuilt by the next caller once
// the last holder has let go. A spin flag guards the weak pointer: the critical part is a few
// instructions, and a function-local mutex would have its own destruction-order problems.
template <typename Object>
class SharedInstance
{
public:
    template <typename Make>
    std::shared_ptr<Object> get (Make&& make)
    {
        acquire();
        auto object = instance.lock();

        if (object == nullptr)
        {
            try
            {
                object = make();
            }
            catch (...)
            {
                release();
                throw;
            }

            instance = object;
        }

        release();
        return object;
    }

private:
    static constexpr int kSpinsBeforeYield = 21;

    void acquire() noexcept
    {
        for (int failures = 0;; ++failures)
        {
            std::int32_t expected = 0;

            if (flag.compare_exchange_weak (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;

            if (failures >= kSpinsBeforeYield)
                std::this_thread::yield();
        }
    }

    void release() noexcept { flag.exchange (0, std::memory_order_release); }

    std::atomic<std::int32_t> flag { 0 };
    std::weak_ptr<Object> instance;
};
} // namespace morvane
