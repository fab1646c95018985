/*
 * Turns an audio file, or FLAC bytes from a saved state, into a SampleData, or into a sentence
 * saying why it was refused. The path and embedded entry points check their source first, then
 * share decodeSampleFile, which turns an exception into a refusal. Decoding sniffs the format to
 * choose one reader, checks what the header claims before allocating, reads in cancellable slices,
 * and checks the samples before taking root note and loop from the metadata. Only loading by path
 * falls back to estimating the root from the sound.
 */
#include "engine/samples/SampleFileLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "engine/samples/FlacFileReader.h"
#include "engine/samples/WaveFileReader.h"

namespace tesk
{
namespace
{
// The root estimate looks at no more than this much of the start of the sample.
constexpr double kRootWindowSeconds = 0.2;
// Takes over from the 0.2 s window above 81,920 Hz and so bounds the cost of the estimate, which
// grows with window length times number of lags.
constexpr int kRootWindowMaxFrames = 16384;
constexpr int kRootWindowMinFrames = 512;
constexpr double kRootHighestHz = 1000.0;
constexpr double kRootLowestHz = 40.0;
constexpr double kRootMinCorrelation = 0.5;
// How close to the best correlation an earlier peak must come to be taken as the period.
constexpr double kRootPeakShare = 0.97;

SampleLoadResult refusal (const char* sentence)
{
    SampleLoadResult result;
    result.error = sentence;
    return result;
}

// Forwards to the stream it owns and, once armed, remembers whether a read came up short. JUCE's
// AIFF reader pads a file that ends inside its audio with silence and reports success; this is
// how such a file is still recognised as truncated.
class ShortReadWatch final : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> watched) : source (std::move (watched)) {}

    // Short reads while the reader parses the header do not count, so decodeUnguarded arms the
    // watch just before it reads audio.
    void arm() noexcept
    {
        armed = true;
        shortRead = false;
    }

    bool readWasShort() const noexcept { return shortRead; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto got = source->read (destination, bytes);

        if (armed && got < bytes)
            shortRead = true;

        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool armed = false;
    bool shortRead = false;
};

// JUCE's AIFF reader allocates whatever an "INST" chunk's header claims and trusts every chunk
// size, so the chunk list is checked before it sees the stream: only the sound data may run past
// the end (that is a truncated file, refused when it is read), and the instrument chunk, 20 bytes
// by the format, may not be large.
bool aiffChunksAreSound (juce::InputStream& stream)
{
    // Bounds the walk over a file made of very many tiny chunks.
    constexpr int maxChunks = 4096;
    constexpr juce::uint32 maxInstrumentBytes = 256;
    const auto start = stream.getPosition();
    const auto end = stream.getTotalLength();
    // The first 12 bytes are "FORM", its size and the form type; chunks follow.
    auto position = start + 12;
    bool sound = true;

    for (int count = 0; count < maxChunks && position + 8 <= end && sound; ++count)
    {
        char id[4];
        unsigned char size[4];

        if (! stream.setPosition (position) || stream.read (id, 4) != 4 || stream.read (size, 4) != 4)
            break;

        // AIFF sizes are big-endian, most significant byte first.
        const auto bytes = static_cast<juce::uint32> (size[0]) << 24 | static_cast<juce::uint32> (size[1]) << 16
                         | static_cast<juce::uint32> (size[2]) << 8 | static_cast<juce::uint32> (size[3]);
        const auto remaining = end - position - 8;

        if (std::memcmp (id, "SSND", 4) == 0)
        {
            // Sound data that reaches or passes the end leaves no chunk to check after it. The
            // result stays true, and a short file is caught later by ShortReadWatch.
            if (bytes >= remaining)
                break;
        }
        else if (bytes > remaining || (std::memcmp (id, "INST", 4) == 0 && bytes > maxInstrumentBytes))
        {
            sound = false;
        }

        // Chunks are padded to an even length: 18 bytes at position 12 lead to 38, and 5 bytes
        // advance by 14. The 64-bit sum cannot wrap on a huge claimed size.
        position += 8 + static_cast<juce::int64> (bytes) + (bytes & 1);
    }

    // The reader made next must find the stream where the caller left it.
    stream.setPosition (start);
    return sound;
}

// FLAC may use widths such as 12 or 20 bits, which are refused for WAV and AIFF. 64 bits pass only
// as floating-point WAV.
bool acceptedBitDepth (int kind, const juce::AudioFormatReader& reader)
{
    const auto bits = static_cast<int> (reader.bitsPerSample);

    if (kind == kSniffedFlac)
        return bits >= 4 && bits <= 32;

    if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        return true;

    return kind == kSniffedWav && bits == 64 && reader.usesFloatingPointData;
}

// Reads the first frames of every kept channel a slice at a time, so that a cancelled load stops
// within one slice; false when a read fails, with cancelled telling a stop apart.
bool readFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, const CancelCheck& cancelled,
                 bool& stopped)
{
    const auto kept = audio.getNumChannels();
    const auto frames = audio.getNumSamples();
    std::vector<float*> slice (static_cast<size_t> (kept));

    // 100,000 frames are read as three slices of 32,768 and a last one of 1,696.
    for (int start = 0; start < frames; start += kCancelCheckFrames)
    {
        if (cancelled != nullptr && cancelled())
        {
            stopped = true;
            return false;
        }

        // The pointers move with the slice. Asking for them also drops the buffer's cleared flag,
        // which encodeSampleFlac would otherwise take as silence.
        for (int channel = 0; channel < kept; ++channel)
            slice[static_cast<size_t> (channel)] = audio.getWritePointer (channel, start);

        if (! reader.read (slice.data(), kept, start, std::min (kCancelCheckFrames, frames - start)))
            return false;
    }

    return true;
}

