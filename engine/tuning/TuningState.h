#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/tuning/MtsEsp.h"
#include "engine/samples/RetireList.h"

namespace tesk
{
constexpr int kTuningNotes = 128;
constexpr double kMaxTuningOffsetSemitones = 127.0;

// 128 per-note offsets from equal temperament and a plays flag per note; immutable once published.
struct TuningTable
{
    std::array<double, kTuningNotes> pitchOffset {};
    std::array<std::uint8_t, kTuningNotes> plays {};
};

// The texts of the active tuning, as the host state and the tuning tag show them.
struct TuningInfo
{
    juce::String sclText;
    juce::String sclName;
    juce::String kbmText;
    juce::String kbmName;
    juce::String description;
    int noteCount = 0;
};

// The engine's tuning block. The message thread replaces the tuning under tuningLock; the audio
// thread only loads the published table and asks the MTS-ESP client, and takes no lock.
class TuningState
{
public:
    TuningState() = default;
    ~TuningState();

    TuningState (const TuningState&) = delete;
    TuningState& operator= (const TuningState&) = delete;

    // Set when the parameters are bound into the engine; the retire stamps come from these.
    void bindBlockCounters (const std::atomic<std::uint64_t>* epoch, const std::atomic<std::uint64_t>* done) noexcept
    {
        retired.bindBlockCounters (epoch, done);
    }

    // Once per engine, at its first prepare (off the audio thread): registers one client with the
    // installed MTS-ESP library. Later calls keep the first client.
    void registerMtsClient() { registerMtsClient (MtsEspLibrary::shared()); }
    void registerMtsClient (const MtsEspLibrary& library);
    void ensureMtsClient() { registerMtsClient(); }

    // Null until the engine's first prepare; the tuning tag asks it for the master's name.
    const MtsEspClient* mtsClient() const noexcept { return client.get(); }

    // The published table, null for plain twelve-tone tuning. Audio thread: load once per use and
    // read only that table.
    const TuningTable* table() const noexcept { return publishedTable.load (std::memory_order_seq_cst); }

    // While a master is connected every note plays and the master's retuning replaces the table.
    // Safe on the audio thread.
    bool hasMaster() const noexcept { return client != nullptr && client->hasMaster(); }

    // The master's retuning in semitones of a note on a channel (0..15); 0 without a client.
    double masterRetuning (int note, int channel) const noexcept
    {
        return client != nullptr ? client->retuningSemitones (note, channel) : 0.0;
    }

    // Back to plain twelve-tone tuning: empty texts, no table. Message thread.
    void clear();

    // Installs a new table (or none) and retires the previous one. Call with tuningLock held.
    void publishTable (std::unique_ptr<TuningTable> table);

    // A copy of the texts, taken under the lock.
    TuningInfo copyInfo() const;

    // Retired tables not yet freed; they go once the audio thread has finished every block that
    // could still hold them.
    size_t retiredCount() const;

    // Guards info, the owned table and the retire list. Lock order: after the state lock and the
    // sample bank's lock.
    juce::CriticalSection tuningLock;

    // Written only under tuningLock; readers take it too.
    TuningInfo info;

private:
    std::unique_ptr<MtsEspClient> client;
    std::atomic<const TuningTable*> publishedTable { nullptr };
    std::unique_ptr<TuningTable> ownedTable;
    RetireList<TuningTable> retired;
};
} // namespace tesk
