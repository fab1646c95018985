/*
 * Builds whole audio files in memory, as juce::MemoryBlock values, from channels of float samples.
 * wavBytes turns Audio into bytes sample by sample with writeSample, as a WavLayout directs, wraps
 * the parts with chunk and joins them in one container. Chunks made beforehand, by samplerChunk or
 * chunk, travel in the layout and land before or after the data. writtenBy leaves the encoding to
 * a JUCE format instead. A JUCE memory stream trims its block on flush or destruction, so a block
 * is read only after its stream has been flushed or has left scope.
 */
#pragma once

// Builders of sample files for the loader's tests: WAV written byte by byte (every depth and
// container, sampler chunks, lying headers), and AIFF and FLAC through JUCE's own writers.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace tesk::testing
{
// Channels of samples, each the same length.
using Audio = std::vector<std::vector<float>>;

inline std::vector<float> sine (int frames, double hz, double rate, float amplitude = 0.5f)
{
    std::vector<float> out (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return out;
}

// A saw that tells a second channel apart from the first.
inline std::vector<float> saw (int frames, int period = 97, float amplitude = 0.3f)
{
    std::vector<float> out (static_cast<size_t> (frames));
    // Starts at -amplitude and stops just short of +amplitude: with period 97 the highest step is
    // 2 * 96 / 97 - 1, about 0.98 of it.
    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t> (i)] = amplitude * (2.0f * static_cast<float> (i % period) / static_cast<float> (period) - 1.0f);
    return out;
}

// Channel 0 is a 440 Hz sine and later ones are saws of growing period, 107 frames for channel 1
// and 117 for channel 2, so swapped channels show up in a comparison.
inline Audio channelsOf (int channels, int frames, double rate)
{
    Audio audio;
    for (int c = 0; c < channels; ++c)
        audio.push_back (c == 0 ? sine (frames, 440.0, rate) : saw (frames, 97 + 10 * c));
    return audio;
}

// declaredSize goes into the header as given, even when it differs from the body; that is how a
// header can lie or hold a placeholder. Four characters of id are copied unchecked.
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::uint32 declaredSize)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream (out, false);
    stream.write (id, 4);
    stream.writeInt (static_cast<int> (declaredSize));
    stream.write (body.getData(), body.getSize());
    // RIFF chunks start on even offsets. The pad byte depends on the real body length and is left
    // out of the declared size: a 3-byte body takes 8 + 3 + 1 = 12 bytes.
    if (body.getSize() % 2 != 0)
        stream.writeByte (0);
    stream.flush();
    return out;
}

inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body)
{
    return chunk (id, body, static_cast<juce::uint32> (body.getSize()));
}

// A sampler chunk with a unity note and, when loops > 0, a first loop of start..end (inclusive).
inline juce::MemoryBlock samplerChunk (juce::uint32 unityNote, juce::uint32 loops = 0, juce::uint32 start = 0,
                                       juce::uint32 end = 0)
{
    juce::MemoryBlock body;
    juce::MemoryOutputStream stream (body, false);
    // The unity note is the fourth word and the loop count the eighth. The nine words take 36
    // bytes and each loop adds 24, so two loops make a body of 84.
    const juce::uint32 header[9] { 0, 0, 20833, unityNote, 0, 0, 0, loops, 0 };
    for (auto word : header)
        stream.writeInt (static_cast<int> (word));
    for (juce::uint32 i = 0; i < loops; ++i)
        for (auto word : { i, juce::uint32 { 0 }, start, end, juce::uint32 { 0 }, juce::uint32 { 0 } })
            stream.writeInt (static_cast<int> (word));
    stream.flush();
    return chunk ("smpl", body);
}

// Nothing checks the combination of fields, so bits has to match what writeSample puts out:
// floating point is written in 4 bytes unless bits is 64.
struct WavLayout
{
    std::string container = "RIFF"; // or "RF64", "BW64"
    int formatTag = 1;              // 1 integer PCM, 3 floating point
    bool extensible = false;
    int bits = 16;
    int validBits = 0;              // written for a depth smaller than its container (12 in 16)
    juce::uint32 sampleRate = 48000;
    std::vector<juce::MemoryBlock> chunksBeforeData;
    std::vector<juce::MemoryBlock> chunksAfterData;
};

inline void writeSample (juce::MemoryOutputStream& out, double v, const WavLayout& layout)
{
    const auto bits = layout.bits;
    if (layout.formatTag == 3)
    {
        if (bits == 64)
            out.writeDouble (v);
        else
            out.writeFloat (static_cast<float> (v));
        return;
    }

    const auto valid = layout.validBits > 0 ? layout.validBits : bits;
    const auto scale = std::ldexp (1.0, valid - 1) - 1.0;
    // The value is clamped, scaled to the valid depth and moved to the top bits of its container.
    // With 12 valid bits in 16, scale is 2047, so 0.5 gives 1023.5, rounds to 1024 and is stored
    // as 1024 * 16 = 16384. Multiplying avoids left-shifting a negative number, which is undefined
    // before C++20.
    const auto q = static_cast<std::int64_t> (std::llround (juce::jlimit (-1.0, 1.0, v) * scale)) * (std::int64_t { 1 } << (bits - valid));

    switch (bits)
    {
        // WAV keeps 8-bit samples unsigned with 128 as zero, so -1, 0 and 1 become 1, 128 and 255.
        case 8:  out.writeByte (static_cast<char> (q + 128)); break;
        case 16: out.writeShort (static_cast<short> (q)); break;
        // The low byte goes first and the upper 16 bits follow as a little-endian short: 0x123456
        // is stored as 56 34 12.
        case 24: out.writeByte (static_cast<char> (q & 0xff)); out.writeShort (static_cast<short> (q >> 8)); break;
        case 32: out.writeInt (static_cast<int> (q)); break;
        default: out.writeInt64 (q); break;
    }
}

