/*
 * Tests how sample slots hold audio, how they are saved to XML and restored, and how a slot sounds
 * through the engine. Bank tests install generated sines or ramps and read back the audio, the
 * slot record and the number of replaced buffers awaiting release. State tests write a bank with
 * writeSampleState, alter the element or build one by hand, and read it into another bank with
 * readSampleState. Cases that need a file write a WAV into a scratch folder in the user's home
 * directory first.
 */
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "engine/samples/SampleBank.h"
#include "engine/samples/SampleFileLoader.h"
#include "engine/samples/SampleState.h"
#include "tests/engine/EngineTestRig.h"
#include "tests/engine/samples/SampleFiles.h"

namespace
{
constexpr double kRate = 48000.0;

// Puts the same wave in each channel at kRate. At the default 1500 Hz a cycle is exactly 32
// frames, so the crest falls on a sample and the peak equals the amplitude, which the gain checks
// depend on.
tesk::SampleDataPtr sineSample (int frames, double hz = 1500.0, float amplitude = 0.5f, int channels = 1)
{
    auto data = std::make_unique<tesk::SampleData>();
    data->audio.setSize (channels, frames);
    const auto wave = tesk::testing::sine (frames, hz, kRate, amplitude);
    for (int c = 0; c < channels; ++c)
        data->audio.copyFrom (c, 0, wave.data(), frames);
    data->sampleRate = kRate;
    return data;
}

// The other fields keep their defaults, and a test sets those it needs afterwards.
tesk::SampleSlot named (const juce::String& name, const juce::String& path = {})
{
    tesk::SampleSlot record;
    record.name = name;
    record.path = path;
    return record;
}

// Installs a sample the way the editor's loader embeds one: as decoded back from its own FLAC.
void installEmbedded (tesk::SampleBank& bank, int index, const tesk::SampleData& source, const juce::String& name)
{
    juce::MemoryBlock flac;
    float gain = 1.0f;
    // A failed ASSERT in a helper leaves just the helper, so the calling test carries on with
    // nothing installed.
    ASSERT_TRUE (tesk::encodeSampleFlac (source, flac, gain));
    auto decoded = tesk::loadEmbeddedSample (flac);
    ASSERT_NE (decoded.data, nullptr) << decoded.error;
    // Audio above full scale is divided by the gain before encoding, so it is multiplied back
    // here: a peak of 2 is stored as 1 with gain 2. The record below carries the same gain for a
    // later restore.
    if (gain > 1.0f)
        decoded.data->audio.applyGain (gain);

    auto record = named (name);
    record.embedded = true;
    record.gain = gain;
    // The bank receives the FLAC as Base64 text together with its size in raw bytes, which is
    // smaller than the length of the text.
    bank.install (index, std::move (decoded.data), record, juce::Base64::toBase64 (flac.getData(), flac.getSize()),
                  static_cast<juce::int64> (flac.getSize()));
}

juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sample-bank-test");
    folder.createDirectory();
    return folder;
}

juce::String writeWav (const juce::String& fileName, int frames)
{
    const auto file = scratchFolder().getChildFile (fileName);
    const auto bytes = tesk::testing::wavBytes ({ tesk::testing::sine (frames, 440.0, kRate) });
    // Overwrites what an earlier run left under the same name, so the content matches the frame
    // count asked for.
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file.getFullPathName();
}

// Null turns into visible text, so two elements can be compared and a mismatch printed without a
// null check.
juce::String text (const juce::XmlElement* element)
{
    return element == nullptr ? juce::String ("(none)") : element->toString (juce::XmlElement::TextFormat().withoutHeader());
}
} // namespace

