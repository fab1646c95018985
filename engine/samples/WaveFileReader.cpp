/*
 * Turns a WAV stream into a JUCE reader in two stages. Creation walks the chunk headers once,
 * noting the sample format, where the audio starts and any root note or loop, without touching the
 * audio. Each later read seeks to the requested frame, pulls interleaved bytes through a scratch
 * buffer and spreads them over the destination channels. Integers arrive left-justified in 32
 * bits, and floating point arrives as float bit patterns in the same int buffers. Reads share the
 * stream position and the scratch buffer, so one reader must not serve two threads at once.
 */
#include "engine/samples/WaveFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
using juce::int64;
using juce::uint16;
using juce::uint32;
using juce::uint64;

// Packs the four letters in the order le32 reads them, so an id from the stream compares as a
// plain integer: "RIFF" is 0x46464952.
constexpr uint32 chunkId (const char (&name)[5]) noexcept
{
    return static_cast<uint32> (static_cast<unsigned char> (name[0]))
         | static_cast<uint32> (static_cast<unsigned char> (name[1])) << 8
         | static_cast<uint32> (static_cast<unsigned char> (name[2])) << 16
         | static_cast<uint32> (static_cast<unsigned char> (name[3])) << 24;
}

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 0x34,
// 0x12 gives 0x1234.
uint16 le16 (const unsigned char* p) noexcept
{
    return static_cast<uint16> (p[0] | p[1] << 8);
}

uint32 le32 (const unsigned char* p) noexcept
{
    return static_cast<uint32> (p[0]) | static_cast<uint32> (p[1]) << 8
         | static_cast<uint32> (p[2]) << 16 | static_cast<uint32> (p[3]) << 24;
}

uint64 le64 (const unsigned char* p) noexcept
{
    return static_cast<uint64> (le32 (p)) | static_cast<uint64> (le32 (p + 4)) << 32;
}

constexpr uint16 kFormatPcm = 1;
constexpr uint16 kFormatFloat = 3;
constexpr uint16 kFormatExtensible = 0xfffe;
// The part of the extensible format's sub-type GUID that follows its format tag.
constexpr unsigned char kSubFormatTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// A file of a few hundred megabytes has no business with more chunks than this; the walk stops
// rather than follow a header that strings together millions of empty ones.
constexpr int kMaxChunks = 4096;
// A 64-bit data size beyond this cannot describe a file that the loader would open.
constexpr uint64 kMaxDataBytes = uint64 { 1 } << 48;
// In a wide container, a data chunk declaring this size takes its real length from the "ds64"
// chunk.
constexpr uint32 kSizeFromDs64 = 0xffffffff;
constexpr int kReadBlockBytes = 65536;

bool readExactly (juce::InputStream& in, void* destination, int bytes)
{
    return in.read (destination, bytes) == bytes;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> WaveFileReader::create (juce::InputStream* stream)
{
    if (stream == nullptr)
        return nullptr;

    // The reader owns the stream from here on, so returning null after a failed parse also deletes
    // the stream. The constructor is private, which rules out make_unique.
    std::unique_ptr<WaveFileReader> reader (new WaveFileReader (stream));

    if (! reader->parseHeader())
        return nullptr;

    return reader;
}

WaveFileReader::WaveFileReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "WAV file") {}

