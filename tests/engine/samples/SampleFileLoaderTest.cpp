/*
 * Builds audio files in memory and checks that the sample loader returns either decoded audio or
 * one exact sentence. Helpers encode known float channels, then cut or patch the bytes; most tests
 * hand the result to the fixture's put(), which writes it to a scratch folder, and load it by
 * path. Others feed a stream or a memory block straight to the decoder, the embedded loader or the
 * two readers, or test metadata parsing by itself. Tests with many inputs keep them in a table of
 * cases and run one loop over it, with the case name attached to each failure. Boundaries are
 * mostly pinned from both sides, often with the accepted value in one test and the refused one in
 * another, so a changed limit usually needs edits in both.
 */
#include <gtest/gtest.h>

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/samples/FlacFileReader.h"
#include "engine/samples/SampleFileLoader.h"
#include "tests/support/ScratchFolder.h"
#include "engine/samples/WaveFileReader.h"
#include "tests/engine/samples/SampleFiles.h"

using tesk::testing::Audio;
using tesk::testing::WavLayout;
using tesk::testing::channelsOf;
using tesk::testing::chunk;
using tesk::testing::samplerChunk;
using tesk::testing::sine;
using tesk::testing::wavBytes;
using tesk::testing::writtenBy;

namespace
{
// Long enough to load without a length complaint and short enough to load whole. floatAudioWith()
// writes to frame 1234, so the count must stay above that.
constexpr int kFrames = 4000;

// libFLAC directly, for depths that JUCE's writer does not offer.
juce::MemoryBlock flacBytes (const Audio& audio, unsigned rate, unsigned bits, bool withLength = true)
{
    juce::MemoryBlock out;
    auto* encoder = FLAC__stream_encoder_new();
    const auto channels = static_cast<unsigned> (audio.size());
    const auto frames = audio[0].size();
    FLAC__stream_encoder_set_channels (encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, bits);
    FLAC__stream_encoder_set_sample_rate (encoder, rate);
    // The estimate goes into the stream header before any audio. There is no seek callback, so the
    // encoder cannot return at the end to fill in the real count; leaving the estimate out
    // therefore leaves the length unknown in the finished file.
    if (withLength)
        FLAC__stream_encoder_set_total_samples_estimate (encoder, frames);

    // Blocks arrive in file order, so appending is enough. The lambda captures nothing because
    // libFLAC takes a plain function pointer; the target block travels through the client pointer
    // instead.
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t,
                           void* client) {
        static_cast<juce::MemoryBlock*> (client)->append (buffer, bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    FLAC__stream_encoder_init_stream (encoder, write, nullptr, nullptr, nullptr, &out);

    // Full scale maps to the largest positive integer of the depth: 12 bits give 2^11 - 1 = 2047,
    // 16 bits give 32767. Scaling by 2^11 itself would push a sample of 1.0 out of range.
    const auto scale = std::ldexp (1.0, static_cast<int> (bits) - 1) - 1.0;
    std::vector<FLAC__int32> interleaved;
    for (size_t i = 0; i < frames; ++i)
        for (const auto& channel : audio)
            interleaved.push_back (static_cast<FLAC__int32> (std::lround (channel[i] * scale)));

    // The count is in frames, not in single values: 4000 stereo frames are passed as 4000 although
    // the vector holds 8000 integers.
    FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), static_cast<unsigned> (frames));
    // Finishing flushes the last, partly filled block through the write callback, so it has to
    // happen before the encoder is deleted and before out is returned.
    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);
    return out;
}

// Takes its own copy, so the caller's bytes stay whole for other cases. The cut must not exceed
// the size, or the unsigned subtraction wraps. Passing getSize() - n as the cut keeps the first n
// bytes.
juce::MemoryBlock withoutTail (juce::MemoryBlock bytes, size_t cut)
{
    bytes.setSize (bytes.getSize() - cut);
    return bytes;
}

juce::MemoryBlock text (const char* content)
{
    return juce::MemoryBlock (content, std::strlen (content));
}

// Offset of a four-character id in a file, for patching headers.
size_t find (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    // Adding to i rather than subtracting from the size keeps the bound right for blocks shorter
    // than four bytes, where getSize() - 4 would wrap.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, id, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << id << " chunk";
    return 0;
}

// Overwrites bytes in a copy and leaves the length as it is. The offset is not checked, so the
// replacement has to fit inside the block.
juce::MemoryBlock patched (juce::MemoryBlock bytes, size_t offset, std::initializer_list<unsigned char> replacement)
{
    for (auto b : replacement)
        static_cast<unsigned char*> (bytes.getData())[offset++] = b;
    return bytes;
}

Audio constant (int channels, int frames, float value)
{
    return Audio (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames), value));
}

