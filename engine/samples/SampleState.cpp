/*
 * Converts a sample bank to a "SAMPLES" element and back. Writing walks the slots under one hold
 * of the bank lock and stores each named slot's settings, plus its FLAC text when the slot is
 * embedded. Reading checks each entry, takes the embedded audio first, falls back to the file at
 * the saved path, and otherwise installs the slot by name without audio. Slots count from 1 in the
 * XML and from 0 in the bank. A last pass clears the named slots that no entry claimed.
 */
#include "engine/samples/SampleState.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/samples/SampleFileLoader.h"

namespace tesk
{
namespace
{
// Frames that must remain after a restored loop's end: with 1000 frames, the highest loopEnd
// accepted is 997.
constexpr int kLoopMargin = 3;
// The comparison is strict, so a loop of 16 frames is dropped and one of 17 is kept.
constexpr int kMinStateLoop = 16;

double strictNumber (const juce::String& text);

// Gives null on any failure, by which time text and bytes may already be filled, so the caller has
// to reset them. The size limits are checked before the costly base64 and FLAC decoding starts.
SampleDataPtr decodeEmbedded (const juce::XmlElement& sample, juce::String& text, juce::int64& bytes, float& gain)
{
    const auto* embedded = sample.getChildByName ("EMBEDDED");
    if (embedded == nullptr || embedded->getStringAttribute ("format") != "flac"
        || ! parseIntAttribute (*embedded, "bytes", 1, kMaxEmbeddedSampleBytes, bytes))
        return {};

    // A missing gain counts as 1, while one that is present but malformed becomes NaN and refuses
    // the embedded audio.
    const auto gainValue = sample.hasAttribute ("gain") ? strictNumber (sample.getStringAttribute ("gain")) : 1.0;
    if (! std::isfinite (gainValue) || gainValue < 1.0 || gainValue > kMaxEmbeddedGain)
        return {};

    text = embedded->getAllSubText();
    if (text.length() > kMaxEmbeddedTextLength)
        return {};

    // JUCE's decoder is as strict as a state needs: any character outside the alphabet, white
    // space included, or a misplaced "=" refuses the whole text.
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, text) || static_cast<juce::int64> (decoded.getDataSize()) != bytes)
        return {};

    auto result = loadEmbeddedSample (decoded.getMemoryBlock());
    if (result.data == nullptr)
        return {};

    // The gain scales the decoded audio itself: with a gain of 4, a decoded value of 0.5 plays as
    // 2.0.
    gain = static_cast<float> (gainValue);
    if (gain > 1.0f)
        result.data->audio.applyGain (gain);

    return std::move (result.data);
}

// The whole text must be a number; a trailing word would otherwise read as its leading digits.
double strictNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto cursor = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (cursor);
    // Reading moves the cursor past the number, so "1.5x" leaves it on the "x" and gives NaN.
    // Blank text is tested separately because it too leaves nothing behind the cursor.
    return trimmed.isNotEmpty() && cursor.isEmpty() ? value : std::numeric_limits<double>::quiet_NaN();
}

// The shortest text that reads back as the same float, in fixed notation so that it stays a plain
// number: a restored sample must play at exactly the level of the live one.
juce::String exactGainText (float gain)
{
    char text[64] {};
    const auto written = std::to_chars (text, text + sizeof (text), gain, std::chars_format::fixed);
    // to_chars writes no terminating null, so the length comes from the end pointer it returns.
    return written.ec == std::errc() ? juce::String (text, static_cast<size_t> (written.ptr - text)) : juce::String (gain);
}

// Keeps relative paths from the loader, since what they name would depend on the working
// directory.
bool isLoadablePath (const juce::String& path)
{
    return path.startsWithChar ('\\') || path.startsWithChar ('/') || juce::File::isAbsolutePath (path);
}

