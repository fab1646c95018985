#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tesk
{
// Data the audio thread may still be reading, kept until every block that could have loaded it has
// ended. Not thread-safe: the owner guards it with its own lock, on the message thread.
template <typename Item>
class RetireList
{
public:
    void bindBlockCounters (const std::atomic<std::uint64_t>* epoch, const std::atomic<std::uint64_t>* done) noexcept
    {
        blockEpoch = epoch;
        blockDone = done;
    }

    // Stamped with the epoch read now: a block that started later loads the new pointer instead.
    void retire (std::unique_ptr<Item> item)
    {
        if (item == nullptr)
            return;

        const auto stamp = blockEpoch != nullptr ? blockEpoch->load (std::memory_order_seq_cst) : 0;
        entries.emplace_back (std::move (item), stamp);
    }

    // Frees every entry whose stamp the finished-block count has reached. Without counters nothing
    // is known about the audio thread, so everything waits for the owner's destruction.
    void purge()
    {
        if (blockDone == nullptr)
            return;

        // Acquire pairs with the block's release at its end, so its reads are over before the free.
        const auto done = blockDone->load (std::memory_order_acquire);
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [done] (const auto& entry) { return entry.second <= done; }),
                       entries.end());
    }

    size_t size() const noexcept { return entries.size(); }

private:
    const std::atomic<std::uint64_t>* blockEpoch = nullptr;
    const std::atomic<std::uint64_t>* blockDone = nullptr;
    std::vector<std::pair<std::unique_ptr<Item>, std::uint64_t>> entries;
};
} // namespace tesk