// Ordinary mono audio with one odd sample well inside it, so a check that looks only at the start
// or the end would miss it.
Audio floatAudioWith (float special)
{
    auto audio = channelsOf (1, kFrames, 48000.0);
    audio[0][1234] = special;
    return audio;
}

// Walks the channels and frames that were decoded, not those expected. The expected audio may
// therefore hold more, as when three channels are cut to two, but not less; tests check the counts
// separately.
float worstDifference (const tesk::SampleData& data, const Audio& expected)
{
    float worst = 0.0f;
    for (int c = 0; c < data.channels(); ++c)
        for (int i = 0; i < data.frames(); ++i)
            worst = std::max (worst, std::abs (data.audio.getSample (c, i) - expected[static_cast<size_t> (c)][static_cast<size_t> (i)]));
    return worst;
}

// Gives each test an empty folder of its own and one instance of each JUCE format, which
// writtenBy() uses to encode.
class SampleFileLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = tesk::test::makeScratchFolder ("tesk-samples");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The names end in ".dat": the loader knows formats by their bytes, never by extension.
    juce::String put (const juce::MemoryBlock& bytes)
    {
        // Picks a name that is not taken yet, so one test can put many files without overwriting
        // earlier ones.
        const auto file = folder.getNonexistentChildFile ("sample", ".dat", false);
        EXPECT_TRUE (file.create());
        // JUCE's replaceWithData() deletes the file when it is given zero bytes. Without this
        // guard the empty-file case would test a missing file instead.
        if (bytes.getSize() > 0)
        {
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }
        return file.getFullPathName();
    }

    // A file of exactly size bytes that starts as a 16-bit mono WAV whose audio fills the rest.
    juce::String sparseWav (juce::int64 size)
    {
        auto header = wavBytes (constant (1, 16, 0.0f));
        // Keeps the RIFF header (12 bytes), the fmt chunk (24) and the id and size of the data
        // chunk (8), and drops the 16 samples. This relies on wavBytes() putting no other chunk
        // before the data.
        header.setSize (44);
        const auto dataBytes = static_cast<juce::uint32> (size - 44);
        // Bytes 40 to 43 are the data chunk's size field, so the header claims exactly what the
        // file will hold after it is extended.
        std::memcpy (static_cast<char*> (header.getData()) + 40, &dataBytes, 4);
        const auto path = put (header);
        // Extending with truncate() makes the new part read as zeros, normally without taking disk
        // space for it, so a file of 512 MB costs little time. A chunk size that did not match
        // would turn this into a damaged file.
        EXPECT_EQ (::truncate (path.toRawUTF8(), size), 0);
        return path;
    }

    juce::File folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
};

