#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/samples/RetireList.h"
#include "engine/samples/SampleData.h"

namespace tesk
{
inline constexpr int kNumSampleSlots = 3;
inline constexpr int kSampleOverviewPoints = 512;
// FLAC bytes all three slots may embed in a saved state together.
inline constexpr juce::int64 kMaxEmbeddedTotalBytes = 16777216;

// What one slot holds, as the editor and the saved state see it.
struct SampleSlot
{
    juce::String name;
    juce::String path;
    int rootNote = kDefaultRootNote;
    int loopStart = 0;
    int loopEnd = 0;
    double sampleRate = 0.0;
    int frames = 0;
    int channels = 0;
    // The audio travels inside the saved state as FLAC.
    bool embedded = false;
    // A saved state named a sample that failed to restore.
    bool missing = false;
    // Embedded FLAC is peak-normalised; the decoded audio is multiplied by this to regain its level.
    float gain = 1.0f;
    juce::String status;
    std::vector<float> overviewMin;
    std::vector<float> overviewMax;
};

// The three oscillators' sample slots. The message thread installs and clears under bankLock; the
// audio thread only loads the published pointers, once per block.
class SampleBank
{
public:
    SampleBank() = default;
    SampleBank (const std::atomic<std::uint64_t>* blockEpoch, const std::atomic<std::uint64_t>* blockDone) noexcept
    {
        retired.bindBlockCounters (blockEpoch, blockDone);
    }

    ~SampleBank();

    SampleBank (const SampleBank&) = delete;
    SampleBank& operator= (const SampleBank&) = delete;

    // Audio thread: the slot's audio, null when it has none. Sequentially consistent, like the
    // block's epoch increment before it, so the retire stamp never misses a block that loaded it.
    const SampleData* sample (int oscillator) const noexcept
    {
        return publishedData[static_cast<size_t> (oscillator)].load (std::memory_order_seq_cst);
    }

    // Replaces a slot's audio (or none) and record; index 0..2. The caller sets the audio's root
    // and loop and the record's descriptive fields; rate, size and overview are taken from the
    // audio here. The text and byte count are kept only for an embedded record.
    void install (int index, SampleDataPtr data, SampleSlot record, const juce::String& base64Text = {},
                  juce::int64 flacBytes = 0);

    // Empty slot, default record; indices outside 0..2 are ignored.
    void clearSlot (int index);

    // A copy of the record taken under the lock; a default record for another index.
    SampleSlot slotInfo (int index) const;

    // Readers of the fields below hold bankLock. Lock order: after the state lock, before the
    // tuning lock.
    juce::CriticalSection bankLock;
    std::array<SampleSlot, kNumSampleSlots> slots;
    std::array<juce::String, kNumSampleSlots> embeddedText;
    std::array<juce::int64, kNumSampleSlots> embeddedBytes {};

    // Bumped after every change, so sample views can tell when to redraw without the lock.
    std::atomic<int> changeCount { 0 };

    // Whether a fresh sample of flacBytes may embed in slot index: the other slots' embedded FLAC
    // and it together stay within the state's limit. Takes the lock.
    bool canEmbed (int index, juce::int64 flacBytes) const;

    // Retired audio not yet freed.
    size_t retiredCount() const;

private:
    std::array<std::atomic<const SampleData*>, kNumSampleSlots> publishedData {};
    std::array<SampleDataPtr, kNumSampleSlots> ownedData;
    RetireList<SampleData> retired;
};

// The 512-point waveform picture of a sample: each point's smallest and largest value over all
// channels, both starting from 0.
void computeSampleOverview (const SampleData& data, std::vector<float>& minima, std::vector<float>& maxima);

// FLAC bytes of the audio for a saved state, peak-normalised when it is louder than full scale;
// gain receives the factor that restores the level. False with an empty block when it cannot, or
// when cancelled stops it.
bool encodeSampleFlac (const SampleData& data, juce::MemoryBlock& flac, float& gain, const CancelCheck& cancelled = {});

// A whole-number attribute as the state reader accepts it: trimmed, one optional leading "-", 1 to
// 12 decimal digits, within minimum..maximum. Only then is value written and the result true.
bool parseIntAttribute (const juce::XmlElement& element, const juce::String& name, juce::int64 minimum,
                        juce::int64 maximum, juce::int64& value);

// The built-in wavetables' names in list order, for the table picker beside the sample controls.
juce::StringArray wavetableNames();
} // namespace tesk