// The order matters: every limit on the header is tested before the audio is allocated. Exceptions
// are left to decodeSampleFile.
SampleLoadResult decodeUnguarded (std::unique_ptr<juce::InputStream> stream, bool detectRoot,
                                  const CancelCheck& cancelled)
{
    if (stream == nullptr)
        return refusal ("The file could not be opened.");

    if (stream->getTotalLength() > kMaxSampleFileBytes)
        return refusal ("The file is larger than 512 MB.");

    const auto kind = sniffAudioFormat (*stream);

    if (kind == kSniffedNone)
        return refusal ("Use a WAV, AIFF or FLAC file.");

    std::unique_ptr<juce::AudioFormatReader> reader;
    // Points into the stream the reader will own, so it is valid only while the reader lives.
    ShortReadWatch* watch = nullptr;

    if (kind == kSniffedWav)
    {
        reader = WaveFileReader::create (stream.release());
    }
    else if (kind == kSniffedAiff)
    {
        if (! aiffChunksAreSound (*stream))
            return refusal ("The audio file could not be read.");

        auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
        watch = watched.get();
        // When no reader can be made, JUCE deletes the stream and the watch with it; the null test
        // below returns before the pointer is used.
        reader.reset (juce::AiffAudioFormat().createReaderFor (watched.release(), true));
    }
    else
    {
        reader = FlacFileReader::create (stream.release());
    }

    if (reader == nullptr)
        return refusal ("The audio file could not be read.");

    const auto channels = static_cast<int> (reader->numChannels);

    if (channels < 1 || channels > kMaxSampleFileChannels)
        return refusal ("Use audio with 1 to 8 channels.");

    const auto rate = reader->sampleRate;

    // NaN would pass both range comparisons, so it is tested on its own.
    if (! std::isfinite (rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
        return refusal ("Use audio at 8 kHz to 384 kHz.");

    if (reader->lengthInSamples < kMinSampleFrames)
        return refusal ("The audio file is empty or too short.");

    if (! acceptedBitDepth (kind, *reader))
        return refusal ("Use 8, 16, 24 or 32-bit audio.");

    juce::String note;
    // The length is cut in 64 bits before the cast, so a huge claimed length cannot wrap into a
    // small or negative int.
    const auto frames = static_cast<int> (std::min<juce::int64> (reader->lengthInSamples, kMaxSampleFrames));

    if (reader->lengthInSamples > kMaxSampleFrames)
        note = "Loaded the first " + juce::String (kMaxSampleFrames / rate, 1) + " s";

    const auto kept = std::min (channels, 2);

    // Six channels give "used channels 1-2 of 6"; the slash appears only when the note already
    // mentions a shortened length.
    if (channels > 2)
        note << (note.isEmpty() ? "" : " / ") << "used channels 1-2 of " << channels;

    auto data = std::make_unique<SampleData>();
    data->audio.setSize (kept, frames);
    // setSize does not zero new memory by default.
    data->audio.clear();

    if (watch != nullptr)
        watch->arm();

    bool stopped = false;
    const auto read = readFrames (*reader, data->audio, cancelled, stopped);

    // Tested before the read result, because readFrames returns false for a stop as well. A
    // cancelled load sets neither data nor an error sentence.
    if (stopped)
        return {};

    if (! read || (watch != nullptr && watch->readWasShort()))
        return refusal ("The audio file could not be read completely.");

    float peak = 0.0f;

    for (int channel = 0; channel < kept; ++channel)
    {
        const auto* samples = data->audio.getReadPointer (channel);

        for (int i = 0; i < frames; ++i)
        {
            // Has to come before the peak: std::max keeps the old peak when given NaN, so the
            // level check alone would let NaN through.
            if (! std::isfinite (samples[i]))
                return refusal ("The audio contains non-finite samples.");

            peak = std::max (peak, std::abs (samples[i]));
        }
    }

    if (peak > kMaxSamplePeak)
        return refusal ("The audio level is out of range.");

    data->sampleRate = rate;
    const auto& metadata = reader->metadataValues;
    const auto unityNote = metadataInt (metadata, "MidiUnityNote", -1);

    // A valid note in the file wins over the estimate. With neither, SampleData's default root of
    // 60 stays.
    if (unityNote >= 0 && unityNote <= 127)
    {
        data->setRootNote (unityNote);
    }
    else if (detectRoot)
    {
        // Only the first channel is analysed.
        const auto estimate = estimateRootNote (data->audio.getReadPointer (0), frames, rate);

        if (estimate >= 0)
            data->setRootNote (estimate);
    }

    if (metadataInt (metadata, "NumSampleLoops", 0) >= 1)
    {
        const auto start = metadataInt (metadata, "Loop0Start", -1);
        const auto end = metadataInt (metadata, "Loop0End", -1);

        // The stored end is inclusive. A loop from the very first frame is taken as no loop.
        if (start >= 1 && start + kMinSampleFrames < end && end < frames - 3)
        {
            data->loopStart = start;
            data->loopEnd = end + 1;
        }
    }

    SampleLoadResult result;
    result.data = std::move (data);
    result.note = note;
    return result;
}
} // namespace

// Looks at the first 12 bytes and puts the position back, so a reader can start from the same
// place. Anything shorter than 12 bytes is no format, even if it starts with "fLaC".
int sniffAudioFormat (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    char head[12] {};
    const auto got = stream.read (head, sizeof (head));
    stream.setPosition (start);

    if (got < static_cast<int> (sizeof (head)))
        return kSniffedNone;

    const auto is = [&head] (int offset, const char* id) { return std::memcmp (head + offset, id, 4) == 0; };

    // The form type at offset 8 is needed too, since other RIFF files, such as AVI, begin the same
    // way.
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return kSniffedWav;

    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return kSniffedAiff;

    if (is (0, "fLaC"))
        return kSniffedFlac;

    return kSniffedNone;
}

// A failed allocation or any other exception ends as a refusal, and unwinding frees the stream,
// reader and partial audio.
SampleLoadResult decodeSampleFile (std::unique_ptr<juce::InputStream> stream, bool detectRoot,
                                   const CancelCheck& cancelled)
{
    try
    {
        return decodeUnguarded (std::move (stream), detectRoot, cancelled);
    }
    catch (...)
    {
        return refusal ("The audio file exceeded safe resource limits.");
    }
}

SampleLoadResult loadSampleFile (const juce::String& fullPath, const CancelCheck& cancelled)
{
    try
    {
        // A path that begins with a backslash was saved on Windows and names nothing here.
        if (fullPath.isEmpty() || fullPath.startsWithChar ('\\') || ! juce::File::isAbsolutePath (fullPath))
            return refusal ("The file was not found.");

        const juce::File file (fullPath);
        struct stat info {};

        // stat follows symbolic links, so a link is judged by the file it points to.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return refusal ("The file was not found.");

        // Opening a FIFO or a device could block or never end; only plain files are read.
        if (! S_ISREG (info.st_mode))
            return refusal ("That is not a regular audio file.");

        if (info.st_size > kMaxSampleFileBytes)
            return refusal ("The file is larger than 512 MB.");

        auto opened = std::make_unique<juce::FileInputStream> (file);
        std::unique_ptr<juce::InputStream> stream;

        // A file that fails to open leaves stream null, which decodeUnguarded answers with its own
        // sentence.
        if (opened->openedOk())
            stream = std::move (opened);

        return decodeSampleFile (std::move (stream), true, cancelled);
    }
    catch (...)
    {
        return refusal ("The audio file exceeded safe resource limits.");
    }
}

// The audio comes back at its stored, possibly reduced level; the slot's gain is not applied here.
SampleLoadResult loadEmbeddedSample (const juce::MemoryBlock& flacBytes, const CancelCheck& cancelled)
{
    try
    {
        const auto size = static_cast<juce::int64> (flacBytes.getSize());

        if (size < 12 || size > kMaxEmbeddedSampleBytes)
            return refusal ("The embedded sample is out of bounds.");

        // The stream keeps its own copy of the bytes and does not depend on the caller's block.
        auto stream = std::make_unique<juce::MemoryInputStream> (flacBytes, true);

        // decodeSampleFile would also take WAV or AIFF, so the format is pinned here.
        if (sniffAudioFormat (*stream) != kSniffedFlac)
            return refusal ("The embedded sample is not FLAC.");

        // No estimate is made, so a restored sample does not receive a guessed root.
        return decodeSampleFile (std::move (stream), false, cancelled);
    }
    catch (...)
    {
        return refusal ("The audio file exceeded safe resource limits.");
    }
}

// Nine digits fit an int without overflow. Longer numbers, signs and decimal points give the
// fallback, so a negative value is never read from the text.
int metadataInt (const juce::StringPairArray& metadata, const juce::String& key, int fallback)
{
    const auto text = metadata.getValue (key, {}).trim();

    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return fallback;

    return text.getIntValue();
}

// Finds the lag at which the start of the sound best repeats itself and converts that period to
// the nearest MIDI note; -1 means no clear pitch. At 48 kHz it compares 9,600 frames at lags 48 to
// 1,200.
int estimateRootNote (const float* samples, int count, double sampleRate)
{
    if (samples == nullptr || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return -1;

    const auto window = std::min ({ std::floor (kRootWindowSeconds * sampleRate), static_cast<double> (count),
                                    static_cast<double> (kRootWindowMaxFrames) });
    const auto n = static_cast<int> (window);

    if (n < kRootWindowMinFrames)
        return -1;

    const auto shortest = std::max (2, static_cast<int> (std::floor (sampleRate / kRootHighestHz)));
    // Half the window at most, so that every searched lag still compares at least half of it.
    const auto longest = std::min (n / 2, static_cast<int> (std::floor (sampleRate / kRootLowestHz)));

    // A short sample at a high rate ends here: 512 frames at 384 kHz allow lags up to 256, but the
    // shortest wanted is 384.
    if (longest <= shortest + 2)
        return -1;

    // Normalised autocorrelation at every lag from one below the shortest to one above the longest.
    std::vector<double> correlation (static_cast<size_t> (longest) + 2, 0.0);

    // The extra lag at each end gives the peak test and the interpolation a neighbour on both
    // sides.
    for (int lag = shortest - 1; lag <= longest + 1 && lag < n; ++lag)
    {
        double cross = 0.0, lagged = 0.0, direct = 0.0;

        for (int k = 0; k < n - lag; ++k)
        {
            const double later = samples[k + lag], earlier = samples[k];
            cross += later * earlier;
            lagged += later * later;
            direct += earlier * earlier;
        }

        // Dividing by the energy of both stretches makes the result independent of level. The
        // small term turns silence into 0 instead of 0/0, and 0 is then refused as unpitched.
        const auto c = cross / (std::sqrt (lagged * direct) + 1e-12);
        correlation[static_cast<size_t> (lag)] = std::isfinite (c) ? c : 0.0;
    }

    const auto at = [&correlation] (int lag) { return correlation[static_cast<size_t> (lag)]; };
    double best = -1.0;

    for (int lag = shortest; lag <= longest; ++lag)
        best = std::max (best, at (lag));

    if (! (best > kRootMinCorrelation))
        return -1;

    // The first peak near the best one is the period; later peaks are its multiples.
    int chosen = -1;

    // A 440 Hz tone at 48 kHz peaks near lags 109, 218 and 327. A later peak may be slightly
    // higher, but choosing 218 would put the note an octave too low.
    for (int lag = shortest; lag <= longest && chosen < 0; ++lag)
        if (at (lag) >= kRootPeakShare * best && at (lag) >= at (lag - 1) && at (lag) >= at (lag + 1))
            chosen = lag;

    if (chosen < 0)
        return -1;

    // Fits a parabola through the peak and its neighbours to place it between whole lags. Values
    // 0.90, 0.98 and 0.94 give a curvature of -0.12 and a shift of about 0.17, so lag 109 becomes
    // 109.17, or 439.7 Hz. A flat top gets no shift.
    const auto curvature = at (chosen - 1) - 2.0 * at (chosen) + at (chosen + 1);
    const auto shift = std::abs (curvature) > 1e-12
                           ? std::clamp ((at (chosen - 1) - at (chosen + 1)) * 0.5 / curvature, -0.5, 0.5)
                           : 0.0;
    const auto frequency = sampleRate / (chosen + shift);

    if (! std::isfinite (frequency) || frequency <= 0.0)
        return -1;

    // The inverse of SampleData::setRootNote: 440 Hz gives 69, and 439.7 Hz rounds to it as well.
    const auto note = std::round (12.0 * std::log2 (frequency / 440.0) + 69.0);
    return static_cast<int> (std::clamp (note, 0.0, 127.0));
}
} // namespace tesk
