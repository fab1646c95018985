#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/samples/SampleData.h"

namespace tesk
{
inline constexpr juce::int64 kMaxSampleFileBytes = 536870912;      // 512 MB
inline constexpr juce::int64 kMaxEmbeddedSampleBytes = 16777216;  // 16 MB
inline constexpr int kMinSampleFrames = 16;
inline constexpr int kMaxSampleFrames = 2097152;
inline constexpr int kMaxSampleFileChannels = 8;
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;
inline constexpr float kMaxSamplePeak = 64.0f;

// What sniffAudioFormat recognises.
inline constexpr int kSniffedNone = 0;
inline constexpr int kSniffedWav = 1;
inline constexpr int kSniffedAiff = 2;
inline constexpr int kSniffedFlac = 3;

// What every load returns: the audio, or no audio and one sentence for the user.
struct SampleLoadResult
{
    SampleDataPtr data;
    // Why the load was refused; empty on success.
    juce::String error;
    // Remarks on a successful load (a shortened file, dropped channels); may be empty.
    juce::String note;
};

// The container named by the stream's first 12 bytes; the stream's position is restored.
int sniffAudioFormat (juce::InputStream& stream);

// Decodes a WAV, AIFF or FLAC stream (taking ownership; a null stream is refused). With
// detectRoot, a file without a unity note gets its root note estimated from the audio. A load
// that cancelled stops returns no audio and no error.
SampleLoadResult decodeSampleFile (std::unique_ptr<juce::InputStream> stream, bool detectRoot,
                                   const CancelCheck& cancelled = {});

// A sample file on disk, opened only when it is a regular file within the size limit.
SampleLoadResult loadSampleFile (const juce::String& fullPath, const CancelCheck& cancelled = {});

// FLAC bytes that travelled inside a saved state; the root note is never estimated for them.
SampleLoadResult loadEmbeddedSample (const juce::MemoryBlock& flacBytes, const CancelCheck& cancelled = {});

// The whole number stored under key in a reader's metadata, or fallback when it is absent,
// negative, longer than nine digits or not a number.
int metadataInt (const juce::StringPairArray& metadata, const juce::String& key, int fallback);

// The MIDI note of the pitch heard at the start of the samples, or -1 when there is none clear
// enough to name.
int estimateRootNote (const float* samples, int count, double sampleRate);
} // namespace tesk
