#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/MtsEsp.h"

namespace tesk
{
// 128 per-note offsets from equal temperament and a plays flag per note; immutable once published.
struct TuningTable
{
    std::array<double, 128> pitchOffset {};
    std::array<std::uint8_t, 128> plays {};
};

// The tuning block as the audio thread sees it: the MTS-ESP client, the published table (null for
// plain twelve-tone tuning) and the block counters a publisher stamps retired tables with. The
// Scala parser and the retire list arrive with the tuning work.
struct TuningState
{
    std::unique_ptr<MtsEspClient> mtsClient;
    const std::atomic<std::uint64_t>* blockEpoch = nullptr;
    const std::atomic<std::uint64_t>* blockDone = nullptr;
    std::atomic<const TuningTable*> publishedTable { nullptr };

    void bindBlockCounters (const std::atomic<std::uint64_t>* epoch, const std::atomic<std::uint64_t>* done) noexcept
    {
        blockEpoch = epoch;
        blockDone = done;
    }

    // Once per engine, off the audio thread: the client registers with the library when installed.
    void ensureMtsClient()
    {
        if (mtsClient == nullptr)
            mtsClient = std::make_unique<MtsEspClient>();
    }

    const TuningTable* table() const noexcept { return publishedTable.load (std::memory_order_acquire); }

    // While a master is connected every note plays and the master's retuning replaces the table.
    bool hasMaster() const noexcept { return mtsClient != nullptr && mtsClient->hasMaster(); }

    double masterRetuning (int note, int channel) const noexcept
    {
        return mtsClient != nullptr ? mtsClient->retuningSemitones (note, channel) : 0.0;
    }
};
} // namespace tesk