// Succeeds only when both a format and a data chunk were found, in either order. The size in the
// container header is not consulted; the stream's own length bounds the walk.
bool WaveFileReader::parseHeader()
{
    const auto base = input->getPosition();
    const auto end = input->getTotalLength();
    unsigned char head[12];

    if (end - base < 12 || ! readExactly (*input, head, 12) || le32 (head + 8) != chunkId ("WAVE"))
        return false;

    const auto container = le32 (head);

    if (container != chunkId ("RIFF") && container != chunkId ("RF64") && container != chunkId ("BW64"))
        return false;

    // RF64 and BW64 keep their large sizes in a "ds64" chunk that must come first.
    const bool wide = container != chunkId ("RIFF");
    uint64 wideDataSize = 0;
    uint64 dataSize = 0;
    bool haveFormat = false, haveData = false;
    auto position = base + 12;

    for (int count = 0; count < kMaxChunks && position + 8 <= end; ++count)
    {
        unsigned char header[8];

        // Seeking afresh for every chunk lets the helpers read as little of a body as they need.
        if (! input->setPosition (position) || ! readExactly (*input, header, 8))
            return false;

        const auto id = le32 (header);
        const auto declared = le32 (header + 4);
        const auto body = position + 8;
        // Cannot wrap below zero, because the loop condition guarantees that the 8 header bytes
        // fit before the end.
        const auto available = static_cast<uint64> (end - body);
        uint64 size = declared;

        if (wide && count == 0)
        {
            unsigned char ds64[24];

            if (id != chunkId ("ds64") || size < 24 || size > available || ! readExactly (*input, ds64, 24))
                return false;

            // The first eight bytes are the container's size and the next eight the size of the
            // audio. Demanding this chunk first means the value is known before any data chunk
            // needs it.
            wideDataSize = le64 (ds64 + 8);
        }
        else if (id == chunkId ("fmt "))
        {
            // A second format chunk refuses the file, since it could contradict the frame size
            // already set.
            if (haveFormat || ! readFormat (static_cast<int64> (std::min (size, available))))
                return false;

            haveFormat = true;
        }
        else if (id == chunkId ("data") && ! haveData)
        {
            if (wide && declared == kSizeFromDs64)
                size = wideDataSize;

            // The limit keeps the later signed 64-bit position arithmetic far from overflow.
            if (size > kMaxDataBytes)
                return false;

            dataStart = body;
            // The declared size is kept even if the stream is shorter, so that a truncated file
            // shows up as a failed read and not as a shorter sample.
            dataSize = size;
            haveData = true;
        }
        else if (id == chunkId ("smpl"))
        {
            readSampler (static_cast<int64> (std::min (size, available)));
        }
        else if (id == chunkId ("inst"))
        {
            readInstrument (static_cast<int64> (std::min (size, available)));
        }

        // A chunk that runs past the end of the stream has nothing after it.
        if (size >= available)
            break;

        // Chunks are padded to an even length: after a body of 5 bytes the next header starts 6
        // bytes on. The check above leaves only sizes below the remaining length, so the sum
        // cannot overflow.
        position = body + static_cast<int64> (size + (size & 1));
    }

    if (! haveFormat || ! haveData || bytesPerFrame <= 0)
        return false;

    // Worked out after the walk because the data chunk may come before the format. A trailing
    // partial frame is dropped: 1003 bytes in 4-byte frames give 250 frames.
    lengthInSamples = static_cast<int64> (dataSize / static_cast<uint64> (bytesPerFrame));
    return true;
}

bool WaveFileReader::readFormat (int64 size)
{
    // Room for the extensible layout; a plain 16-byte format leaves the rest zero.
    unsigned char format[40] {};

    if (size < 16 || ! readExactly (*input, format, static_cast<int> (std::min<int64> (size, 40))))
        return false;

    auto tag = le16 (format);
    const auto channelCount = le16 (format + 2);
    const auto rate = le32 (format + 4);
    const auto bits = le16 (format + 14);

    if (tag == kFormatExtensible)
    {
        // The sub-type occupies bytes 24 to 39: a 32-bit field holding the real format tag, then
        // the 12 fixed bytes. A value that does not fit 16 bits is refused, as the cast below
        // would cut it down to a different tag.
        if (size < 40 || std::memcmp (format + 28, kSubFormatTail, sizeof (kSubFormatTail)) != 0
            || le32 (format + 24) > 0xffff)
            return false;

        tag = static_cast<uint16> (le32 (format + 24));
    }

    const bool isFloat = tag == kFormatFloat;

    if (channelCount == 0 || rate == 0 || bits == 0 || (tag != kFormatPcm && ! isFloat)
        || (isFloat && bits != 32 && bits != 64))
        return false;

    numChannels = channelCount;
    sampleRate = rate;
    bitsPerSample = bits;
    usesFloatingPointData = isFloat;
    // Rounded up to whole bytes, so 12 bits take 2 and 24 bits take 3; a stereo 24-bit frame is
    // then 6 bytes. Even the largest 16-bit channel count and depth keep the product within an
    // int.
    bytesPerSample = (bits + 7) / 8;
    bytesPerFrame = channelCount * bytesPerSample;
    decodable = isFloat || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return true;
}