//==============================================================================
TEST (SampleBank, InstallPublishesTheAudioAndDescribesIt)
{
    tesk::test::EngineTestRig rig;
    auto& bank = rig.engine().sampleBank;

    // A ramp over 5,120 frames: every overview point covers exactly ten frames.
    auto data = std::make_unique<tesk::SampleData>();
    data->audio.setSize (2, 5120);
    for (int i = 0; i < 5120; ++i)
    {
        data->audio.setSample (0, i, static_cast<float> (i) / 5120.0f);
        data->audio.setSample (1, i, -static_cast<float> (i) / 10240.0f);
    }
    data->sampleRate = 44100.0;
    // Taken before the move, to show that the bank takes over this very object and does not copy
    // it.
    const auto* raw = data.get();
    const auto before = bank.changeCount.load();

    bank.install (1, std::move (data), named ("ramp.wav", "/tmp/ramp.wav"));

    EXPECT_EQ (bank.sample (1), raw);
    EXPECT_EQ (bank.sample (0), nullptr);
    EXPECT_GT (bank.changeCount.load(), before);

    const auto info = bank.slotInfo (1);
    EXPECT_EQ (info.name, "ramp.wav");
    EXPECT_EQ (info.frames, 5120);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.sampleRate, 44100.0);
    ASSERT_EQ (info.overviewMax.size(), 512u);
    ASSERT_EQ (info.overviewMin.size(), 512u);
    for (size_t p = 0; p < 512; ++p)
    {
        // A point merges both channels. Point p covers frames 10p to 10p + 9, and both the rising
        // and the falling channel reach their extreme on the last of these, so point 0 holds 9 /
        // 5120 and -9 / 10240.
        EXPECT_FLOAT_EQ (info.overviewMax[p], static_cast<float> (p * 10 + 9) / 5120.0f) << p;
        EXPECT_FLOAT_EQ (info.overviewMin[p], -static_cast<float> (p * 10 + 9) / 10240.0f) << p;
    }

    // 100 frames: each point one frame, several points sharing it; min <= 0 <= max throughout.
    bank.install (2, sineSample (100), named ("short"));
    const auto shortInfo = bank.slotInfo (2);
    ASSERT_EQ (shortInfo.overviewMax.size(), 512u);
    for (size_t p = 0; p < 512; ++p)
    {
        // Integer division spreads 100 frames over 512 points: points 0 to 5 share frame 0, and
        // point 511 gives 51100 / 512 = 99, the last frame.
        const auto v = bank.sample (2)->audio.getSample (0, static_cast<int> (p * 100 / 512));
        EXPECT_FLOAT_EQ (shortInfo.overviewMax[p], std::max (v, 0.0f));
        EXPECT_FLOAT_EQ (shortInfo.overviewMin[p], std::min (v, 0.0f));
    }

    // Cleared: silent from the next block, a default record; other indices read as default.
    bank.clearSlot (1);
    bank.clearSlot (7);
    EXPECT_EQ (bank.sample (1), nullptr);
    // Index 1 has just been cleared, while 3 and -1 were never filled; all three must read alike.
    for (int index : { 1, 3, -1 })
    {
        const auto cleared = bank.slotInfo (index);
        EXPECT_TRUE (cleared.name.isEmpty() && cleared.path.isEmpty()) << index;
        EXPECT_EQ (cleared.rootNote, 60);
        EXPECT_EQ (cleared.gain, 1.0f);
        EXPECT_TRUE (cleared.overviewMin.empty() && cleared.overviewMax.empty());
    }
}

TEST (SampleBank, ReplacedAudioIsFreedOnlyOnceTheBlockThatMayHoldItHasEnded)
{
    // A block is in flight: it started as epoch 5 and the finished count is still 4.
    std::atomic<std::uint64_t> epoch { 5 }, done { 4 };
    // The bank is given pointers to both counters, so they are declared before it and outlive it.
    tesk::SampleBank bank (&epoch, &done);

    bank.install (0, sineSample (64), named ("a"));
    bank.install (0, sineSample (64), named ("b"));
    // Installing the first sample replaced nothing; the second set the first aside, where it has
    // to stay while block 5 may still be reading it.
    EXPECT_EQ (bank.retiredCount(), 1u);
    bank.clearSlot (0);
    EXPECT_EQ (bank.retiredCount(), 2u);

    // The block ends; the next change frees both, stamped 5.
    done.store (5);
    epoch.store (6);
    // The slot is empty by now, so this install retires nothing new. It releases the two older
    // buffers because the finished count has reached their stamp.
    bank.install (0, sineSample (64), named ("c"));
    EXPECT_EQ (bank.retiredCount(), 0u);
    EXPECT_EQ (bank.slotInfo (0).name, "c");
}

