#pragma once

#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace tesk
{
// Reads WAV audio from RIFF, RF64 and BW64 containers: integer PCM of 8, 16, 24 or 32 bits and
// floating point of 32 or 64 bits, with the sampler chunk's unity note and first loop in the
// metadata under the names JUCE's own reader uses ("MidiUnityNote", "NumSampleLoops",
// "Loop0Start", "Loop0End"). JUCE's reader knows neither BW64 nor 64-bit data, and it allocates
// whatever a chunk header claims; this one reads only the chunks it needs, checks every size
// against the stream, and reports a stream that ends inside the audio as a failed read.
//
// A header with an integer bit depth it cannot decode (12 or 64 bits, say) still yields a reader,
// so that the caller can refuse the depth by name; reading samples from it fails.
class WaveFileReader final : public juce::AudioFormatReader
{
public:
    // A reader that owns the stream, or null (the stream deleted) when the stream is not a WAV
    // file that this reader understands.
    static std::unique_ptr<juce::AudioFormatReader> create (juce::InputStream* stream);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit WaveFileReader (juce::InputStream* stream);

    bool parseHeader();
    bool readFormat (juce::int64 size);
    void readSampler (juce::int64 size);
    void readInstrument (juce::int64 size);
    void convert (const char* source, int frameCount, int* const* destChannels, int numDestChannels,
                  int destOffset) const noexcept;

    juce::int64 dataStart = 0;
    int bytesPerFrame = 0;
    int bytesPerSample = 0;
    bool decodable = false;
    std::vector<char> scratch;
};
} // namespace tesk
