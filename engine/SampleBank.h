#pragma once

#include <array>
#include <atomic>

#include "engine/SampleData.h"

namespace tesk
{
// The three oscillator sample slots as the audio thread reads them. The loader, its lock and the
// retire list arrive with the sample work.
struct SampleBank
{
    std::array<std::atomic<const SampleData*>, 3> published {};

    const SampleData* sample (int oscillator) const noexcept
    {
        return published[static_cast<size_t> (oscillator)].load (std::memory_order_acquire);
    }
};
} // namespace tesk