TEST_F (SampleFileLoaderTest, EveryFormatLoadsItsSamplesRateAndChannels)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        // Receives the same audio that the loop later compares against, so a case cannot encode
        // one signal and expect another.
        std::function<juce::MemoryBlock (const Audio&)> make;
        float tolerance;
    };

    // Tag 1 is integer PCM and tag 3 is IEEE float, as in the WAV format.
    const auto layout = [] (int bits, juce::uint32 rate, int tag = 1, const char* container = "RIFF", bool extensible = false) {
        WavLayout l;
        l.bits = bits;
        l.sampleRate = rate;
        l.formatTag = tag;
        l.container = container;
        l.extensible = extensible;
        return l;
    };

    // The tolerances follow the size of one step: 1/128 is about 0.008 at 8 bits, 1/2048 about
    // 0.0005 at 12 bits and 1/32768 about 0.00003 at 16 bits. Float files must come back exactly,
    // and a 64-bit file also does because each float survives the trip through double unchanged.
    const std::vector<Case> cases {
        { "WAV 8-bit", 1, 22050, [&] (const Audio& a) { return wavBytes (a, layout (8, 22050)); }, 0.01f },
        { "WAV 16-bit, JUCE's writer", 2, 44100, [&] (const Audio& a) { return writtenBy (wav, a, 44100, 16); }, 1e-4f },
        { "WAV 24-bit", 2, 48000, [&] (const Audio& a) { return wavBytes (a, layout (24, 48000)); }, 1e-6f },
        { "WAV 24-bit extensible", 2, 48000, [&] (const Audio& a) { return wavBytes (a, layout (24, 48000, 1, "RIFF", true)); }, 1e-6f },
        { "WAV 32-bit integer", 2, 48000, [&] (const Audio& a) { return wavBytes (a, layout (32, 48000)); }, 1e-6f },
        { "WAV 32-bit float, JUCE's writer", 2, 96000, [&] (const Audio& a) { return writtenBy (wav, a, 96000, 32); }, 0.0f },
        { "WAV 64-bit float", 2, 48000, [&] (const Audio& a) { return wavBytes (a, layout (64, 48000, 3)); }, 0.0f },
        { "RF64 16-bit", 2, 44100, [&] (const Audio& a) { return wavBytes (a, layout (16, 44100, 1, "RF64")); }, 1e-4f },
        { "BW64 64-bit float", 1, 48000, [&] (const Audio& a) { return wavBytes (a, layout (64, 48000, 3, "BW64")); }, 0.0f },
        { "BW64 24-bit extensible", 2, 192000, [&] (const Audio& a) { return wavBytes (a, layout (24, 192000, 1, "BW64", true)); }, 1e-6f },
        { "AIFF 8-bit", 1, 32000, [&] (const Audio& a) { return writtenBy (aiff, a, 32000, 8); }, 0.01f },
        { "AIFF 16-bit", 2, 44100, [&] (const Audio& a) { return writtenBy (aiff, a, 44100, 16); }, 1e-4f },
        { "AIFF 24-bit", 1, 96000, [&] (const Audio& a) { return writtenBy (aiff, a, 96000, 24); }, 1e-6f },
        { "FLAC 16-bit", 2, 44100, [&] (const Audio& a) { return writtenBy (flac, a, 44100, 16); }, 1e-4f },
        { "FLAC 24-bit", 1, 96000, [&] (const Audio& a) { return writtenBy (flac, a, 96000, 24); }, 1e-6f },
        { "FLAC 12-bit", 2, 48000, [] (const Audio& a) { return flacBytes (a, 48000, 12); }, 1e-3f },
        { "FLAC 32-bit", 2, 48000, [] (const Audio& a) { return flacBytes (a, 48000, 32); }, 1e-6f },
        { "FLAC without its length", 1, 44100, [] (const Audio& a) { return flacBytes (a, 44100, 16, false); }, 1e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = channelsOf (c.channels, kFrames, c.rate);
        const auto result = tesk::loadSampleFile (put (c.make (audio)));

        // Ends the whole test on failure, since the lines below read through the pointer. Cases
        // after the failing one are then not run.
        ASSERT_NE (result.data, nullptr) << result.error;
        EXPECT_TRUE (result.error.isEmpty());
        EXPECT_TRUE (result.note.isEmpty());
        EXPECT_EQ (result.data->channels(), c.channels);
        EXPECT_EQ (result.data->frames(), kFrames);
        EXPECT_EQ (result.data->sampleRate, c.rate);
        EXPECT_LE (worstDifference (*result.data, audio), c.tolerance);
        // Two zeros stand for no loop; none of these files carries loop points.
        EXPECT_EQ (result.data->loopStart, 0);
        EXPECT_EQ (result.data->loopEnd, 0);
    }
}