// Builds the whole record first and installs it once, either with audio or with null and the
// missing flag set. A damaged attribute falls back to a default instead of losing the slot.
void restoreSlot (SampleBank& bank, int index, const juce::XmlElement& element)
{
    SampleSlot record;
    record.name = element.getStringAttribute ("name").substring (0, kMaxSampleNameLength);
    if (record.name.isEmpty())
        record.name = "Sample";
    record.path = element.getStringAttribute ("path").substring (0, kMaxSamplePathLength);

    juce::int64 value = 0;
    const int root = parseIntAttribute (element, "root", 0, 127, value) ? static_cast<int> (value) : kDefaultRootNote;

    juce::int64 loopStart = 0, loopEnd = 0;
    // The two ends stand or fall together: if either is unreadable or they are out of order, both
    // become 0 and the loop that came with the audio stays in force.
    if (! parseIntAttribute (element, "loopStart", 0, kMaxSampleLoopFrame, loopStart)
        || ! parseIntAttribute (element, "loopEnd", 0, kMaxSampleLoopFrame, loopEnd) || loopStart >= loopEnd)
        loopStart = loopEnd = 0;

    juce::String text;
    juce::int64 bytes = 0;
    auto data = decodeEmbedded (element, text, bytes, record.gain);

    if (data != nullptr)
    {
        record.embedded = true;
    }
    else
    {
        // A refused decode can leave a gain, text or byte count behind, and these must not be
        // installed beside audio that came from disk.
        record.gain = 1.0f;
        text.clear();
        bytes = 0;

        // The loader itself refuses Windows paths, devices, folders and oversized files.
        if (isLoadablePath (record.path))
        {
            auto loaded = loadSampleFile (record.path);
            data = std::move (loaded.data);
            if (data != nullptr)
                record.status = "restored from the file on disk";
        }
    }

    record.rootNote = root;

    if (data == nullptr)
    {
        record.missing = true;
        record.status = "sample missing: " + record.name;
        bank.install (index, nullptr, std::move (record));
        return;
    }

    // The saved root replaces whatever the load produced. Root and loop are set before install
    // hands the audio to the bank.
    data->setRootNote (root);
    if (loopStart > 0 && loopEnd - loopStart > kMinStateLoop && loopEnd <= data->frames() - kLoopMargin)
    {
        data->loopStart = static_cast<int> (loopStart);
        data->loopEnd = static_cast<int> (loopEnd);
    }

    // Read back from the audio, so the record shows the loop in use even when the saved one was
    // rejected.
    record.loopStart = data->loopStart;
    record.loopEnd = data->loopEnd;
    bank.install (index, std::move (data), std::move (record), text, bytes);
}
} // namespace

std::unique_ptr<juce::XmlElement> writeSampleState (SampleBank& bank)
{
    std::unique_ptr<juce::XmlElement> samples;
    const juce::ScopedLock sl (bank.bankLock);

    for (int i = 0; i < kNumSampleSlots; ++i)
    {
        const auto& slot = bank.slots[static_cast<size_t> (i)];
        if (slot.name.isEmpty())
            continue;

        if (samples == nullptr)
            samples = std::make_unique<juce::XmlElement> ("SAMPLES");

        auto* sample = samples->createNewChildElement ("SAMPLE");
        sample->setAttribute ("slot", i + 1);
        sample->setAttribute ("name", slot.name);
        sample->setAttribute ("path", slot.path);
        sample->setAttribute ("root", slot.rootNote);
        sample->setAttribute ("loopStart", slot.loopStart);
        sample->setAttribute ("loopEnd", slot.loopEnd);

        const auto& text = bank.embeddedText[static_cast<size_t> (i)];
        // Without the text only the path and settings are saved, and a restore then depends on the
        // file on disk.
        if (slot.embedded && text.isNotEmpty())
        {
            sample->setAttribute ("gain", exactGainText (slot.gain));
            auto* embedded = sample->createNewChildElement ("EMBEDDED");
            embedded->setAttribute ("format", "flac");
            embedded->setAttribute ("bytes", juce::String (bank.embeddedBytes[static_cast<size_t> (i)]));
            embedded->addTextElement (text);
        }
    }

    return samples;
}

void readSampleState (SampleBank& bank, const juce::XmlElement* samples)
{
    std::array<bool, kNumSampleSlots> restored {};

    if (samples != nullptr)
    {
        int looked = 0;
        for (const auto* element : samples->getChildWithTagNameIterator ("SAMPLE"))
        {
            // Bad entries count too, so a long list cannot keep the restore busy.
            if (++looked > kNumSampleSlots)
                break;

            juce::int64 slot = 0;
            if (! parseIntAttribute (*element, "slot", 1, kNumSampleSlots, slot))
                continue;

            const auto index = static_cast<int> (slot - 1);
            // The first entry for a slot wins; later duplicates are ignored.
            if (restored[static_cast<size_t> (index)])
                continue;

            // Marked even if the audio turns out to be missing, or the last pass would clear the
            // name that restoreSlot keeps.
            restored[static_cast<size_t> (index)] = true;
            restoreSlot (bank, index, *element);
        }
    }

    for (int i = 0; i < kNumSampleSlots; ++i)
    {
        bool named = false;
        {
            // The lock covers just the look at the name and is released before clearSlot runs.
            const juce::ScopedLock sl (bank.bankLock);
            named = bank.slots[static_cast<size_t> (i)].name.isNotEmpty();
        }

        if (! restored[static_cast<size_t> (i)] && named)
            bank.clearSlot (i);
    }
}
} // namespace tesk