// Two slots of 6 MB make 12. For slot 2, another 5 would make 17 and is refused, while 4 makes
// exactly 16 and passes. For slot 1 its own 6 is taken off first, so 6 + 5 = 11 fits.
TEST (SampleBank, EmbeddingStopsAtSixteenMegabytesOverAllSlots)
{
    // The byte counts alone decide; the texts stand in for 6 MB of FLAC each.
    tesk::SampleBank bank;
    for (int i : { 0, 1 })
    {
        auto record = named ("big");
        record.embedded = true;
        bank.install (i, sineSample (64), record, "AAAA", 6 * 1024 * 1024);
    }

    const juce::int64 fiveMegabytes = 5 * 1024 * 1024;
    EXPECT_FALSE (bank.canEmbed (2, fiveMegabytes));
    EXPECT_TRUE (bank.canEmbed (2, 4 * 1024 * 1024));
    EXPECT_TRUE (bank.canEmbed (1, fiveMegabytes)); // replacing slot 1 frees its share
    bank.clearSlot (0);
    EXPECT_TRUE (bank.canEmbed (2, fiveMegabytes));
}

// Sixteen frames are accepted and 15 refused, two channels accepted and 3 refused. The gain is the
// peak when that lies above 1 and otherwise stays at 1, so quiet audio is not boosted.
TEST (SampleBank, FlacEncodingNormalisesLoudAudioAndRefusesTooShortOrWide)
{
    struct Case { float amplitude; int frames; int channels; bool encodes; float gain; };
    for (const auto& c : { Case { 0.5f, 4800, 1, true, 1.0f }, Case { 4.0f, 4800, 2, true, 4.0f },
                           Case { 0.5f, 16, 1, true, 1.0f }, Case { 0.5f, 15, 1, false, 1.0f },
                           Case { 0.5f, 4800, 3, false, 1.0f } })
    {
        const auto data = sineSample (c.frames, 1500.0, c.amplitude, c.channels);
        juce::MemoryBlock flac;
        // Starts at 0, so that reading a gain of 1 proves the encoder wrote it.
        float gain = 0.0f;
        ASSERT_EQ (tesk::encodeSampleFlac (*data, flac, gain), c.encodes) << c.frames << " " << c.channels;
        if (! c.encodes)
        {
            // A refusal must leave no partial data in the block.
            EXPECT_EQ (flac.getSize(), 0u);
            continue;
        }

        EXPECT_FLOAT_EQ (gain, c.gain);
        const auto decoded = tesk::loadEmbeddedSample (flac);
        ASSERT_NE (decoded.data, nullptr) << decoded.error;
        ASSERT_EQ (decoded.data->frames(), c.frames);
        // Decoding yields the normalised audio, so the gain goes back on before comparing. It
        // enlarges the coding error as well, hence a tolerance scaled by amplitude. Rounding to 16
        // bits could be off by about 1.5e-5, more than is allowed here.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR (decoded.data->audio.getSample (ch, i) * gain, data->audio.getSample (ch, i), 1.0e-5 * c.amplitude) << i;
    }
}

