#include "engine/TuningState.h"

#include <algorithm>

namespace tesk
{
TuningState::~TuningState()
{
    // The client deregisters before anything else of the block goes, the lock last.
    client.reset();
    publishedTable.store (nullptr);
}

void TuningState::registerMtsClient (const MtsEspLibrary& library)
{
    if (client == nullptr)
        client = std::make_unique<MtsEspClient> (library);
}

void TuningState::clear()
{
    const juce::ScopedLock sl (tuningLock);
    info = {};
    publishTable (nullptr);
}

void TuningState::publishTable (std::unique_ptr<TuningTable> table)
{
    auto previous = std::move (ownedTable);
    ownedTable = std::move (table);

    // Sequentially consistent with the block's epoch increment and table load: a block either
    // counted itself before the stamp is read, or it loads the new table.
    publishedTable.exchange (ownedTable.get(), std::memory_order_seq_cst);

    if (previous != nullptr)
    {
        const auto stamp = blockEpoch != nullptr ? blockEpoch->load (std::memory_order_seq_cst) : 0;
        retired.emplace_back (std::move (previous), stamp);
    }

    purgeRetired();
}

void TuningState::purgeRetired()
{
    if (blockDone == nullptr)
        return;

    // Acquire pairs with the block's release at its end, so its reads of a table are over before
    // the table is freed.
    const auto done = blockDone->load (std::memory_order_acquire);
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [done] (const auto& entry) { return entry.second <= done; }),
                   retired.end());
}

TuningInfo TuningState::copyInfo() const
{
    const juce::ScopedLock sl (tuningLock);
    return info;
}

size_t TuningState::retiredCount() const
{
    const juce::ScopedLock sl (tuningLock);
    return retired.size();
}
} // namespace tesk
