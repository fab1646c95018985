/*
 * Checks that a processor's saved host state brings everything back, and that a bad state does no
 * harm. The helpers build processors, fill in parameters, samples and tuning, turn a processor
 * into a state block and back, and render a fixed phrase to one float vector. The tests save from
 * one instance, sometimes edit the XML inside the block, restore it and compare bytes, values or
 * sound. Two instances can be compared by exact equality because they get the same notes at the
 * same frames. Instances share no object, but the linked sample is a real file in the home
 * directory that outlives a test.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/samples/SampleBank.h"
#include "engine/samples/SampleFileLoader.h"
#include "engine/tuning/ScalaParser.h"
#include "processor/HostState.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
constexpr double kRate = 48000.0;
// At 48000 frames a second one block is about 5.3 ms, and render's 40 blocks are 10240 frames,
// about 0.21 s.
constexpr int kBlock = 256;

// Slots are initialised before prepareToPlay, and every test gets its processor here, so compared
// instances start from the same setup.
std::unique_ptr<TeskAudioProcessor> makeProcessor()
{
    auto p = std::make_unique<TeskAudioProcessor>();
    p->initialisePatchSlots();
    p->prepareToPlay (kRate, kBlock);
    return p;
}

juce::MemoryBlock stateOf (TeskAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TeskAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Wraps text the way copyXmlToBinary does, so hostile text reaches the reader unaltered.
juce::MemoryBlock wrapText (const juce::String& text)
{
    // The layout is a 4-byte marker, a 4-byte length that counts the closing zero, the text and
    // that zero. The text therefore starts at byte 8 and the block is 9 bytes longer than the
    // text, which is where the 8 and 9 in the tests come from.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8() + 1));
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String deepNesting (int depth)
{
    juce::String text;
    // One level costs 3 bytes for the opening tag and 4 for the closing one, so a depth of 300000
    // takes 2.1 million bytes. Reserving them at once avoids regrowing the string in the loops.
    text.preallocateBytes (static_cast<size_t> (depth) * 7);
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text;
}

// Takes the value in the parameter's own units and normalises it, since setValueNotifyingHost
// expects 0 to 1. An unknown id fails the test, but ASSERT_NE leaves only this helper and the
// caller carries on.
void setParam (TeskAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::String nineteenTone()
{
    // The header announces 19 notes. The loop writes 18 of them, from 63.15789 cents for step 1
    // upward, and the closing 2/1 is the nineteenth; the unison is implied and not listed. Five
    // decimals keep a point in each number, which marks it as cents and not a ratio.
    juce::String scl = "! nineteen.scl\n19-tone equal\n 19\n!\n";
    for (int i = 1; i < 19; ++i)
        scl << juce::String (1200.0 * i / 19.0, 5) << "\n";
    return scl + "2/1\n";
}

// In order: 12 keys per pattern, notes 0 to 127, pattern starting at note 60, note 69 tuned to 440
// Hz, and degree 19 as the octave. Then come the 12 entries. The x leaves note 62 unmapped, while
// note 64 is entry 4 and gets degree 7, so both notes that render plays are mapped.
const juce::String kKeyboardMap = "! map\n12\n0\n127\n60\n69\n440.0\n19\n0\n2\nx\n5\n7\n9\n11\n12\n14\n16\n18\n17\n";

// Installs a sine of 4800 frames, 0.1 s, as an embedded sample. The audio makes a trip through
// FLAC first, so the slot holds what decoding the stored bytes gives and not the computed sine. A
// restored instance can then match it frame for frame.
void embedSine (TeskAudioProcessor& p, int slot, double hz, float amplitude = 0.25f)
{
    auto data = std::make_unique<tesk::SampleData>();
    data->audio.setSize (1, 4800);
    for (int i = 0; i < 4800; ++i)
        data->audio.setSample (0, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / kRate)));
    data->sampleRate = kRate;

    juce::MemoryBlock flac;
    float gain = 1.0f;
    ASSERT_TRUE (tesk::encodeSampleFlac (*data, flac, gain));
    auto decoded = tesk::loadEmbeddedSample (flac);
    ASSERT_NE (decoded.data, nullptr) << decoded.error;
    // Audio above full scale is encoded scaled down with its factor in gain, so the decoded frames
    // must be multiplied back up to the original level.
    if (gain > 1.0f)
        decoded.data->audio.applyGain (gain);

    tesk::SampleSlot record;
    record.name = "sine.wav";
    // The path leads to no usable file, so a restore that finds this sample must have taken it
    // from the embedded bytes.
    record.path = "/nowhere/sine.wav";
    record.embedded = true;
    record.gain = gain;
    p.engine.sampleBank.install (slot, std::move (decoded.data), record, juce::Base64::toBase64 (flac.getData(), flac.getSize()),
                                 static_cast<juce::int64> (flac.getSize()));
}

// A sample kept on disk and named by path in the state.
void linkSaw (TeskAudioProcessor& p, int slot)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("host-state-test/saw.wav");
    file.getParentDirectory().createDirectory();
    // The file is written once and reused by later calls and runs. After changing the waveform
    // below, delete the old file or it will still be the one loaded.
    if (! file.existsAsFile())
    {
        // A saw with a period of 110 frames, about 436 Hz, running from -0.2 up to just under 0.2.
        juce::AudioBuffer<float> audio (1, 9600);
        for (int i = 0; i < 9600; ++i)
            audio.setSample (0, i, 0.2f * (2.0f * static_cast<float> (i % 110) / 110.0f - 1.0f));
        juce::WavAudioFormat wav;
        // The writer takes over the stream once it is created. It must be destroyed at the end of
        // this block, which completes the file, before loadSampleFile reads it below.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), kRate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    auto loaded = tesk::loadSampleFile (file.getFullPathName());
    ASSERT_NE (loaded.data, nullptr) << loaded.error;
    // The root note is set on the audio data and again in the record, so both must be changed
    // together.
    loaded.data->setRootNote (57);
    tesk::SampleSlot record;
    record.name = "saw.wav";
    record.path = file.getFullPathName();
    record.rootNote = 57;
    // No Base64 text is passed, unlike in embedSine, so the slot has only its path to be restored
    // from.
    p.engine.sampleBank.install (slot, std::move (loaded.data), record);
}

// Every parameter set to a random normalised value, as a host would.
void randomise (TeskAudioProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// The live tree's values as the state writes them, by id.
std::map<std::string, std::string> storedValues (const juce::MemoryBlock& state)
{
    // Values stay as text, so two states compare equal only if each number is written with the
    // same characters. An unreadable state or one without PARAMETERS gives an empty map.
    std::map<std::string, std::string> values;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    if (xml != nullptr && xml->getChildByName ("PARAMETERS") != nullptr)
        for (const auto* param : xml->getChildByName ("PARAMETERS")->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id").toStdString()] = param->getStringAttribute ("value").toStdString();
    return values;
}

// The "hostValue" the live tree of a state keeps for a parameter; NaN when it keeps none.
float storedHostValue (const juce::MemoryBlock& state, const char* id)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    const auto* tree = xml != nullptr ? xml->getChildByName ("PARAMETERS") : nullptr;
    const auto* param = tree != nullptr ? tree->getChildByAttribute ("id", id) : nullptr;
    // NaN equals nothing, itself included, so an EXPECT_EQ on the result fails when the attribute
    // is absent.
    return param != nullptr && param->hasAttribute ("hostValue")
               ? static_cast<float> (param->getDoubleAttribute ("hostValue"))
               : std::numeric_limits<float>::quiet_NaN();
}

// Plays notes 60 and 64 from frame 0 and releases 60 at block 30, frame 7680, while 64 is held to
// the end. The result always has 10240 values. Rendering advances the processor, so compare
// instances that have rendered equally much.
std::vector<float> render (TeskAudioProcessor& p)
{
    std::vector<float> out;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
        }
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        p.processBlock (buffer, midi);
        // The right channel counts half, so swapped channels change the result where a plain sum
        // would hide it.
        for (int i = 0; i < kBlock; ++i)
            out.push_back (buffer.getSample (0, i) + 0.5f * buffer.getSample (1, i));
    }
    return out;
}

// A state that exercises every child: edited parameters, differing slots, an embedded sample,
// a scale and keyboard map.
std::unique_ptr<TeskAudioProcessor> richProcessor()
{
    auto p = makeProcessor();
    setParam (*p, "osc1Engine", 2.0f);
    setParam (*p, "osc2Engine", 2.0f);
    embedSine (*p, 0, 700.0);
    linkSaw (*p, 1);
    p->patchSlotB.setProperty ("patchName", "Other", nullptr);
    // Slot B is made live because a state without the attribute restores to A; only a value other
    // than that fallback shows that it was stored.
    p->liveSlotIsA.store (false);

    juce::String error;
    // EXPECT_TRUE and not ASSERT_TRUE, since the ASSERT macros need a function that returns void.
    EXPECT_TRUE (tesk::parseScalaTuning (p->engine.tuning, nineteenTone(), "nineteen.scl", kKeyboardMap, "map.kbm", error)) << error;
    return p;
}
} // namespace

TEST (HostState, RoundTripGivesIdenticalBytesAndSound)
{
    auto source = richProcessor();
    const auto saved = stateOf (*source);

    auto restored = makeProcessor();
    restore (*restored, saved);

    // Saving again right after the restore must give the same bytes, which covers whatever the
    // state holds, including parts not checked one by one below.
    EXPECT_EQ (stateOf (*restored), saved);
    EXPECT_FALSE (restored->liveSlotIsA.load());
    EXPECT_EQ (restored->patchSlotB.getProperty ("patchName").toString(), "Other");
    EXPECT_NE (restored->engine.tuning.table(), nullptr);
    EXPECT_EQ (restored->engine.tuning.copyInfo().kbmName, "map.kbm");
    ASSERT_NE (restored->engine.sampleBank.sample (0), nullptr);
    EXPECT_TRUE (restored->engine.sampleBank.slotInfo (0).embedded);
    ASSERT_NE (restored->engine.sampleBank.sample (1), nullptr);
    // Slot 1 has no embedded audio, so its status tells that the sample was read again through the
    // stored path.
    EXPECT_EQ (restored->engine.sampleBank.slotInfo (1).status, "restored from the file on disk");
    EXPECT_EQ (restored->engine.sampleBank.slotInfo (1).rootNote, 57);

    // The retuned, sampled notes of the restored instance must match the original's exactly.
    auto original = richProcessor();
    const auto a = render (*original), b = render (*restored);
    ASSERT_EQ (a.size(), b.size());
    float peak = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
        peak = std::max (peak, std::abs (a[i]));
    }
    // Audible, not silence: the patch's delay and reverb mixes take their share of the dry notes.
    EXPECT_GT (peak, 0.004f);
}

TEST (HostState, RefusedStatesChangeNothing)
{
    // One instance takes all the cases in turn and is never rebuilt, so a case that changes it
    // also makes the later ones fail. Look at the first failure.
    auto p = richProcessor();
    const auto before = stateOf (*p);
    // Skips the 8-byte header and drops the closing zero as well, 9 bytes in all, to get the bare
    // XML text.
    const auto beforeText = juce::String::fromUTF8 (static_cast<const char*> (before.getData()) + 8, static_cast<int> (before.getSize()) - 9);

    // The header survives and still declares the full length, but the XML breaks off halfway.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    juce::MemoryBlock garbage (64);
    garbage.fillWith (0x5a);

    // A readable document padded past the whole-state cap.
    auto oversized = wrapText (beforeText.replace ("liveSlotIsA=\"0\"", "liveSlotIsA=\"1\""));
    const auto textBytes = oversized.getSize() - 9;
    oversized.setSize (static_cast<size_t> (tesk::kMaxHostStateBytes) + 16, false);
    // The spaces start on the old closing zero. Left in place, it would end the text early and the
    // padding would not count as part of the document. The last byte is kept for the new zero.
    std::fill (static_cast<char*> (oversized.getData()) + 8 + textBytes, static_cast<char*> (oversized.getData()) + oversized.getSize() - 1, ' ');
    oversized[oversized.getSize() - 1] = 0;
    // The length field must cover the padding too, so it is rewritten as everything after the
    // 8-byte header.
    const auto declared = static_cast<juce::uint32> (oversized.getSize() - 8);
    std::memcpy (static_cast<char*> (oversized.getData()) + 4, &declared, 4);

    // Several cases reuse the real state with liveSlotIsA flipped to 1, so reading one would
    // switch p to slot A and show in the next save. The nested tags are balanced and put before
    // the first PARAM, which leaves that document well formed: its depth is the only reason to
    // refuse it.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        // Each would change something if it were read: p's live slot is B.
        { "empty", {} },
        { "garbage", garbage },
        { "truncated", truncated },
        { "not xml", wrapText ("TESK stateVersion=4") },
        { "wrong root", wrapText ("<PRESET stateVersion=\"4\"/>") },
        { "doctype", wrapText ("<?xml version=\"1.0\"?>\n<!DOCTYPE TESK>\n" + beforeText.fromFirstOccurrenceOf ("?>", false, false)
                                                                                   .replace ("liveSlotIsA=\"0\"", "liveSlotIsA=\"1\"")) },
        { "entities", wrapText ("<!DOCTYPE t [<!ENTITY a \"1111111111\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                "<TESK stateVersion=\"4\" liveSlotIsA=\"&b;\"/>") },
        { "oversized", oversized },
        { "lower-case entity", wrapText ("<TESK><!entity x \"y\"></TESK>") },
        // JUCE's parser recurses once per level: this would exhaust the stack.
        { "nested deep", wrapText (beforeText.replaceFirstOccurrenceOf ("<PARAM ", deepNesting (300000) + "<PARAM ")
                                       .replace ("liveSlotIsA=\"0\"", "liveSlotIsA=\"1\"")) },
    };

    for (const auto& [name, block] : cases)
    {
        restore (*p, block);
        EXPECT_EQ (stateOf (*p), before) << name;
    }
    // The vector is never empty, so what counts here is that processBlock still runs through all
    // 40 blocks after the refusals.
    EXPECT_FALSE (render (*p).empty());
}

TEST (HostState, DamagedPartsAreRepairedAndTheRestRestored)
{
    auto source = richProcessor();
    const auto saved = stateOf (*source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    // getChildByName returns the first match, which is slot 0 with the embedded sine. The damage
    // functions follow the same chain without null checks and rely on this test of it.
    auto* embedded = xml->getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED");
    ASSERT_NE (embedded, nullptr);

    struct Damage
    {
        const char* name;
        std::function<void (juce::XmlElement&)> apply;
    };
    // Each entry spoils one property of slot 0 and leaves the XML well formed, so only the sample
    // may be lost. The byte count is 16 MiB plus one, 16777216 + 1, and the format differs from an
    // accepted name by its capitals.
    const std::vector<Damage> damages {
        { "bad Base64", [] (juce::XmlElement& e) { e.getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->deleteAllTextElements();
                                                   // The old text has to be removed first, because
                                                   // addTextElement appends. The padding sign in second
                                                   // place makes the new text invalid.
                                                   e.getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->addTextElement ("A=AA"); } },
        { "bytes over the cap", [] (juce::XmlElement& e) { e.getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->setAttribute ("bytes", 16777217); } },
        { "gain over the cap", [] (juce::XmlElement& e) { e.getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->setAttribute ("gain", 65); } },
        { "wrong format", [] (juce::XmlElement& e) { e.getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getChildByName ("EMBEDDED")->setAttribute ("format", "FLAC"); } },
    };

    for (const auto& damage : damages)
    {
        // A deep copy for each entry, so that damages do not add up.
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        damage.apply (*copy);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*copy, block);

        auto p = makeProcessor();
        restore (*p, block);
        // The slot keeps its name although its audio is gone, which is how the status can still
        // say what is missing.
        const auto slot = p->engine.sampleBank.slotInfo (0);
        EXPECT_TRUE (slot.missing) << damage.name;
        EXPECT_EQ (slot.status, "sample missing: sine.wav") << damage.name;
        EXPECT_EQ (p->engine.sampleBank.sample (0), nullptr) << damage.name;
        // Everything else still comes back.
        EXPECT_NE (p->engine.tuning.table(), nullptr) << damage.name;
        EXPECT_EQ (p->patchSlotB.getProperty ("patchName").toString(), "Other") << damage.name;
        EXPECT_FALSE (render (*p).empty());
    }

    // Missing children: the parameters stay, the samples and the tuning go, as an older state
    // without them would have it.
    auto p = richProcessor();
    const auto engineBefore = p->parameters.getRawParameterValue ("osc1Engine")->load();
    juce::MemoryBlock bare;
    // The lower-case root is accepted like TESK. A refused document would leave the samples and
    // the tuning in place, and the checks below expect them gone.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("tesk"), bare);
    restore (*p, bare);
    EXPECT_EQ (p->parameters.getRawParameterValue ("osc1Engine")->load(), engineBefore);
    EXPECT_EQ (p->engine.sampleBank.sample (0), nullptr);
    EXPECT_TRUE (p->engine.sampleBank.slotInfo (0).name.isEmpty());
    EXPECT_EQ (p->engine.tuning.table(), nullptr);
    // An absent attribute means slot A, though this instance was on B before the restore.
    EXPECT_TRUE (p->liveSlotIsA.load());
    // An absent revision reads as 0, not as the 1 that a new instance starts with.
    EXPECT_EQ (p->engine.params.reverbDspRev.load(), 0);
}

TEST (HostState, OlderVersionsMigrateWithTheirFlags)
{
    struct Case
    {
        const char* version; // null: attribute absent
        // The flags expected after the restore. Each turns off from a certain version on: satMix
        // from 2, engine from 3, chordGlide and engine10 from 4. A missing version counts like
        // version 1.
        bool satMix, engine, chordGlide, engine10;
    };
    const Case cases[] {
        { nullptr, true, true, true, true },
        { "1", true, true, true, true },
        { "2", false, true, true, true },
        { "3", false, false, true, true },
        { "4", false, false, false, false },
    };

    auto source = makeProcessor();
    const auto saved = stateOf (*source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    for (const auto& c : cases)
    {
        // The documents differ in their version attribute alone, so any difference in the flags
        // comes from it.
        juce::XmlElement doc (*xml);
        if (c.version == nullptr)
            doc.removeAttribute ("stateVersion");
        else
            doc.setAttribute ("stateVersion", c.version);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (doc, block);

        auto p = makeProcessor();
        restore (*p, block);
        const auto label = c.version != nullptr ? c.version : "absent";
        // The flags belong to each patch, so the live tree and both slots must carry them. A
        // property that is absent counts as false.
        for (const auto* tree : { &p->parameters.state, &p->patchSlotA, &p->patchSlotB })
        {
            EXPECT_EQ (static_cast<bool> (tree->getProperty ("satMixLegacy", false)), c.satMix) << label;
            EXPECT_EQ (static_cast<bool> (tree->getProperty ("engineLegacy", false)), c.engine) << label;
            EXPECT_EQ (static_cast<bool> (tree->getProperty ("chordGlideLegacy", false)), c.chordGlide) << label;
            EXPECT_EQ (static_cast<bool> (tree->getProperty ("engine10Legacy", false)), c.engine10) << label;
        }
        // The engine has its own copies of the flags, which must agree with the live tree after
        // the restore.
        EXPECT_EQ (p->engine.params.satMixLegacy.load() != 0, c.satMix) << label;
        EXPECT_EQ (p->engine.params.engineLegacy.load() != 0, c.engine) << label;
        EXPECT_EQ (p->engine.params.chordGlideLegacy.load() != 0, c.chordGlide) << label;
        EXPECT_EQ (p->engine.params.engine10Legacy.load() != 0, c.engine10) << label;
        // A restore must leave no undo step behind, or an undo could take the user back to before
        // it.
        EXPECT_FALSE (p->undoManager.canUndo()) << label;
    }
}

TEST (HostState, RootAttributesReadAsDocumented)
{
    EXPECT_EQ (makeProcessor()->engine.params.reverbDspRev.load(), 1);

    struct Case
    {
        const char* live;
        const char* reverb;
        bool liveIsA;
        int revision;
    };
    // The flag goes by its first character after any blanks: t or y in either case, or 1, means
    // true. The revision is limited to 0 and 1, so 7 becomes 1 and -3 becomes 0.
    const Case cases[] {
        { nullptr, nullptr, true, 0 },
        { "false", "7", false, 1 },
        { " yes", "-3", true, 0 },
        { "0", "1", false, 1 },
        { "True", "0", true, 0 },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement doc ("tesk");
        doc.setAttribute ("stateVersion", 4);
        if (c.live != nullptr)
            doc.setAttribute ("liveSlotIsA", c.live);
        if (c.reverb != nullptr)
            doc.setAttribute ("reverbDspRev", c.reverb);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (doc, block);

        auto p = makeProcessor();
        // Starts from the opposite of the expected result, so a restore that leaves the flag alone
        // fails.
        p->liveSlotIsA.store (! c.liveIsA);
        restore (*p, block);
        EXPECT_EQ (p->liveSlotIsA.load(), c.liveIsA) << (c.live != nullptr ? c.live : "absent");
        EXPECT_EQ (p->engine.params.reverbDspRev.load(), c.revision) << (c.reverb != nullptr ? c.reverb : "absent");

        juce::XmlElement written ("TESK");
        tesk::writeReverbRevision (*p, written);
        // Revision 0 is written as no attribute at all, which reads back as 0 again.
        EXPECT_EQ (written.hasAttribute ("reverbDspRev"), c.revision != 0);
    }
}

TEST (HostState, NonFiniteValuesTakeTheirDefaults)
{
    const auto saved = stateOf (*makeProcessor());
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    struct Damage
    {
        const char* id;
        const char* text;
        float offDefault; // set before the restore, so that the default must come from the repair
    };
    // Mixes signs, capitals and kinds of parameter, because a repair that handles only one
    // spelling or only continuous values would miss some.
    const Damage damages[] { { "outGain", "nan", -30.0f },    { "osc1Level", "inf", 0.2f }, { "flt1Cutoff", "-inf", 300.0f },
                             { "osc1On", "NaN", 0.0f },       { "polyMax", "inf", 2.0f },   { "osc1Engine", "nan", 1.0f },
                             { "env1Attack", "-nan", 2.0f } };

    auto* slotA = xml->getChildByName ("SLOTA");
    ASSERT_NE (slotA, nullptr);
    // The live tree and the one inside slot A are both damaged; slot B stays as saved.
    for (auto* tree : { xml->getChildByName ("PARAMETERS"), slotA->getFirstChildElement() })
    {
        ASSERT_NE (tree, nullptr);
        for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            for (const auto& damage : damages)
                if (param->getStringAttribute ("id") == damage.id)
                    param->setAttribute ("value", damage.text);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    auto p = makeProcessor();
    for (const auto& damage : damages)
        setParam (*p, damage.id, damage.offDefault);
    restore (*p, block);

    for (const auto& damage : damages)
    {
        const auto* parameter = p->parameters.getParameter (damage.id);
        // getDefaultValue is normalised while the raw value is in the parameter's own units, hence
        // the conversion.
        EXPECT_EQ (p->parameters.getRawParameterValue (damage.id)->load(), parameter->convertFrom0to1 (parameter->getDefaultValue()))
            << damage.id;
    }

    const auto out = render (*p);
    // std::max keeps m when x is NaN, since the comparison is false. Output made up of NaN would
    // leave the peak at 0 and fail the check below.
    const auto peak = std::accumulate (out.begin(), out.end(), 0.0f, [] (float m, float x) { return std::max (m, std::abs (x)); });
    EXPECT_GT (peak, 0.01f);

    const auto resaved = stateOf (*p);
    const auto written = juce::AudioProcessor::getXmlFromBinary (resaved.getData(), static_cast<int> (resaved.getSize()));
    ASSERT_NE (written, nullptr);
    int values = 0;
    for (const auto* tree : { written->getChildByName ("PARAMETERS"), written->getChildByName ("SLOTA")->getFirstChildElement(),
                              written->getChildByName ("SLOTB")->getFirstChildElement() })
        for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
        {
            ++values;
            const auto text = param->getStringAttribute ("value");
            // Both nan and inf contain the letter n, so the text test catches them however the
            // number is parsed.
            EXPECT_TRUE (std::isfinite (text.getDoubleValue()) && ! text.containsIgnoreCase ("n")) << param->getStringAttribute ("id") << " " << text;
        }
    // Three trees with 381 parameters each, 1143 in all. This also proves that the loop did not
    // run over empty trees. Adding or removing a parameter means changing the number.
    EXPECT_EQ (values, 3 * 381);
}

TEST (HostState, RandomValuesSaveRestoreAndSaveAgainByteForByte)
{
    // The fixed seed makes a failing round repeatable. The generator carries on from round to
    // round, so each one gets other values.
    juce::Random random (20260);

    for (int round = 0; round < 10; ++round)
    {
        auto source = makeProcessor();
        randomise (*source, random);
        const auto saved = stateOf (*source);

        auto restored = makeProcessor();
        restore (*restored, saved);
        const auto again = stateOf (*restored);
        // Compared before the raw bytes because a mismatch here prints ids and values, which a
        // differing block does not.
        EXPECT_EQ (storedValues (again), storedValues (saved)) << "round " << round;
        EXPECT_EQ (again, saved) << "round " << round;

        for (const auto* parameter : source->getParameters())
        {
            // The cast is to a reference, so a parameter without an id throws here instead of
            // being skipped.
            const auto& id = dynamic_cast<const juce::AudioProcessorParameterWithID&> (*parameter).paramID;
            EXPECT_EQ (restored->parameters.getRawParameterValue (id)->load(), source->parameters.getRawParameterValue (id)->load()) << id;
        }
    }
}

TEST (HostState, RestoreBringsBackWhatAHostReadBeforeTheSave)
{
    juce::Random random (417);
    auto p = makeProcessor();
    // The same parameter objects serve before and after the restore, so an index in read always
    // means the same parameter.
    const auto parameters = p->getParameters();

    for (int round = 0; round < 3; ++round)
    {
        // A host's view of the instance after a restore: then it reads what the instance holds.
        randomise (*p, random);
        restore (*p, stateOf (*p));

        std::vector<float> read;
        for (const auto* parameter : parameters)
            read.push_back (parameter->getValue());
        const auto saved = stateOf (*p);

        // Moves everything away from the saved values, so that the match below can only come from
        // the restore.
        randomise (*p, random);
        restore (*p, saved);

        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ (parameters[static_cast<int> (i)]->getValue(), read[i])
                << dynamic_cast<const juce::AudioProcessorParameterWithID&> (*parameters[static_cast<int> (i)]).paramID;
        EXPECT_EQ (stateOf (*p), saved);
    }
}

// A state keeps, as "hostValue", the normalised value a host left a switch, choice or whole number
// at between its steps. One without the stored step (a hand-edited file), out of range or on a
// continuous parameter is ignored: the step plays, the host reads it, the next save drops it.
TEST (HostState, HostValueIsKeptOnlyWithItsStoredStep)
{
    // With osc1On stored as 1, 0.649537 is nearest to step 1 and is kept, while 0.113063 is
    // nearest to 0 and is ignored. The same 0.649537 is ignored when the stored value is 0. The
    // remaining rows are out of range, not a number, or on a continuous parameter.
    const struct
    {
        const char* id;
        float value;
        const char* hostValue;
        bool kept;
    } cases[] { { "osc1On", 1.0f, "0.649537", true },     { "osc1Engine", 1.0f, "0.4", true },
                { "osc1On", 1.0f, "0.113063", false },    { "osc1On", 0.0f, "0.649537", false },
                { "osc1Engine", 2.0f, "0.113063", false }, { "osc1Oct", 1.0f, "0.2", false },
                { "osc1On", 1.0f, "1.5", false },         { "osc1On", 0.0f, "-0.1", false },
                { "osc1On", 1.0f, "nan", false },         { "flt1Cutoff", 20000.0f, "0.2", false } };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.id) + " at " + juce::String (c.value) + " with " + c.hostValue;
        auto source = makeProcessor();
        setParam (*source, c.id, c.value);
        const auto plain = stateOf (*source);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (plain.getData(), static_cast<int> (plain.getSize()));
        ASSERT_NE (xml, nullptr);
        auto* param = xml->getChildByName ("PARAMETERS")->getChildByAttribute ("id", c.id);
        ASSERT_NE (param, nullptr) << what;
        // setParam lands exactly on a step, so the unedited state has nothing to keep. That makes
        // it the reference for the ignored cases.
        ASSERT_FALSE (param->hasAttribute ("hostValue")) << what;
        param->setAttribute ("hostValue", c.hostValue);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);

        auto withHostValue = makeProcessor();
        // The twin gets the state without the attribute, to show that hostValue never alters the
        // sound.
        auto withStepOnly = makeProcessor();
        restore (*withHostValue, edited);
        restore (*withStepOnly, plain);
        // Nothing that follows a restore steps the value again.
        withHostValue->refreshState();
        withHostValue->undoManager.undo();

        auto* parameter = withHostValue->parameters.getParameter (c.id);
        const auto step = parameter->convertTo0to1 (c.value);
        // The host reads the fraction only if it was kept, otherwise the normalised step. The
        // value the engine uses, checked next, is the step in both cases.
        EXPECT_EQ (parameter->getValue(), c.kept ? juce::String (c.hostValue).getFloatValue() : step) << what;
        EXPECT_EQ (withHostValue->parameters.getRawParameterValue (c.id)->load(), c.value) << what;
        EXPECT_EQ (render (*withHostValue), render (*withStepOnly)) << what;

        const auto saved = stateOf (*withHostValue);
        // A kept value is written again with enough digits to read back as the same float. An
        // ignored one leaves no trace, so the save equals the unedited state byte for byte.
        if (c.kept)
            EXPECT_EQ (storedHostValue (saved, c.id), parameter->getValue()) << what;
        else
            EXPECT_EQ (saved, plain) << what;
    }
}

TEST (HostState, EmbeddedSampleGainReadsBackExactly)
{
    // Audio that peaks above full scale is embedded at full scale with its peak as the gain, a
    // number that six digits do not hold.
    auto source = makeProcessor();
    // 480 Hz peaks on a sample, at exactly the amplitude.
    embedSine (*source, 0, 480.0, 1.2345678f);
    const auto gain = source->engine.sampleBank.slotInfo (0).gain;
    // One period is 48000 / 480 = 100 frames, so frame 25 lies exactly on the crest and the peak
    // is the amplitude itself. Six digits would store 1.23457, a different float.
    ASSERT_EQ (gain, 1.2345678f);

    const auto saved = stateOf (*source);
    auto restored = makeProcessor();
    restore (*restored, saved);

    ASSERT_TRUE (restored->engine.sampleBank.slotInfo (0).embedded);
    EXPECT_EQ (restored->engine.sampleBank.slotInfo (0).gain, gain);
    const auto* a = source->engine.sampleBank.sample (0);
    const auto* b = restored->engine.sampleBank.sample (0);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (a->audio.getNumSamples(), b->audio.getNumSamples());
    // Both sides multiply the same decoded audio by their gain, so a gain that lost its last
    // digits would show up in the frames.
    for (int i = 0; i < a->audio.getNumSamples(); ++i)
        ASSERT_EQ (a->audio.getSample (0, i), b->audio.getSample (0, i)) << "frame " << i;
    EXPECT_EQ (stateOf (*restored), saved);

    // Still a plain decimal number.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    const auto text = xml->getChildByName ("SAMPLES")->getChildByName ("SAMPLE")->getStringAttribute ("gain");
    // Allows digits and a point only, which rules out an exponent such as 1e-05 as well as a sign.
    EXPECT_TRUE (text.containsOnly ("0123456789.")) << text;
}