TEST_F (SampleFileLoaderTest, EachRefusalGivesItsSentence)
{
    const auto goodWav = wavBytes (channelsOf (2, kFrames, 48000.0));
    const auto goodAiff = writtenBy (aiff, channelsOf (2, kFrames, 48000.0), 48000, 16);
    const auto goodFlac = writtenBy (flac, channelsOf (2, kFrames, 48000.0), 48000, 16);
    auto damagedFlac = goodFlac;
    // Damages eight bytes in the middle, far behind the stream header, so the file opens normally
    // and fails only while its frames are decoded. An XOR with a non-zero value changes each byte
    // whatever it held.
    for (auto i = damagedFlac.getSize() / 2; i < damagedFlac.getSize() / 2 + 8; ++i)
        damagedFlac[i] = static_cast<char> (damagedFlac[i] ^ 0x5a);
    const auto layout = [] (int bits, int tag = 1, juce::uint32 rate = 48000, int validBits = 0) {
        WavLayout l;
        l.bits = bits;
        l.formatTag = tag;
        l.sampleRate = rate;
        l.validBits = validBits;
        return l;
    };
    const auto rf64 = [&] {
        WavLayout l;
        l.container = "RF64";
        return wavBytes (channelsOf (1, kFrames, 48000.0), l);
    }();
    const auto comm = find (goodAiff, "COMM");
    // The metadata makes JUCE's writer add an INST chunk, which find() below needs in order to
    // patch its size.
    const auto withInstrument = writtenBy (aiff, channelsOf (1, kFrames, 48000.0), 48000, 16, [] {
        juce::StringPairArray metadata;
        metadata.set ("MidiUnityNote", "60");
        return metadata;
    }());
    const auto inst = find (withInstrument, "INST");
    const auto fmt = find (goodWav, "fmt ");
    const auto data = find (goodWav, "data");

    struct Case
    {
        const char* name;
        // Run inside the loop, so each file is created only when its turn comes, and a failure in
        // making it is reported under the case name.
        std::function<juce::String()> path;
        const char* sentence;
    };

    // Patches follow each format's byte order. WAV sizes are little-endian, so f0 ff ff ff claims
    // 4294967280 bytes; AIFF is big-endian, so 0 0 4 0 claims 1024. The size of a chunk sits 4
    // bytes after its id, and the AIFF bit depth 14 bytes after "COMM". In the RF64 file, byte 28
    // starts the 64-bit data size inside ds64, where a last byte of 0x10 gives 2^60. Each patch
    // changes one field of a file that is otherwise valid.
    const std::vector<Case> cases {
        { "missing file", [&] { return folder.getChildFile ("absent.wav").getFullPathName(); }, "The file was not found." },
        { "empty path", [] { return juce::String(); }, "The file was not found." },
        { "Windows path", [] { return juce::String ("\\Users\\me\\kick.wav"); }, "The file was not found." },
        { "relative path", [] { return juce::String ("samples/kick.wav"); }, "The file was not found." },
        { "folder", [&] { return folder.getFullPathName(); }, "That is not a regular audio file." },
        { "FIFO", [&] {
              // Opening a FIFO for reading normally blocks until a writer appears, so a loader
              // that opened the path before checking its type would hang here rather than fail.
              const auto path = folder.getChildFile ("pipe").getFullPathName();
              EXPECT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
              return path; }, "That is not a regular audio file." },
        { "device", [] { return juce::String ("/dev/null"); }, "That is not a regular audio file." },
        { "one byte over 512 MB", [&] { return sparseWav (tesk::kMaxSampleFileBytes + 1); }, "The file is larger than 512 MB." },
        { "empty file", [&] { return put ({}); }, "Use a WAV, AIFF or FLAC file." },
        { "garbled text", [&] { return put (text ("This is a shopping list, not audio.")); }, "Use a WAV, AIFF or FLAC file." },
        { "RIFF that is not WAVE", [&] { return put (patched (goodWav, 8, { 'A', 'V', 'I', ' ' })); }, "Use a WAV, AIFF or FLAC file." },
        { "FLAC signature over garbage", [&] { return put (text ("fLaC and then nothing a decoder could use at all")); }, "The audio file could not be read." },
        { "WAV cut inside its header", [&] { return put (withoutTail (goodWav, goodWav.getSize() - 30)); }, "The audio file could not be read." },
        { "WAV without audio", [&] { return put (withoutTail (goodWav, goodWav.getSize() - data)); }, "The audio file could not be read." },
        { "format chunk claiming 4 GB", [&] { return put (patched (goodWav, fmt + 4, { 0xf0, 0xff, 0xff, 0xff })); }, "The audio file could not be read." },
        { "RF64 without ds64", [&] { return put (patched (goodWav, 0, { 'R', 'F', '6', '4' })); }, "The audio file could not be read." },
        { "ds64 claiming 2^60 bytes", [&] { return put (patched (rf64, 28, { 0, 0, 0, 0, 0, 0, 0, 0x10 })); }, "The audio file could not be read." },
        { "unknown codec", [&] { return put (wavBytes (channelsOf (1, kFrames, 48000.0), layout (16, 2))); }, "The audio file could not be read." },
        { "WAV cut inside its audio", [&] { return put (withoutTail (goodWav, 100)); }, "The audio file could not be read completely." },
        { "data chunk claiming 4 GB", [&] { return put (patched (goodWav, data + 4, { 0xf0, 0xff, 0xff, 0xff })); }, "The audio file could not be read completely." },
        { "AIFF cut inside its audio", [&] { return put (withoutTail (goodAiff, 100)); }, "The audio file could not be read completely." },
        { "FLAC cut inside its audio", [&] { return put (withoutTail (goodFlac, 100)); }, "The audio file could not be read completely." },
        { "FLAC with a damaged frame", [&] { return put (damagedFlac); }, "The audio file could not be read completely." },
        { "9 channels", [&] { return put (wavBytes (channelsOf (9, kFrames, 48000.0))); }, "Use audio with 1 to 8 channels." },
        { "4 kHz", [&] { return put (wavBytes (channelsOf (1, kFrames, 4000.0), layout (16, 1, 4000))); }, "Use audio at 8 kHz to 384 kHz." },
        { "400 kHz", [&] { return put (wavBytes (channelsOf (1, kFrames, 400000.0), layout (16, 1, 400000))); }, "Use audio at 8 kHz to 384 kHz." },
        { "15 frames", [&] { return put (wavBytes (channelsOf (1, 15, 48000.0))); }, "The audio file is empty or too short." },
        { "64-bit integer WAV", [&] { return put (wavBytes (channelsOf (1, kFrames, 48000.0), layout (64))); }, "Use 8, 16, 24 or 32-bit audio." },
        { "12-bit WAV", [&] { return put (wavBytes (channelsOf (1, kFrames, 48000.0), layout (16, 1, 48000, 12))); }, "Use 8, 16, 24 or 32-bit audio." },
        { "AIFF instrument chunk claiming 4 GB", [&] { return put (patched (withInstrument, inst + 4, { 0xff, 0xff, 0xff, 0x00 })); }, "The audio file could not be read." },
        { "AIFF instrument chunk of 1 KB", [&] { return put (patched (withInstrument, inst + 4, { 0, 0, 4, 0 })); }, "The audio file could not be read." },
        { "64-bit AIFF", [&] { return put (patched (goodAiff, comm + 14, { 0, 64 })); }, "Use 8, 16, 24 or 32-bit audio." },
        { "a NaN", [&] { return put (wavBytes (floatAudioWith (std::numeric_limits<float>::quiet_NaN()), layout (32, 3))); }, "The audio contains non-finite samples." },
        { "an infinity", [&] { return put (wavBytes (floatAudioWith (-std::numeric_limits<float>::infinity()), layout (64, 3))); }, "The audio contains non-finite samples." },
        { "a peak of 65", [&] { return put (wavBytes (floatAudioWith (65.0f), layout (32, 3))); }, "The audio level is out of range." },
        { "a double beyond float", [&] {
              auto bytes = wavBytes (floatAudioWith (0.0f), layout (64, 3));
              const double huge = 1.0e300;
              // The file is mono with 64-bit samples and ends with its audio, so the last 8 bytes
              // are the last sample. 1e300 is finite as a double but becomes infinite as a float;
              // the expected sentence is about level, so the check has to tell this apart from a
              // real infinity.
              std::memcpy (static_cast<char*> (bytes.getData()) + bytes.getSize() - 8, &huge, 8);
              return put (bytes); }, "The audio level is out of range." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = tesk::loadSampleFile (c.path());
        EXPECT_EQ (result.data, nullptr);
        EXPECT_EQ (result.error, c.sentence);
    }
}

TEST_F (SampleFileLoaderTest, AFileThatCannotBeOpenedIsRefused)
{
    // Comes before the root check because a null stream does not depend on file permissions, so
    // this part runs for each user.
    EXPECT_EQ (tesk::decodeSampleFile (nullptr, true).error, "The file could not be opened.");

    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any file";

    const auto path = put (wavBytes (channelsOf (1, kFrames, 48000.0)));
    // Removes the permissions from the file only. TearDown() can still delete it, because deletion
    // depends on the folder's permissions.
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);
    EXPECT_EQ (tesk::loadSampleFile (path).error, "The file could not be opened.");
}