inline juce::MemoryBlock wavBytes (const Audio& audio, const WavLayout& layout = {})
{
    const auto channels = static_cast<int> (audio.size());
    const auto frames = audio.empty() ? 0 : static_cast<int> (audio[0].size());
    const auto bytesPerFrame = channels * layout.bits / 8;
    const bool wide = layout.container != "RIFF";

    juce::MemoryBlock format;
    {
        juce::MemoryOutputStream out (format, false);
        out.writeShort (static_cast<short> (layout.extensible ? 0xfffe : layout.formatTag));
        out.writeShort (static_cast<short> (channels));
        out.writeInt (static_cast<int> (layout.sampleRate));
        out.writeInt (static_cast<int> (layout.sampleRate * static_cast<juce::uint32> (bytesPerFrame)));
        out.writeShort (static_cast<short> (bytesPerFrame));
        // A plain header names the depth itself; the extensible one its container, then the depth.
        out.writeShort (static_cast<short> (! layout.extensible && layout.validBits > 0 ? layout.validBits : layout.bits));
        if (layout.extensible)
        {
            // Counts the extension bytes after this field: 2 for the valid bits, 4 for the speaker
            // mask, 4 for the format tag and 12 for the tail.
            out.writeShort (22);
            out.writeShort (static_cast<short> (layout.validBits > 0 ? layout.validBits : layout.bits));
            out.writeInt (channels == 2 ? 3 : 4);
            const unsigned char tail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            out.writeInt (layout.formatTag);
            out.write (tail, sizeof (tail));
        }
    }

    juce::MemoryBlock samples;
    {
        juce::MemoryOutputStream out (samples, false);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                writeSample (out, audio[static_cast<size_t> (c)][static_cast<size_t> (i)], layout);
    }

    juce::MemoryBlock body;
    juce::MemoryOutputStream out (body, false);
    out.write ("WAVE", 4);
    // In a wide file the 32-bit size is all ones, which sends the reader to ds64 for the real one.
    const auto dataChunk = chunk ("data", samples, wide ? 0xffffffffu : static_cast<juce::uint32> (samples.getSize()));
    juce::MemoryBlock rest;
    {
        juce::MemoryOutputStream restOut (rest, false);
        const auto fmtChunk = chunk ("fmt ", format);
        restOut.write (fmtChunk.getData(), fmtChunk.getSize());
        for (const auto& c : layout.chunksBeforeData)
            restOut.write (c.getData(), c.getSize());
        restOut.write (dataChunk.getData(), dataChunk.getSize());
        for (const auto& c : layout.chunksAfterData)
            restOut.write (c.getData(), c.getSize());
    }

    if (wide)
    {
        juce::MemoryBlock ds64;
        juce::MemoryOutputStream d (ds64, false);
        // Counts what follows the outer 8-byte header: 4 for WAVE, 36 for the ds64 chunk (8 of
        // header, 28 of body), then the other chunks.
        const auto riffSize = 4 + 36 + rest.getSize();
        d.writeInt64 (static_cast<juce::int64> (riffSize));
        d.writeInt64 (static_cast<juce::int64> (samples.getSize()));
        d.writeInt64 (frames);
        d.writeInt (0);
        d.flush();
        const auto ds64Chunk = chunk ("ds64", ds64);
        out.write (ds64Chunk.getData(), ds64Chunk.getSize());
    }

    out.write (rest.getData(), rest.getSize());
    out.flush();

    juce::MemoryBlock file;
    juce::MemoryOutputStream fileOut (file, false);
    fileOut.write (layout.container.c_str(), 4);
    fileOut.writeInt (wide ? -1 : static_cast<int> (body.getSize()));
    fileOut.write (body.getData(), body.getSize());
    fileOut.flush();
    return file;
}

// A file written by one of JUCE's writers (WAV, AIFF, FLAC), with metadata for its chunks.
inline juce::MemoryBlock writtenBy (juce::AudioFormat& format, const Audio& audio, double rate, int bits,
                                    const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock block;
    const auto channels = static_cast<int> (audio.size());
    const auto frames = static_cast<int> (audio[0].size());
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, audio[static_cast<size_t> (c)].data(), frames);

    {
        // The writer takes over the stream only if it is created, so the unique_ptr holds it until
        // then and frees it on the early return. An empty block means the format refused these
        // settings.
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), bits, metadata, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        // Destroying the writer at the end of this scope finishes the file's header, so the block
        // is complete only after the brace.
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    return block;
}
} // namespace tesk::testing