void WaveFileReader::readSampler (int64 size)
{
    // Nine header words, then loops of six words each; only the first loop is of interest.
    constexpr int headerBytes = 36, loopBytes = 24;
    unsigned char sampler[headerBytes + loopBytes] {};

    // A sampler chunk that is too short is ignored rather than failing the file, because the audio
    // does not depend on it.
    if (size < headerBytes || ! readExactly (*input, sampler, static_cast<int> (std::min<int64> (size, headerBytes + loopBytes))))
        return;

    const auto loops = le32 (sampler + 28);
    metadataValues.set ("MidiUnityNote", juce::String (le32 (sampler + 12)));
    metadataValues.set ("NumSampleLoops", juce::String (loops));

    // The loop count is only a claim; the positions are stored only if the chunk is long enough to
    // hold a first loop.
    if (loops >= 1 && size >= headerBytes + loopBytes)
    {
        metadataValues.set ("Loop0Start", juce::String (le32 (sampler + headerBytes + 8)));
        metadataValues.set ("Loop0End", juce::String (le32 (sampler + headerBytes + 12)));
    }
}

// Writes the same key as the sampler chunk, so whichever of the two comes later in the file
// decides the root note.
void WaveFileReader::readInstrument (int64 size)
{
    unsigned char instrument[7];

    // The unshifted note is a signed byte, as JUCE reads it.
    if (size >= 7 && readExactly (*input, instrument, 7))
        metadataValues.set ("MidiUnityNote", juce::String (static_cast<signed char> (instrument[0])));
}

bool WaveFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  int64 startSampleInFile, int numSamples)
{
    if (! decodable)
        return false;

    // Silences what lies past the end and shortens numSamples to match: asking for 20 frames from
    // frame 90 of 100 leaves 10 to read and 10 silent.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    if (! input->setPosition (dataStart + startSampleInFile * bytesPerFrame))
        return false;

    // Whole frames only, so no sample straddles two reads: 6-byte frames give 10922 per block. A
    // frame larger than the block still gives one. The scratch size is the same on every call, so
    // it is allocated once.
    const int framesPerRead = std::max (1, kReadBlockBytes / bytesPerFrame);
    scratch.resize (static_cast<size_t> (framesPerRead) * static_cast<size_t> (bytesPerFrame));

    while (numSamples > 0)
    {
        const int frameCount = std::min (framesPerRead, numSamples);

        // A stream that ends inside the audio is a truncated file, not silence.
        if (! readExactly (*input, scratch.data(), frameCount * bytesPerFrame))
            return false;

        convert (scratch.data(), frameCount, destChannels, numDestChannels, startOffsetInDestBuffer);
        startOffsetInDestBuffer += frameCount;
        numSamples -= frameCount;
    }

    return true;
}

// Splits interleaved frames into one buffer per channel. Null destinations are skipped, and
// destinations beyond the file's channels are left untouched.
void WaveFileReader::convert (const char* source, int frameCount, int* const* destChannels, int numDestChannels,
                              int destOffset) const noexcept
{
    const int channelsToFill = std::min (numDestChannels, static_cast<int> (numChannels));

    for (int channel = 0; channel < channelsToFill; ++channel)
    {
        auto* dest = destChannels[channel];

        if (dest == nullptr)
            continue;

        dest += destOffset;
        // Starts at this channel's first sample and then steps by whole frames: in 16-bit stereo,
        // channel 1 begins at byte 2 and moves 4 bytes at a time.
        const auto* in = reinterpret_cast<const unsigned char*> (source) + channel * bytesPerSample;

        for (int frame = 0; frame < frameCount; ++frame, in += bytesPerFrame)
        {
            uint32 value = 0;

            if (usesFloatingPointData && bitsPerSample == 64)
            {
                const auto bitsOfDouble = le64 (in);
                double wide = 0.0;
                std::memcpy (&wide, &bitsOfDouble, sizeof (wide));
                // Keep huge finite values huge but finite, so the level check names them.
                const auto narrow = static_cast<float> (std::isfinite (wide) ? std::clamp (wide, -1.0e30, 1.0e30) : wide);
                std::memcpy (&value, &narrow, sizeof (value));
            }
            else
            {
                // Each depth is shifted to the top of the word, which puts its sign bit in place:
                // 16-bit 0xffff becomes 0xffff0000, or -65536. Eight-bit WAV is unsigned with
                // silence at 0x80, so flipping the top bit centres it on zero. The default case
                // passes both 32-bit integers and 32-bit floats through unchanged.
                switch (bitsPerSample)
                {
                    case 8:  value = static_cast<uint32> (in[0] ^ 0x80) << 24; break;
                    case 16: value = static_cast<uint32> (le16 (in)) << 16; break;
                    case 24: value = (static_cast<uint32> (in[0]) | static_cast<uint32> (in[1]) << 8
                                      | static_cast<uint32> (in[2]) << 16) << 8; break;
                    default: value = le32 (in); break;
                }
            }

            std::memcpy (dest + frame, &value, sizeof (value));
        }
    }
}
} // namespace tesk
