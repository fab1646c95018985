#pragma once

#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace tesk
{
// Reads FLAC audio of 4 to 32 bits through libFLAC. JUCE's FLAC reader answers a file that ends
// early, or a frame that fails its checksum, with silence and success; this one reports either as
// a failed read, so that a damaged file or embedded sample is refused rather than half-silent.
class FlacFileReader final : public juce::AudioFormatReader
{
public:
    // A reader that owns the stream, or null (the stream deleted) when the stream does not begin
    // with a FLAC stream header that libFLAC accepts.
    static std::unique_ptr<juce::AudioFormatReader> create (juce::InputStream* stream);
    ~FlacFileReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // libFLAC's callbacks reach the reader through these.
    struct Callbacks;

private:
    explicit FlacFileReader (juce::InputStream* stream);
    bool open();
    bool decodeFrameAt (juce::int64 position);

    // libFLAC's decoder, owned; its type stays out of this header.
    struct Decoder;
    std::unique_ptr<Decoder> decoder;
    bool haveStreamInfo = false;
    bool damaged = false;
    bool countingFrames = false;
    juce::int64 countedFrames = 0;

    // The most recently decoded frame, already scaled to 32-bit integers.
    std::vector<std::vector<int>> frame;
    juce::int64 frameStart = 0;
    int frameLength = 0;
};
} // namespace tesk
