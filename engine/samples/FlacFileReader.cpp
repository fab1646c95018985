/*
 * Decodes FLAC audio from a JUCE input stream through libFLAC's callback interface and serves it
 * as left-aligned 32-bit integers. Opening reads the stream info first, and if that gives no
 * length, decodes the whole stream once to count it. After that, a read is answered from one
 * cached decoded frame; when the wanted position lies outside it, the next frame is decoded or the
 * decoder seeks. libFLAC pulls bytes and delivers frames through static callbacks, which get back
 * to the reader through the client pointer and leave their results in its fields.
 */
#include "engine/samples/FlacFileReader.h"

#include <algorithm>
#include <cstring>

#include <FLAC/stream_decoder.h>

namespace tesk
{
// Owns the libFLAC handle for as long as the reader lives. The handle is null if libFLAC could not
// allocate it, which open() turns into a failure. Copying is deleted because two owners would free
// the same handle.
struct FlacFileReader::Decoder
{
    Decoder() : handle (FLAC__stream_decoder_new()) {}
    ~Decoder()
    {
        if (handle != nullptr)
            FLAC__stream_decoder_delete (handle);
    }

    Decoder (const Decoder&) = delete;
    Decoder& operator= (const Decoder&) = delete;

    FLAC__StreamDecoder* const handle;
};

struct FlacFileReader::Callbacks
{
    static FlacFileReader& reader (void* client) { return *static_cast<FlacFileReader*> (client); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        // The request is capped at 1 << 20 (1048576) bytes so that it fits the int taken by the
        // stream. A shorter read is fine, as libFLAC asks again for the rest.
        const auto wanted = static_cast<int> (std::min<size_t> (*bytes, 1 << 20));
        const auto got = reader (client).input->read (buffer, wanted);
        *bytes = static_cast<size_t> (std::max (got, 0));
        // Both zero and a negative result end the stream, with the byte count set to 0.
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        return reader (client).input->setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                        : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = static_cast<FLAC__uint64> (reader (client).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    // A negative total, JUCE's sign for an unknown length, becomes 0 rather than wrapping to a
    // huge unsigned value.
    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* total, void* client)
    {
        *total = static_cast<FLAC__uint64> (std::max<juce::int64> (reader (client).input->getTotalLength(), 0));
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        return reader (client).input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* decoded,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& self = reader (client);
        const auto length = static_cast<int> (decoded->header.blocksize);

        // The counting pass needs block sizes alone, so it returns before any samples are copied
        // and leaves the cached frame as it was.
        if (self.countingFrames)
        {
            self.countedFrames += length;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        const auto bits = static_cast<int> (decoded->header.bits_per_sample);

        // The channel count must match the stream info because `frame` was sized from it, and the
        // bit range keeps the shift below between 0 and 28.
        if (decoded->header.channels != self.numChannels || bits < 4 || bits > 32)
        {
            self.damaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Moves each sample's top bit to bit 31: at 16 bits the shift is 16, so 1 becomes 65536.
        // Shifting as unsigned keeps negative samples well defined.
        const auto shift = static_cast<unsigned> (32 - bits);

        for (unsigned channel = 0; channel < self.numChannels; ++channel)
        {
            auto& out = self.frame[channel];
            out.resize (static_cast<size_t> (length));

            for (int i = 0; i < length; ++i)
                out[static_cast<size_t> (i)] = static_cast<int> (static_cast<juce::uint32> (buffer[channel][i]) << shift);
        }

        self.frameStart = static_cast<juce::int64> (decoded->header.number.sample_number);
        self.frameLength = length;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& self = reader (client);
        const auto& info = block->data.stream_info;
        // Runs again when open() rewinds, so the length is overwritten each time, with 0 if the
        // stream doesn't state it.
        self.sampleRate = info.sample_rate;
        self.numChannels = info.channels;
        self.bitsPerSample = info.bits_per_sample;
        self.lengthInSamples = static_cast<juce::int64> (info.total_samples);
        self.frame.assign (info.channels, {});
        self.haveStreamInfo = true;
    }

    // Lost sync, a bad header or a checksum mismatch: libFLAC carries on with silence in place of
    // the frame, which must not pass for the file's audio.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // Nothing here clears the flag, so once set it makes each later decodeFrameAt() fail.
        reader (client).damaged = true;
    }
};

std::unique_ptr<juce::AudioFormatReader> FlacFileReader::create (juce::InputStream* stream)
{
    if (stream == nullptr)
        return nullptr;

    // The base class owns the stream from here on, so a failed open() deletes it along with the
    // reader.
    std::unique_ptr<FlacFileReader> reader (new FlacFileReader (stream));

    if (! reader->open())
        return nullptr;

    return reader;
}

FlacFileReader::FlacFileReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "FLAC file") {}

// Defaulted here, where Decoder is complete. The decoder goes before the base class deletes the
// stream it reads from.
FlacFileReader::~FlacFileReader() = default;

bool FlacFileReader::open()
{
    decoder = std::make_unique<Decoder>();
    auto* handle = decoder->handle;

    if (handle == nullptr
        || FLAC__stream_decoder_init_stream (handle, Callbacks::read, Callbacks::seek, Callbacks::tell,
                                             Callbacks::length, Callbacks::eof, Callbacks::write,
                                             Callbacks::metadata, Callbacks::error, this)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    if (! FLAC__stream_decoder_process_until_end_of_metadata (handle) || ! haveStreamInfo || sampleRate <= 0.0
        || numChannels == 0)
        return false;

    // A stream written without its length is counted once, as JUCE's reader does.
    if (lengthInSamples == 0)
    {
        countingFrames = true;
        FLAC__stream_decoder_process_until_end_of_stream (handle);
        countingFrames = false;

        // Rewinding reads the stream header again, and with it the missing length.
        if (! FLAC__stream_decoder_reset (handle) || ! FLAC__stream_decoder_process_until_end_of_metadata (handle))
            return false;

        // Must follow the rewind, whose metadata callback has just set the length back to 0.
        lengthInSamples = countedFrames;
    }

    return true;
}

// Makes the cached frame cover `position`, or returns false. A position right after the cached
// frame takes the next one in order, which spares a seek.
bool FlacFileReader::decodeFrameAt (juce::int64 position)
{
    const bool next = position == frameStart + frameLength;
    // Emptied first, so that a decode delivering no frame can't pass off the old one as a hit.
    frameLength = 0;

    const bool ok = next ? FLAC__stream_decoder_process_single (decoder->handle) != 0
                         : FLAC__stream_decoder_seek_absolute (decoder->handle, static_cast<FLAC__uint64> (position)) != 0;

    return ok && ! damaged && frameLength > 0 && position >= frameStart && position < frameStart + frameLength;
}

bool FlacFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part past the end and shortens numSamples to match: with 1000 samples, 256 asked
    // for at 900 leaves 100. A start beyond the end leaves nothing for the loop, and the read
    // succeeds with silence.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    const auto channels = std::min (numDestChannels, static_cast<int> (numChannels));

    while (numSamples > 0)
    {
        if (startSampleInFile < frameStart || startSampleInFile >= frameStart + frameLength)
            if (! decodeFrameAt (startSampleInFile))
                return false;

        const auto from = static_cast<int> (startSampleInFile - frameStart);
        // With a frame of 4096 samples starting at 4096, a read of 500 at 8000 has `from` 3904 and
        // copies 192. The remaining 308 start at 8192, which decodeFrameAt() takes as the next
        // frame.
        const auto count = std::min (numSamples, frameLength - from);

        // A null destination channel is skipped.
        for (int channel = 0; channel < channels; ++channel)
            if (auto* dest = destChannels[channel])
                std::memcpy (dest + startOffsetInDestBuffer, frame[static_cast<size_t> (channel)].data() + from,
                             static_cast<size_t> (count) * sizeof (int));

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    return true;
}
} // namespace tesk