// Uses one slot for each way a sample can be kept: audio inside the state, a path to a file, and a
// reference whose file cannot be found.
TEST (SampleState, EmbeddedLinkedAndMissingSamplesRoundTrip)
{
    const auto linkedPath = writeWav ("linked.wav", 9600);

    tesk::SampleBank saved;
    installEmbedded (saved, 0, *sineSample (4800, 1500.0, 2.0f, 2), "loud.wav");
    auto linked = tesk::loadSampleFile (linkedPath);
    ASSERT_NE (linked.data, nullptr) << linked.error;
    // Root and loop are set on the audio as well as on the record, since each holds its own copy
    // and the two should agree.
    linked.data->setRootNote (57);
    linked.data->loopStart = 100;
    linked.data->loopEnd = 5000;
    auto record = named ("linked.wav", linkedPath);
    record.rootNote = 57;
    record.loopStart = 100;
    record.loopEnd = 5000;
    saved.install (1, std::move (linked.data), record);
    auto missing = named ("gone.wav", "/nowhere/gone.wav");
    missing.missing = true;
    // There is a record but no audio. The slot has to remember the reference, or saving again
    // would lose it.
    saved.install (2, nullptr, missing);

    const auto written = tesk::writeSampleState (saved);
    ASSERT_NE (written, nullptr);

    tesk::SampleBank restored;
    restored.install (1, sineSample (64), named ("old")); // replaced by the state
    tesk::readSampleState (restored, written.get());

    const auto embedded = restored.slotInfo (0);
    EXPECT_TRUE (embedded.embedded);
    EXPECT_FLOAT_EQ (embedded.gain, saved.slotInfo (0).gain);
    ASSERT_NE (restored.sample (0), nullptr);
    // A magnitude of 2 shows that the stored gain was applied again, as the decoded FLAC alone
    // peaks at 1.
    EXPECT_NEAR (restored.sample (0)->audio.getMagnitude (0, 0, 4800), 2.0f, 1.0e-3f);
    // Both sides come from decoding the same FLAC data, so the tolerance can be tighter than one
    // measured against the original sine.
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (restored.sample (0)->audio.getSample (1, i), saved.sample (0)->audio.getSample (1, i), 1.0e-6f);

    const auto fromDisk = restored.slotInfo (1);
    EXPECT_EQ (fromDisk.path, linkedPath);
    EXPECT_EQ (fromDisk.status, "restored from the file on disk");
    ASSERT_NE (restored.sample (1), nullptr);
    EXPECT_EQ (restored.sample (1)->rootNote, 57);
    EXPECT_EQ (restored.sample (1)->loopStart, 100);
    EXPECT_EQ (restored.sample (1)->loopEnd, 5000);

    const auto gone = restored.slotInfo (2);
    EXPECT_TRUE (gone.missing);
    EXPECT_EQ (gone.status, "sample missing: gone.wav");
    EXPECT_EQ (restored.sample (2), nullptr);

    // Saving again writes the same element, the missing reference included.
    EXPECT_EQ (text (tesk::writeSampleState (restored).get()), text (written.get()));

    // A state without samples empties every slot.
    tesk::readSampleState (restored, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (restored.sample (i) == nullptr && restored.slotInfo (i).name.isEmpty()) << i;
    // An empty bank yields no element at all, which matches the null that readSampleState accepts
    // above.
    EXPECT_EQ (tesk::writeSampleState (restored), nullptr);
}

// Each case changes one thing in a copy of a valid state. A slot whose audio is rejected does not
// vanish: it keeps its name, is marked missing and has no audio.
TEST (SampleState, BadEntriesAreSkippedOrRepaired)
{
    tesk::SampleBank source;
    installEmbedded (source, 0, *sineSample (4800), "tone.wav");
    const auto good = tesk::writeSampleState (source);
    ASSERT_NE (good, nullptr);

    // The variants are cut from real output, so a broken text differs from a valid one in a single
    // spot.
    const auto goodText = good->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->getAllSubText();
    const auto goodBytes = good->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->getStringAttribute ("bytes");
    const auto folder = scratchFolder().getFullPathName();

    // One alteration and its expected result. The path cases also lose their EMBEDDED child, which
    // leaves the path as the sole source of audio.
    struct Case
    {
        const char* what;
        juce::String attribute, value; // on SAMPLE, or on EMBEDDED when prefixed with "e:"
        bool restored;                 // embedded audio used
        juce::String expectName;
    };

    // 16777217 is one byte more than 16 * 1024 * 1024. Faulty names are repaired and keep their
    // audio: 600 characters are cut to 512, and an empty name becomes "Sample".
    const std::vector<Case> cases {
        { "good", "", "", true, "tone.wav" },
        { "line break", "e:text", goodText.substring (0, 8) + "\n" + goodText.substring (8), false, "tone.wav" },
        { "= first in a group", "e:text", "=" + goodText.substring (1), false, "tone.wav" },
        { "= second in a group", "e:text", goodText.substring (0, 1) + "=" + goodText.substring (2), false, "tone.wav" },
        { "length differs from bytes", "e:bytes", juce::String (goodBytes.getIntValue() + 1), false, "tone.wav" },
        { "bytes over the cap", "e:bytes", "16777217", false, "tone.wav" },
        { "bytes not a number", "e:bytes", "+12", false, "tone.wav" },
        { "not flac", "e:format", "wav", false, "tone.wav" },
        { "gain below one", "gain", "0.5", false, "tone.wav" },
        { "gain above 64", "gain", "65", false, "tone.wav" },
        { "gain not finite", "gain", "nan", false, "tone.wav" },
        { "gain not a number", "gain", "2x", false, "tone.wav" },
        { "Windows path", "path", "\\\\server\\share\\tone.wav", false, "tone.wav" },
        { "a folder", "path", folder, false, "tone.wav" },
        { "a device", "path", "/dev/zero", false, "tone.wav" },
        { "relative path", "path", "tone.wav", false, "tone.wav" },
        { "long name", "name", juce::String::repeatedString ("n", 600), true, juce::String::repeatedString ("n", 512) },
        { "empty name", "name", "", true, "Sample" },
    };

    for (const auto& c : cases)
    {
        // The copy is deep, so an edit does not carry over into the next case.
        auto state = std::make_unique<juce::XmlElement> (*good);
        auto* sample = state->getChildByName ("SAMPLE");
        auto* embedded = sample->getChildByName ("EMBEDDED");

        if (c.attribute == "e:text")
        {
            // The Base64 is held in a text child of the element. Adding the new text without
            // removing the old would leave both in place, to be read as one string.
            embedded->deleteAllTextElements();
            embedded->addTextElement (c.value);
        }
        else if (c.attribute.startsWith ("e:"))
            embedded->setAttribute (c.attribute.substring (2), c.value);
        else if (c.attribute.isNotEmpty())
            sample->setAttribute (c.attribute, c.value);

        // Anything other than the good case or a renamed one also drops the embedded data.
        if (! c.restored && c.attribute == "path")
            sample->removeChildElement (embedded, true);

        tesk::SampleBank bank;
        tesk::readSampleState (bank, state.get());
        const auto info = bank.slotInfo (0);

        EXPECT_EQ (bank.sample (0) != nullptr, c.restored) << c.what;
        EXPECT_EQ (info.embedded, c.restored) << c.what;
        EXPECT_EQ (info.missing, ! c.restored) << c.what;
        EXPECT_EQ (info.name, c.expectName) << c.what;
        if (! c.restored)
        {
            EXPECT_EQ (info.status, "sample missing: " + c.expectName) << c.what;
        }
    }
}

// Slots count from 1 in the state and from 0 in the bank, so "2" fills index 1. Spaces around the
// number are accepted, letters after it are not. A bad root falls back to 60 and an unusable loop
// becomes 0 to 0, but a bad slot number drops the whole entry, which expectSlot -1 stands for.
TEST (SampleState, SlotNumbersRootsAndLoopsFollowTheAttributeRule)
{
    const auto path = writeWav ("rules.wav", 4800);
    struct Case { juce::String slot, root, loopStart, loopEnd; int expectSlot, expectRoot, expectStart, expectEnd; };

    for (const auto& c : { Case { "2", "64", "100", "3000", 1, 64, 100, 3000 },
                           Case { " 3 ", "-1", "100", "3000", 2, 60, 100, 3000 },
                           Case { "1", "x", "10", "26", 0, 60, 0, 0 },       // passes the check, too short to apply
                           Case { "1", "12", "0", "3000", 0, 12, 0, 0 },     // a start of 0 never loops
                           Case { "1", "12", "3000", "100", 0, 12, 0, 0 },   // start after end
                           Case { "1", "12", "100", "4798", 0, 12, 0, 0 },   // too near the end
                           Case { "4", "60", "0", "0", -1, 0, 0, 0 }, Case { "01x", "60", "0", "0", -1, 0, 0, 0 },
                           Case { "", "60", "0", "0", -1, 0, 0, 0 } })
    {
        juce::XmlElement samples ("samples"); // element names match in any case
        auto* sample = samples.createNewChildElement ("SAMPLE");
        sample->setAttribute ("slot", c.slot);
        sample->setAttribute ("name", "rules.wav");
        sample->setAttribute ("path", path);
        sample->setAttribute ("root", c.root);
        sample->setAttribute ("loopStart", c.loopStart);
        sample->setAttribute ("loopEnd", c.loopEnd);

        // A second entry for the same slot loses to the first.
        auto* second = samples.createNewChildElement ("SAMPLE");
        second->setAttribute ("slot", c.slot);
        second->setAttribute ("name", "second.wav");

        tesk::SampleBank bank;
        tesk::readSampleState (bank, &samples);

        for (int i = 0; i < 3; ++i)
        {
            const auto info = bank.slotInfo (i);
            // With expectSlot -1 this branch covers all three slots, so a dropped entry may not
            // turn up anywhere.
            if (i != c.expectSlot)
            {
                EXPECT_TRUE (info.name.isEmpty()) << c.slot << " slot " << i;
                continue;
            }

            EXPECT_EQ (info.name, "rules.wav") << c.slot;
            ASSERT_NE (bank.sample (i), nullptr) << c.slot;
            EXPECT_EQ (info.rootNote, c.expectRoot) << c.root;
            // The fallback must reach the audio object as well as the record, or the slot would
            // show one root and hold another.
            EXPECT_EQ (bank.sample (i)->rootNote, c.expectRoot) << c.root;
            EXPECT_EQ (info.loopStart, c.expectStart) << c.loopStart << ".." << c.loopEnd;
            EXPECT_EQ (info.loopEnd, c.expectEnd) << c.loopStart << ".." << c.loopEnd;
        }
    }

    // int attributes: the shared rule on its own.
    juce::XmlElement e ("E");
    juce::int64 value = -99;
    e.setAttribute ("v", "-12");
    EXPECT_TRUE (tesk::parseIntAttribute (e, "v", -20, 20, value));
    EXPECT_EQ (value, -12);
    // In turn: a plus sign, a number far out of range, no digits, a decimal point, a space after
    // the minus, and one more than the upper bound of 20.
    for (const auto* bad : { "+3", "1234567890123", "", "3.0", "- 3", "21" })
    {
        e.setAttribute ("v", bad);
        // A failed parse must leave the caller's variable as it was, so a default set beforehand
        // survives.
        value = 7;
        EXPECT_FALSE (tesk::parseIntAttribute (e, "v", -20, 20, value)) << bad;
        EXPECT_EQ (value, 7);
    }
    EXPECT_FALSE (tesk::parseIntAttribute (e, "absent", 0, 1, value));
    EXPECT_EQ (tesk::wavetableNames().size(), 80);
}

// Plays the root note itself, so the sample should run at its recorded speed and sound at 1500 Hz.
// About 0.85 seconds (40960 samples) are needed, well within the two seconds of audio, so the
// sample does not have to loop.
TEST (SampleBank, ALoadedSamplePlaysAtItsRootPitchThroughTheProcessor)
{
    constexpr double kHz = 1500.0;
    constexpr int kOrder = 15, kSize = 1 << kOrder;

    tesk::test::EngineTestRig rig;
    rig.set ("osc1Engine", 2.0f);

    auto data = sineSample (96000, kHz);
    data->setRootNote (64);
    auto record = named ("sine.wav");
    record.rootNote = 64;
    rig.engine().sampleBank.install (0, std::move (data), record);

    rig.noteOn (64);
    std::vector<float> mono;
    // Whole blocks are appended, so mono can end up longer than needed. The analysis skips the
    // first 8192 samples, which keeps the onset of the note out of the measurement.
    while (static_cast<int> (mono.size()) < 8192 + kSize)
    {
        rig.render();
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            mono.push_back (rig.buffer.getSample (0, i) + rig.buffer.getSample (1, i));
    }

    juce::dsp::FFT fft (kOrder);
    std::vector<std::complex<float>> in (kSize), out (kSize);
    // The Hann window fades both ends of the excerpt to zero. This confines the tone to a few bins
    // with a smooth peak, which the interpolation below needs.
    for (int i = 0; i < kSize; ++i)
        in[static_cast<size_t> (i)] = mono[static_cast<size_t> (8192 + i)]
                                      * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / kSize));
    fft.perform (in.data(), out.data(), false);

    // Starting at bin 2 passes over a constant offset, which the window spreads into bin 1, and
    // guarantees that best - 1 is a valid index.
    size_t best = 2;
    for (size_t b = 2; b < kSize / 2; ++b)
        if (std::abs (out[b]) > std::abs (out[best]))
            best = b;

    // A bin is 48000 / 32768 = 1.46 Hz wide, about 1.7 cents at 1500 Hz and too coarse for a limit
    // of 1 cent. A parabola through the log magnitudes of the peak and its neighbours finds the
    // position between bins: equal neighbours add 0, a louder upper one moves the result up.
    const auto a = std::log (std::abs (out[best - 1])), c = std::log (std::abs (out[best])), e = std::log (std::abs (out[best + 1]));
    const auto measured = (static_cast<double> (best) + 0.5 * (a - e) / (a - 2.0 * c + e)) * kRate / kSize;
    // The deviation is in cents, 1200 to the octave, so the limit of 1 is about 0.87 Hz at this
    // pitch.
    EXPECT_NEAR (1200.0 * std::log2 (measured / kHz), 0.0, 1.0) << measured;
}