TEST_F (SampleFileLoaderTest, LimitsAreInclusive)
{
    WavLayout floats;
    floats.formatTag = 3;
    floats.bits = 32;

    // The accepted side of the limit that the 15-frame case in the refusal test sits just below.
    const auto sixteen = tesk::loadSampleFile (put (wavBytes (channelsOf (1, 16, 48000.0))));
    ASSERT_NE (sixteen.data, nullptr) << sixteen.error;
    EXPECT_EQ (sixteen.data->frames(), 16);

    // A peak of exactly 64 passes, while 65 is refused. The negative sign shows that the magnitude
    // counts.
    const auto peak = tesk::loadSampleFile (put (wavBytes (constant (1, 100, -64.0f), floats)));
    EXPECT_NE (peak.data, nullptr) << peak.error;

    const auto edgeRates = { 8000u, 384000u };
    for (auto rate : edgeRates)
    {
        WavLayout l;
        l.sampleRate = rate;
        EXPECT_NE (tesk::loadSampleFile (put (wavBytes (channelsOf (1, 100, rate), l))).data, nullptr) << rate;
    }

    // Exactly at the size limit, one byte below the refused case. The file holds far more mono
    // frames than the loader keeps, so the result has the maximum frame count and not the file's
    // own.
    const auto largest = tesk::loadSampleFile (sparseWav (tesk::kMaxSampleFileBytes));
    ASSERT_NE (largest.data, nullptr) << largest.error;
    EXPECT_EQ (largest.data->frames(), tesk::kMaxSampleFrames);
}

