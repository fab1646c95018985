#include "engine/tuning/TuningState.h"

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

    retired.retire (std::move (previous));
    retired.purge();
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
