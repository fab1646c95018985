/*
 * Keeps the audio and record of each sample slot, hands the audio to the audio thread as plain
 * atomic pointers, and prepares audio for a saved state. A change goes through install, which
 * swaps ownership and pointer under bankLock and puts the old audio on the retire list, where it
 * waits until no running block can hold it. The queries take the same lock, while the audio thread
 * takes none. The free functions touch no slot: they draw the overview install stores, encode
 * FLAC, and parse attributes strictly.
 */
#include "engine/samples/SampleBank.h"

#include <algorithm>
#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/samples/SampleFileLoader.h"
#include "engine/oscillators/WavetableFactory.h"

namespace tesk
{
namespace
{
// "5 (Default)" among FlacAudioFormat's quality options.
constexpr int kFlacDefaultQuality = 5;
} // namespace

SampleBank::~SampleBank()
{
    // The members free the owned and retired audio after this body, so the pointers to it are
    // cleared first.
    for (auto& p : publishedData)
        p.store (nullptr);
}

void SampleBank::install (int index, SampleDataPtr data, SampleSlot record, const juce::String& base64Text,
                          juce::int64 flacBytes)
{
    jassert (index >= 0 && index < kNumSampleSlots);
    const auto i = static_cast<size_t> (index);

    // The overview is built before the lock so the editor never waits on it.
    if (data != nullptr)
    {
        // These overwrite whatever the caller put in the record, so it cannot disagree with the
        // audio.
        record.sampleRate = data->sampleRate;
        record.frames = data->frames();
        record.channels = data->channels();
        computeSampleOverview (*data, record.overviewMin, record.overviewMax);
    }

    {
        const juce::ScopedLock sl (bankLock);
        // Read before the move below empties the record.
        const bool embedded = record.embedded;
        slots[i] = std::move (record);
        embeddedText[i] = embedded ? base64Text : juce::String();
        embeddedBytes[i] = embedded ? flacBytes : 0;

        // Taken out first, because assigning over it would free audio that a running block may
        // still be reading.
        auto previous = std::move (ownedData[i]);
        ownedData[i] = std::move (data);
        // Sequentially consistent with the block's epoch increment: a block either counted itself
        // before the stamp is read, or it loads the new pointer.
        publishedData[i].exchange (ownedData[i].get(), std::memory_order_seq_cst);
        // Must follow the exchange. With the stamp read first, say 7, block 8 could start and
        // still load the old pointer, and purge would free it once block 7 had ended.
        retired.retire (std::move (previous));
    }

    // Bumped once the new record is in place, so a view that sees the new count and then takes the
    // lock finds it.
    changeCount.fetch_add (1);

    // The retire list has no lock of its own. Audio that a block may still hold stays in it until
    // a later install purges again.
    const juce::ScopedLock sl (bankLock);
    retired.purge();
}

void SampleBank::clearSlot (int index)
{
    if (index >= 0 && index < kNumSampleSlots)
        install (index, nullptr, SampleSlot {});
}

SampleSlot SampleBank::slotInfo (int index) const
{
    if (index < 0 || index >= kNumSampleSlots)
        return {};

    const juce::ScopedLock sl (bankLock);
    return slots[static_cast<size_t> (index)];
}

// The slot's own embedded bytes are left out because the new sample would replace them. With
// 6,000,000 and 8,000,000 bytes in the other two, up to 2,777,216 still fit; reaching the limit
// exactly is allowed.
bool SampleBank::canEmbed (int index, juce::int64 flacBytes) const
{
    const juce::ScopedLock sl (bankLock);
    auto total = flacBytes;
    for (int i = 0; i < kNumSampleSlots; ++i)
        if (i != index && slots[static_cast<size_t> (i)].embedded)
            total += embeddedBytes[static_cast<size_t> (i)];
    return flacBytes > 0 && total <= kMaxEmbeddedTotalBytes;
}

size_t SampleBank::retiredCount() const
{
    const juce::ScopedLock sl (bankLock);
    return retired.size();
}

void computeSampleOverview (const SampleData& data, std::vector<float>& minima, std::vector<float>& maxima)
{
    // 64 bits, since frames times a point number can pass the int range: 10,000,000 * 511 is over
    // five billion.
    const auto frames = static_cast<juce::int64> (data.frames());
    minima.assign (kSampleOverviewPoints, 0.0f);
    maxima.assign (kSampleOverviewPoints, 0.0f);

    if (frames <= 0)
        return;

    for (int p = 0; p < kSampleOverviewPoints; ++p)
    {
        const auto start = std::min (frames * p / kSampleOverviewPoints, frames);
        // Each point covers at least one frame. With 1000 frames point 1 spans frames 1 and 2;
        // with 100 frames points 0 to 5 all show frame 0.
        const auto end = std::min (std::max (start + 1, frames * (p + 1) / kSampleOverviewPoints), frames);
        auto lo = 0.0f, hi = 0.0f;

        for (int c = 0; c < data.channels(); ++c)
        {
            const auto* samples = data.audio.getReadPointer (c);
            for (auto f = start; f < end; ++f)
            {
                lo = std::min (lo, samples[f]);
                hi = std::max (hi, samples[f]);
            }
        }

        minima[static_cast<size_t> (p)] = lo;
        maxima[static_cast<size_t> (p)] = hi;
    }
}

bool encodeSampleFlac (const SampleData& data, juce::MemoryBlock& flac, float& gain, const CancelCheck& cancelled)
{
    flac.reset();
    gain = 1.0f;

    if (data.channels() < 1 || data.channels() > 2 || data.frames() < kMinSampleFrames)
        return false;

    try
    {
        auto peak = 0.0f;
        if (! data.audio.hasBeenCleared())
            for (int c = 0; c < data.channels(); ++c)
                peak = std::max (peak, data.audio.getMagnitude (c, 0, data.frames()));

        // Quiet audio is not raised. A peak of 2.5 gives a gain of 2.5: the samples are stored at
        // 0.4 of their level, because integer FLAC cannot hold values beyond full scale.
        gain = std::max (peak, 1.0f);

        juce::AudioBuffer<float> scaled;
        const juce::AudioBuffer<float>* source = &data.audio;

        if (gain > 1.0f)
        {
            // The caller's audio is const and may already be published, so a copy is scaled.
            scaled.makeCopyOf (data.audio);
            scaled.applyGain (1.0f / gain);
            source = &scaled;
        }

        // The inner block destroys the writer, which finishes the FLAC stream and settles the
        // memory block's size, before that size is tested.
        bool written = false;
        {
            juce::FlacAudioFormat format;
            auto stream = std::make_unique<juce::MemoryOutputStream> (flac, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), data.sampleRate, static_cast<unsigned int> (data.channels()), 24, {},
                                        kFlacDefaultQuality));

            if (writer == nullptr)
                return false;

            stream.release(); // the writer owns it now
            const auto frames = source->getNumSamples();
            written = true;

            for (int start = 0; start < frames && written; start += kCancelCheckFrames)
            {
                written = ! (cancelled != nullptr && cancelled())
                          && writer->writeFromAudioSampleBuffer (*source, start, std::min (kCancelCheckFrames, frames - start));
            }
        }

        if (written && flac.getSize() > 0)
            return true;
    }
    catch (...)
    {
    }

    // After a cancel, a failed write or an exception the block may hold part of a stream, so it is
    // emptied.
    flac.reset();
    gain = 1.0f;
    return false;
}

bool parseIntAttribute (const juce::XmlElement& element, const juce::String& name, juce::int64 minimum,
                        juce::int64 maximum, juce::int64& value)
{
    if (! element.hasAttribute (name))
        return false;

    auto text = element.getStringAttribute (name).trim();
    const bool negative = text.startsWithChar ('-');
    if (negative)
        text = text.substring (1);

    // Only one minus was removed, so "--5", "- 5" and "+5" fail here. The length limit keeps the
    // conversion below well inside 64 bits.
    if (text.isEmpty() || text.length() > 12 || ! text.containsOnly ("0123456789"))
        return false;

    const auto magnitude = text.getLargeIntValue();
    const auto parsed = negative ? -magnitude : magnitude;

    if (parsed < minimum || parsed > maximum)
        return false;

    value = parsed;
    return true;
}

juce::StringArray wavetableNames()
{
    juce::StringArray names;
    for (const auto& recipe : WavetableFactory::recipes())
        names.add (recipe.name);
    return names;
}
} // namespace tesk