TEST_F (SampleFileLoaderTest, LongFilesAndExtraChannelsAreCutWithANote)
{
    // 2880000 frames, more than the 2097152 that are kept. At 48 kHz the kept part lasts 2097152 /
    // 48000 = 43.69 s, which the note rounds to 43.7.
    const int minute = 60 * 48000;
    WavLayout eightBit;
    eightBit.bits = 8;

    const auto longMono = tesk::loadSampleFile (put (wavBytes (channelsOf (1, minute, 48000.0))));
    ASSERT_NE (longMono.data, nullptr) << longMono.error;
    EXPECT_EQ (longMono.data->frames(), 2097152);
    EXPECT_EQ (longMono.note, "Loaded the first 43.7 s");

    // Eight bits keep five channels of a minute at about 14 MB. Both cuts apply here, so this also
    // fixes the order of the two notes and the separator between them.
    const auto longFive = tesk::loadSampleFile (put (wavBytes (channelsOf (5, minute, 48000.0), eightBit)));
    ASSERT_NE (longFive.data, nullptr) << longFive.error;
    EXPECT_EQ (longFive.data->channels(), 2);
    EXPECT_EQ (longFive.note, "Loaded the first 43.7 s / used channels 1-2 of 5");

    const auto three = channelsOf (3, kFrames, 48000.0);
    const auto shortThree = tesk::loadSampleFile (put (wavBytes (three)));
    ASSERT_NE (shortThree.data, nullptr) << shortThree.error;
    EXPECT_EQ (shortThree.note, "used channels 1-2 of 3");
    EXPECT_EQ (shortThree.data->channels(), 2);
    // Shows that the first two channels are the ones kept, in order, and are not mixed with the
    // third.
    EXPECT_LE (worstDifference (*shortThree.data, three), 1e-4f);
}

TEST_F (SampleFileLoaderTest, RootNoteComesFromTheFileElseFromThePitch)
{
    // Puts the chunks behind the audio, so they are found only if the loader reads on past the
    // data. The loop test puts its sampler chunk in front instead.
    const auto withChunks = [] (const Audio& audio, std::vector<juce::MemoryBlock> chunks) {
        WavLayout l;
        l.chunksAfterData = std::move (chunks);
        return wavBytes (audio, l);
    };
    const auto unity = [] (int note) {
        juce::StringPairArray metadata;
        metadata.set ("MidiUnityNote", juce::String (note));
        return metadata;
    };
    // A quarter of a second of A, which is note 69 by pitch. The valid notes stored in the cases
    // are all different from 69, so a result of 69 proves that the pitch was used and the stored
    // note was not.
    const Audio a440 { sine (kFrames * 3, 440.0, 48000.0) };
    WavLayout at44k;
    at44k.sampleRate = 44100;
    // The first byte of an inst chunk is the note, here -5, which is outside the MIDI range.
    const char instrumentBelowZero[7] { -5, 0, 0, 0, 127, 1, 127 };
    // A fixed seed gives the same noise on each run, so the pitch result cannot vary between runs.
    juce::Random random (1);
    Audio noise { std::vector<float> (12000) };
    for (auto& s : noise[0])
        s = random.nextFloat() - 0.5f;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int root;
    };

    // Notes follow 69 + 12 * log2(f / 440): 110 Hz is two octaves down, so 69 - 24 = 45, and 880
    // Hz is one octave up, so 81. Stored notes above 127 or below 0 count as absent, and the pitch
    // decides. Where no pitch is taken, the root is 60; the 500-frame case is a clean 440 Hz tone,
    // so only its length keeps it from giving 69.
    const std::vector<Case> cases {
        { "sampler chunk", withChunks (a440, { samplerChunk (72) }), 72 },
        { "sampler chunk from JUCE's writer", writtenBy (wav, a440, 48000, 24, unity (48)), 48 },
        { "AIFF instrument chunk", writtenBy (aiff, a440, 48000, 16, unity (50)), 50 },
        { "unity note 128 is absent", withChunks (a440, { samplerChunk (128) }), 69 },
        { "ten-digit unity note is absent", withChunks (a440, { samplerChunk (4294967295u) }), 69 },
        { "negative instrument note is absent", withChunks (a440, { chunk ("inst", juce::MemoryBlock (instrumentBelowZero, 7)) }), 69 },
        { "440 Hz at 48 kHz", wavBytes (a440), 69 },
        { "110 Hz at 44.1 kHz", wavBytes ({ sine (kFrames * 3, 110.0, 44100.0) }, at44k), 45 },
        { "D above middle C", wavBytes ({ sine (kFrames * 3, 293.66, 48000.0) }), 62 },
        { "880 Hz FLAC at 96 kHz", writtenBy (flac, { sine (kFrames * 6, 880.0, 96000.0) }, 96000, 24), 81 },
        { "under 512 frames", wavBytes ({ sine (500, 440.0, 48000.0) }), 60 },
        { "silence", wavBytes (constant (1, kFrames, 0.0f)), 60 },
        { "white noise", wavBytes (noise), 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = tesk::loadSampleFile (put (c.bytes));
        ASSERT_NE (result.data, nullptr) << result.error;
        EXPECT_EQ (result.data->rootNote, c.root);
        // The frequency is that of the whole note and not the measured pitch. For the 293.66 Hz
        // tone it is the exact value of note 62, about 293.665.
        EXPECT_DOUBLE_EQ (result.data->rootFrequency, 440.0 * std::pow (2.0, (c.root - 69) / 12.0));
    }
}

