#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tesk
{
constexpr int kMaxModRoutes = 48;

struct ModRoute
{
    int source = 0;
    int destination = -1;
    int slot = 0;
    float curve = 0.0f;
    bool bipolar = true;
    bool mute = false;
};

struct ModRouteTable
{
    std::array<ModRoute, kMaxModRoutes> routes {};
    int count = 0;

    void clear() noexcept { routes.fill (ModRoute {}); }
};

// Three tables handed from one writer (under the processor's state lock) to the audio thread. The
// writer fills the table it owns and swaps it into the middle; the reader swaps the middle out only
// when bit 2 says a newer table waits there.
struct ModRouteExchange
{
    static constexpr std::uint32_t kFresh = 4;

    std::array<ModRouteTable, 3> tables {};
    std::atomic<std::uint32_t> shared { 1 };
    std::uint32_t writerIndex = 2;
    std::uint32_t readerIndex = 0;

    void publish (const ModRouteTable& table) noexcept
    {
        tables[writerIndex] = table;
        writerIndex = shared.exchange (writerIndex | kFresh, std::memory_order_acq_rel) & 3u;
    }

    // Audio thread, once per block.
    const ModRouteTable& acquire() noexcept
    {
        if ((shared.load (std::memory_order_relaxed) & kFresh) != 0)
            readerIndex = shared.exchange (readerIndex, std::memory_order_acq_rel) & 3u;

        return tables[readerIndex];
    }
};
} // namespace tesk
