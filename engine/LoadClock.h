#pragma once

#include <chrono>
#include <cstdint>

namespace tesk
{
// The load governor's clock: monotonic, read twice per block on the audio thread (a vDSO read, no
// lock, no system call). Tests swap in their own reading to play a slow machine.
struct LoadClock
{
    using Read = std::int64_t (*) (void* context) noexcept;

    static std::int64_t steadyNanoseconds (void*) noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    Read read = &steadyNanoseconds;
    void* context = nullptr;
    double ticksPerSecond = 1.0e9;

    std::int64_t now() const noexcept { return read (context); }
};
} // namespace tesk