TEST_F (SampleFileLoaderTest, LoopPointsComeFromTheSamplerChunk)
{
    // start and end are the numbers as stored in the file, where the end is the last frame played.
    const auto withLoop = [] (int frames, juce::uint32 start, juce::uint32 end) {
        WavLayout l;
        l.chunksBeforeData = { samplerChunk (60, 1, start, end) };
        return wavBytes (channelsOf (1, frames, 48000.0), l);
    };
    juce::StringPairArray juceLoop;
    juceLoop.set ("MidiUnityNote", "60");
    juceLoop.set ("NumSampleLoops", "1");
    juceLoop.set ("Loop0Start", "200");
    juceLoop.set ("Loop0End", "1500");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int start, end;
    };

    // The loader's end is one past the last frame, so a stored 117 becomes 118. A stored end 16
    // frames after the start gives no loop and 17 gives one. With 2000 frames the last is 1999,
    // and an end of 1996 is accepted while 1997 is not. A loop that breaks a rule is dropped as 0,
    // 0, and the audio still loads without an error.
    const std::vector<Case> cases {
        { "loop from frame 0", withLoop (2000, 0, 1000), 0, 0 },
        { "loop of 16 frames", withLoop (2000, 100, 116), 0, 0 },
        { "loop of 17 frames", withLoop (2000, 100, 117), 100, 118 },
        { "end three frames before the last", withLoop (2000, 100, 1996), 100, 1997 },
        { "end too near the last frame", withLoop (2000, 100, 1997), 0, 0 },
        { "end before start", withLoop (2000, 1000, 100), 0, 0 },
        { "loop from JUCE's writer", writtenBy (wav, channelsOf (2, 2000, 48000.0), 48000, 16, juceLoop), 200, 1501 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = tesk::loadSampleFile (put (c.bytes));
        ASSERT_NE (result.data, nullptr) << result.error;
        EXPECT_EQ (result.data->loopStart, c.start);
        EXPECT_EQ (result.data->loopEnd, c.end);
    }
}

TEST_F (SampleFileLoaderTest, EmbeddedSamplesAreFlacOnlyAndKeepTheirRoot)
{
    const Audio a440 { sine (kFrames * 3, 440.0, 48000.0) };
    const auto flacFile = writtenBy (flac, a440, 48000, 24);

    const auto embedded = tesk::loadEmbeddedSample (flacFile);
    ASSERT_NE (embedded.data, nullptr) << embedded.error;
    // The same tone loaded from a file gets root 69 from its pitch. Here the root stays 60, so the
    // pitch of an embedded sample must not be used.
    EXPECT_EQ (embedded.data->rootNote, 60);
    EXPECT_LE (worstDifference (*embedded.data, a440), 1e-6f);

    juce::MemoryBlock oversized (static_cast<size_t> (tesk::kMaxEmbeddedSampleBytes) + 1, true);
    // A correct signature in front of the zeros makes sure that the size is what gets refused, not
    // the format.
    oversized.copyFrom ("fLaC", 0, 4);

    // Keeps 11 bytes, signature included, so this is the lower size bound. The junk text below is
    // long enough to pass the bounds and fails only in the decoder.
    EXPECT_EQ (tesk::loadEmbeddedSample (withoutTail (flacFile, flacFile.getSize() - 11)).error, "The embedded sample is out of bounds.");
    EXPECT_EQ (tesk::loadEmbeddedSample (oversized).error, "The embedded sample is out of bounds.");
    EXPECT_EQ (tesk::loadEmbeddedSample (wavBytes (a440)).error, "The embedded sample is not FLAC.");
    EXPECT_EQ (tesk::loadEmbeddedSample (text ("fLaC, then a dozen bytes of junk")).error, "The audio file could not be read.");
}

// Every file cut short at each point of its header, and with random bytes overwritten, gives
// audio or one of the loader's sentences; under the sanitizers it also shows that no reader
// touches memory it should not.
TEST_F (SampleFileLoaderTest, DamagedFilesGiveAudioOrASentence)
{
    // Leaves out the sentences about finding and opening files, because the bytes are decoded from
    // memory. A new decoding error has to be added here too.
    const juce::StringArray sentences {
        "The file is larger than 512 MB.", "Use a WAV, AIFF or FLAC file.", "The audio file could not be read.",
        "Use audio with 1 to 8 channels.", "Use audio at 8 kHz to 384 kHz.", "The audio file is empty or too short.",
        "Use 8, 16, 24 or 32-bit audio.", "The audio file could not be read completely.",
        "The audio contains non-finite samples.", "The audio level is out of range.",
    };
    const auto audio = channelsOf (2, 1000, 48000.0);
    WavLayout bw64;
    bw64.container = "BW64";
    bw64.formatTag = 3;
    bw64.bits = 64;
    bw64.chunksAfterData = { samplerChunk (60, 1, 100, 600) };
    juce::StringPairArray instrument;
    instrument.set ("MidiUnityNote", "60");
    const std::pair<const char*, juce::MemoryBlock> files[] {
        { "WAV", wavBytes (audio, WavLayout { "RIFF", 1, true, 24, 0, 48000, { samplerChunk (60, 1, 100, 600) }, {} }) },
        { "BW64", wavBytes (audio, bw64) },
        { "AIFF", writtenBy (aiff, audio, 48000, 16, instrument) },
        { "FLAC", writtenBy (flac, audio, 48000, 16) },
    };
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced. Adding a
    // file or changing the loop counts shifts the random values for what follows.
    juce::Random random (7);

    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        std::vector<juce::MemoryBlock> damaged;

        // cut is the number of bytes kept, so the lengths run from 0 to 159.
        for (size_t cut = 0; cut < 160; ++cut)
            damaged.push_back (withoutTail (bytes, bytes.getSize() - cut));

        for (int i = 0; i < 300; ++i)
        {
            auto copy = bytes;
            // The upper end of the range is excluded, so 1 to 5 bytes are overwritten, all within
            // the first 200, where the headers are.
            for (int flips = random.nextInt ({ 1, 6 }); flips > 0; --flips)
                copy[static_cast<size_t> (random.nextInt (std::min (200, static_cast<int> (copy.getSize()))))] = static_cast<char> (random.nextInt (256));
            damaged.push_back (copy);
        }

        for (const auto& d : damaged)
        {
            // The stream borrows the bytes of d instead of copying them, which works because d
            // outlives the decoding.
            const auto result = tesk::decodeSampleFile (std::make_unique<juce::MemoryInputStream> (d, false), true);
            if (result.data != nullptr)
                EXPECT_TRUE (result.error.isEmpty());
            else
                EXPECT_TRUE (sentences.contains (result.error)) << result.error;
        }
    }
}

TEST_F (SampleFileLoaderTest, OwnReadersServeAnyRangeInAnyOrder)
{
    const auto audio = channelsOf (2, kFrames, 48000.0);
    WavLayout bw64;
    bw64.container = "BW64";
    bw64.formatTag = 3;
    bw64.bits = 64;

    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormatReader> reader;
        float tolerance;
    };

    // The streams keep their own copy, because the encoded bytes are temporaries that are gone
    // once the table is built, while the readers are used later.
    Case cases[] {
        { "BW64", tesk::WaveFileReader::create (new juce::MemoryInputStream (wavBytes (audio, bw64), true)), 0.0f },
        { "FLAC", tesk::FlacFileReader::create (new juce::MemoryInputStream (writtenBy (flac, audio, 48000, 24), true)), 1e-6f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.reader, nullptr);

        // Forward, back, across the end (which reads as silence), then everything.
        for (auto [start, count] : { std::pair { 3000, 100 }, { 10, 50 }, { 3990, 20 }, { 0, kFrames } })
        {
            // A new buffer has undefined contents, so the part past the end reads as silence only
            // if the reader writes zeros there. For start 3990 and count 20 that is the last 10
            // frames.
            juce::AudioBuffer<float> buffer (2, count);
            ASSERT_TRUE (c.reader->read (&buffer, 0, count, start, true, true));

            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < count; ++i)
                {
                    const auto frame = static_cast<size_t> (start + i);
                    const auto expected = frame < audio[0].size() ? audio[static_cast<size_t> (ch)][frame] : 0.0f;
                    worst = std::max (worst, std::abs (buffer.getSample (ch, i) - expected));
                }

            EXPECT_LE (worst, c.tolerance) << start;
        }
    }
}

// Needs no files, so it does without the fixture and its scratch folder.
TEST (SampleMetadata, OnlyPlainWholeNumbersCount)
{
    // -7 is the fallback, chosen apart from what a partial parse would give: "7a" read as 7 would
    // still fail. Ten digits are refused even when the number would fit an int, as 1234567890
    // does; nine digits fit in any case. Spaces around the number are allowed, signs are not.
    const std::vector<std::pair<const char*, int>> cases {
        { "72", 72 }, { " 72 ", 72 }, { "0", 0 }, { "123456789", 123456789 }, { "1234567890", -7 },
        { "-1", -7 }, { "+5", -7 }, { "7a", -7 }, { "", -7 }, { "4.5", -7 },
    };

    for (const auto& [value, expected] : cases)
    {
        juce::StringPairArray metadata;
        metadata.set ("MidiUnityNote", value);
        // Looks up the key in lower case although it was set in mixed case, so the match must
        // ignore case.
        EXPECT_EQ (tesk::metadataInt (metadata, "midiunitynote", -7), expected) << '"' << value << '"';
    }

    // A missing key gives the fallback as well, just like a value that does not parse.
    EXPECT_EQ (tesk::metadataInt ({}, "MidiUnityNote", -7), -7);
}
} // namespace
