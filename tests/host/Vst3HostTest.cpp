// What a DAW sees of the built bundle: its identity, its parameters, a played note and a restored
// state, all through JUCE's own VST3 hosting.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "tests/host/HostedPlugin.h"
#include "tests/support/ParameterTable.h"

namespace
{
using tesk::host::HostedPlugin;
using tesk::host::kBlockSize;
using tesk::host::instrumentState;
using tesk::test::ParameterKind;
using tesk::test::ParameterRow;
using tesk::test::parameterTable;

// The VST3 wrapper adds a proxy for every controller (128 plus aftertouch and pitch bend) on each
// of the 16 channels; MIDI learn sees host controllers through them.
constexpr int kControllerProxies = 16 * 130;

// Defaults cross VST3 as doubles made from JUCE's float normalisation, so they match the table to
// float precision, not exactly.
constexpr float kNormalisedTolerance = 1.0e-6f;

// The normalised default a host must see: JUCE skews a float range so that its centre sits at 0.5.
float expectedNormalisedDefault (const ParameterRow& row)
{
    // The sums run in double, so the expected value takes on no float rounding until the final
    // cast.
    const auto span = static_cast<double> (row.maxValue) - static_cast<double> (row.minValue);
    const auto proportion = (static_cast<double> (row.defaultValue) - static_cast<double> (row.minValue)) / span;

    // A centre of zero or less marks a linear range, and the stepped kinds are linear too: their
    // default is simply its share of the span.
    if (row.kind != ParameterKind::floating || row.centre <= 0.0f)
        return static_cast<float> (proportion);

    const auto centreProportion = (static_cast<double> (row.centre) - static_cast<double> (row.minValue)) / span;
    // The skew is the power that takes the centre's share to 0.5. For a range of 0 to 10 with its
    // centre at 1 the share is 0.1 and the skew about 0.301, so a default of 1 gives 0.5 and a
    // default of 5 gives about 0.81. The centre has to lie strictly between the ends, or the
    // logarithms have no usable value.
    const auto skew = std::log (0.5) / std::log (centreProportion);
    return static_cast<float> (std::pow (proportion, skew));
}

// What a host learns of a parameter's kind: choices, switches and whole numbers come in steps,
// with the texts of their steps; floats are continuous.
void expectKindAsHostsSeeIt (const juce::AudioProcessorParameter& parameter, const ParameterRow& row)
{
    switch (row.kind)
    {
        case ParameterKind::floating: EXPECT_FALSE (parameter.isDiscrete()); break;
        case ParameterKind::choice:   EXPECT_EQ (parameter.getNumSteps(), row.numChoices); break;
        case ParameterKind::boolean:  EXPECT_EQ (parameter.getNumSteps(), 2); break;
        case ParameterKind::integer:
        {
            // Both ends count as steps: a range of 1 to 16 has 16 of them, and step k sits at k /
            // 15.
            const auto steps = static_cast<int> (row.maxValue - row.minValue) + 1;
            EXPECT_TRUE (parameter.isDiscrete());
            // The loop below places each step by this count, so a wrong one would fail every text.
            // The assertion leaves just this helper; the caller goes on to the next parameter.
            ASSERT_EQ (parameter.getNumSteps(), steps);
            for (int k = 0; k < steps; ++k)
                EXPECT_EQ (parameter.getText (static_cast<float> (k) / static_cast<float> (steps - 1), 128),
                           juce::String (static_cast<int> (row.minValue) + k));
            break;
        }
    }
}

// Hosts find the instrument of a saved session by its class id, which JUCE's wrapper builds from
// the maker's and the plug-in's four-letter codes; the host hashes the id, as signed chars, into
// the description's deprecatedUid.
int expectedClassIdHash()
{
    // The last eight bytes spell the two codes. Changing either gives the class another id, and
    // sessions saved with the old one no longer find the instrument.
    const unsigned char classId[] = { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                      'M',  'r',  'v',  'n',  'T',  'e',  's',  'k' };
    // Unsigned, so that the multiplication wraps at 32 bits instead of overflowing a signed
    // integer.
    juce::uint32 hash = 0;

    // The sign matters for bytes of 0x80 and above: 0xAB counts as -85, so the hash after the
    // first step is 0xFFFFFFAB and not 0xAB.
    for (const auto byte : classId)
        hash = hash * 31 + static_cast<juce::uint32> (static_cast<signed char> (byte));

    return static_cast<int> (hash);
}

// A nineteen-tone equal scale and a keyboard map, as a user would load them from files.
juce::String nineteenToneScale()
{
    juce::String scl = "! nineteen.scl\n19-tone equal\n 19\n!\n";
    // Writes 18 lines in cents, the first 63.15789. The closing 2/1 is the nineteenth note, which
    // makes up the count declared in the heading.
    for (int i = 1; i < 19; ++i)
        scl << juce::String (1200.0 * i / 19.0, 5) << "\n";
    return scl + "2/1\n";
}

// In Scala's keyboard map format this is a pattern of 12 keys starting at note 60, with note 69
// tuned to 440 Hz and the pattern repeating every 19 degrees. The entry "x" leaves its key
// unmapped, here note 62. Note 66, which the chord below plays, is the seventh entry and so sounds
// degree 11, where an ordinary keyboard would be at 6 semitones.
const char* const kKeyboardMap = "! map\n12\n0\n127\n60\n69\n440.0\n19\n0\n2\nx\n5\n7\n9\n11\n12\n14\n16\n18\n17\n";

juce::AudioBuffer<float> sine (double hz, int frames)
{
    juce::AudioBuffer<float> audio (1, frames);
    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / tesk::host::kSampleRate)));
    return audio;
}

// Writes mono, 16-bit audio. The writer owns the stream once it is created, and both go when the
// function returns; that completes the file or memory block, so callers may read its size straight
// afterwards.
bool writeAudio (juce::AudioFormat& format, juce::OutputStream* stream, const juce::AudioBuffer<float>& audio)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, tesk::host::kSampleRate, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The new element belongs to the given parent; the returned pointer is for adding more to it and
// lasts as long as the parent does.
juce::XmlElement* addSample (juce::XmlElement& samples, int slot, const juce::String& name, const juce::String& path)
{
    auto* sample = samples.createNewChildElement ("SAMPLE");
    sample->setAttribute ("slot", slot);
    sample->setAttribute ("name", name);
    sample->setAttribute ("path", path);
    sample->setAttribute ("root", 60);
    sample->setAttribute ("loopStart", 0);
    sample->setAttribute ("loopEnd", 0);
    return sample;
}

// The reverse of instrumentState: the XML becomes JUCE's binary form, then Base64 text under
// "IComponent", then binary again as the host's own block. Both have to agree on these layers, or
// a state edited by a test would not reach the instrument.
void setInstrumentState (juce::AudioPluginInstance& instance, const juce::XmlElement& state)
{
    juce::MemoryBlock component, hostState;
    juce::AudioProcessor::copyXmlToBinary (state, component);
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    instance.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
}

// A new instance starts on a factory sound; the tests of the plain voice first return every
// parameter, route depths included, to its default as a host's "reset" would.
void setEveryParameterToItsDefault (juce::AudioPluginInstance& instance)
{
    // The bypass and the controller proxies are not in this list and keep their values.
    for (auto* parameter : HostedPlugin::ownParameters (instance))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// The same notes through each instance, channels appended one after the other.
std::vector<float> renderChord (juce::AudioPluginInstance& instance)
{
    // Renders 24 blocks of 512 frames, 0.256 s at 48 kHz. Note 60 is released at block 16, about
    // 171 ms in, while note 66 is held to the end, so the result covers attack, hold and part of a
    // release. For each block the samples of channel 0 come first, then those of channel 1.
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), kBlockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 24; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 66, 0.8f), 5);
        }
        if (block == 16)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

        instance.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlockSize);
    }
    return out;
}

// Gives each test its own host. The instances are locals of the test bodies, so they are gone
// before the host is.
class Vst3Host : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = host.createInstance (error);
        // A fatal assertion cannot be used in a function that returns a value. This one records
        // the reason and still returns null, so each test has to assert on the pointer before
        // using it.
        EXPECT_NE (instance, nullptr) << "cannot load " << tesk::host::bundleUnderTest().getFullPathName()
                                      << ": " << error;
        return instance;
    }

    HostedPlugin host;
};

TEST_F (Vst3Host, ScanShowsTheInstrumentsIdentity)
{
    const auto found = host.scan();
    // Fatal, because the next line dereferences the first entry.
    ASSERT_EQ (found.size(), 1) << tesk::host::bundleUnderTest().getFullPathName();
    const auto& description = *found.getFirst();

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Tesk Synthesizer");
    EXPECT_EQ (description.descriptiveName, "Tesk Synthesizer");
    EXPECT_EQ (description.manufacturerName, "Morvane Audio");
    EXPECT_EQ (description.version, "1.1.7");
    // JUCE's host reports the class's sub-categories as they are.
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    // The expected hash is worked out from the codes above, so a changed code fails here even if
    // all the names still match.
    EXPECT_EQ (description.deprecatedUid, expectedClassIdHash());
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Host, InstanceTakesMidiAndPlaysStereo)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST_F (Vst3Host, ListsEveryParameterInOrderWithItsDefault)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    // 16 channels of 130 controllers make 2080 proxies. They are counted apart because
    // ownParameters drops them from the list compared below.
    EXPECT_EQ (HostedPlugin::countControllerProxies (*instance), kControllerProxies);

    const auto parameters = HostedPlugin::ownParameters (*instance);
    // Rows and parameters are paired by position from here on, so a different count has to stop
    // the test before the loop indexes past the shorter list.
    ASSERT_EQ (parameters.size(), parameterTable.size());

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        const auto& parameter = *parameters[i];
        // Counts from 1, so the first row of the table is reported as parameter 1.
        SCOPED_TRACE (juce::String ("parameter ") + juce::String (static_cast<int> (i) + 1) + " " + row.id);

        EXPECT_EQ (parameter.getName (128), juce::String (row.name));
        EXPECT_TRUE (parameter.isAutomatable());
        EXPECT_NEAR (parameter.getDefaultValue(), expectedNormalisedDefault (row), kNormalisedTolerance);
        EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), 128), juce::String (row.defaultText));
        expectKindAsHostsSeeIt (parameter, row);
    }
}

TEST_F (Vst3Host, PlaysANoteThatSoundsAndDiesAway)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    setEveryParameterToItsDefault (*instance);

    // 0.12 s of release on the default patch: 40 blocks leave it well over a quarter second to fade.
    constexpr int numBlocks = 48;
    // The release falls at frame 8 * 512 + 300 = 4396 of 24576. That leaves about 0.42 s, of which
    // the release takes 0.12 s.
    constexpr int noteOffBlock = 8;
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
    juce::MidiBuffer midi;
    float heldPeak = 0.0f;
    float lastPeak = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        // Without this the events of an earlier block could be sent again with the next one.
        midi.clear();

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 17);
        if (block == noteOffBlock)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);

        instance->processBlock (buffer, midi);

        // Checked sample by sample, because a NaN could go unnoticed in the peaks: std::max keeps
        // its first argument when the second is NaN.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, s))) << "block " << block << " channel " << c;

        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        // Blocks 0 to 7 make up the held peak. The block with the note-off is left out, and after
        // the loop lastPeak is that of block 47.
        if (block < noteOffBlock)
            heldPeak = std::max (heldPeak, peak);
        lastPeak = peak;
    }

    EXPECT_GT (heldPeak, 0.01f);
    // A thousandth of the held peak is 60 dB down.
    EXPECT_LT (lastPeak, heldPeak * 1.0e-3f);
}

TEST_F (Vst3Host, SecondInstanceRestoresTheFirstOnesState)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The second instance is left on its start-up sound, so the restore has to replace every value
    // that differs and not just the six changed below.
    setEveryParameterToItsDefault (*first);
    const auto firstParameters = HostedPlugin::ownParameters (*first);
    const auto secondParameters = HostedPlugin::ownParameters (*second);
    ASSERT_EQ (firstParameters.size(), parameterTable.size());
    ASSERT_EQ (secondParameters.size(), parameterTable.size());

    // One of each kind, and a skewed range; the values are steps of the discrete ones.
    struct Change
    {
        const char* id;
        float normalised;
    };
    // 4/15 is the fifth of sixteen evenly spaced steps. A value between the steps of a stepped
    // parameter might be rounded on its way to the instrument and spoil the comparison with what
    // was written.
    const Change changes[] = { { "osc1Level", 0.25f },  { "osc2On", 1.0f },  { "osc1Engine", 0.5f },
                               { "osc1UniCount", 4.0f / 15.0f }, { "flt1Cutoff", 0.3f }, { "lfo4Fade", 0.9f } };

    for (const auto& change : changes)
    {
        const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                       [&] (const ParameterRow& r) { return std::string_view (r.id) == change.id; });
        ASSERT_NE (row, parameterTable.end()) << change.id;
        // The table and the parameter list share one order, so the row's offset in the table is
        // also the parameter's index.
        auto& parameter = *firstParameters[static_cast<std::size_t> (row - parameterTable.begin())];
        // A change to the value already held would test nothing, so the test insists on a real
        // difference first.
        ASSERT_GT (std::abs (parameter.getValue() - change.normalised), kNormalisedTolerance) << change.id;

        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (change.normalised);
        parameter.endChangeGesture();
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        EXPECT_NEAR (secondParameters[i]->getValue(), firstParameters[i]->getValue(), kNormalisedTolerance)
            << parameterTable[i].id;

    juce::MemoryBlock restored;
    // Saving again and comparing bytes also covers what the loop above cannot see, the parts of
    // the state that are not host parameters.
    second->getStateInformation (restored);
    EXPECT_TRUE (restored == state) << "state of " << state.getSize() << " bytes came back as "
                                    << restored.getSize() << " bytes";
}

TEST_F (Vst3Host, SecondInstanceRestoresSamplesTuningAndBothSlotsAndPlaysTheSame)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Both oscillators play samples: the first an embedded one, the second one linked on disk.
    const auto firstParameters = HostedPlugin::ownParameters (*first);
    ASSERT_EQ (firstParameters.size(), parameterTable.size());
    for (const auto* id : { "osc1Engine", "osc2Engine", "osc2On" })
    {
        const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                       [&] (const ParameterRow& r) { return std::string_view (r.id) == id; });
        ASSERT_NE (row, parameterTable.end()) << id;
        // 1.0 selects the last engine in the list, which is the one that plays samples, and
        // switches the second oscillator on.
        firstParameters[static_cast<std::size_t> (row - parameterTable.begin())]->setValueNotifyingHost (1.0f);
    }

    // Read after the parameters are set, so the XML already carries them. The test adds to this
    // copy and loads the whole back.
    auto xml = instrumentState (*first);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasTagName ("TESK"));

    const auto linked = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("vst3-host-test/low.wav");
    ASSERT_TRUE (linked.getParentDirectory().createDirectory());
    // JUCE's FileOutputStream appends to a file that exists, so one left by an earlier run would
    // come before the new audio.
    linked.deleteFile();
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudio (wav, new juce::FileOutputStream (linked), sine (220.0, 9600)));

    juce::MemoryBlock flac;
    juce::FlacAudioFormat flacFormat;
    // The false makes the stream replace the block's contents instead of appending to them.
    ASSERT_TRUE (writeAudio (flacFormat, new juce::MemoryOutputStream (flac, false), sine (700.0, 4800)));

    auto* samples = xml->createNewChildElement ("SAMPLES");
    // Nothing is expected at this path, so the sound has to come from the FLAC data embedded
    // below.
    auto* embedded = addSample (*samples, 1, "high.flac", "/nowhere/high.flac");
    embedded->setAttribute ("gain", "1");
    auto* data = embedded->createNewChildElement ("EMBEDDED");
    data->setAttribute ("format", "flac");
    data->setAttribute ("bytes", static_cast<int> (flac.getSize()));
    data->addTextElement (juce::Base64::toBase64 (flac.getData(), flac.getSize()));
    // This one has no embedded data; only its path leads to the audio, so the file has to stay in
    // place until both instances have loaded it.
    addSample (*samples, 2, "low.wav", linked.getFullPathName());

    auto* tuning = xml->createNewChildElement ("TUNING");
    tuning->setAttribute ("sclName", "nineteen.scl");
    tuning->setAttribute ("kbmName", "map.kbm");
    tuning->createNewChildElement ("SCL")->addTextElement (nineteenToneScale());
    tuning->createNewChildElement ("KBM")->addTextElement (kKeyboardMap);

    auto* slotB = xml->getChildByName ("SLOTB");
    ASSERT_NE (slotB, nullptr);
    ASSERT_NE (slotB->getFirstChildElement(), nullptr);
    // A name of its own tells slot B apart from the other trees. If the slot were rebuilt from
    // another tree on loading, the check on "Other" below would fail.
    slotB->getFirstChildElement()->setAttribute ("patchName", "Other");
    xml->setAttribute ("liveSlotIsA", "0");

    setInstrumentState (*first, *xml);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // What the first instance saves is parsed again before the second one sees it. A part dropped
    // on loading would be missing from both instances, and comparing them with each other would
    // not show that.
    const auto kept = instrumentState (*first);
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (kept->getChildByName ("TUNING"), nullptr);
    EXPECT_EQ (kept->getChildByName ("TUNING")->getStringAttribute ("kbmName"), "map.kbm");
    ASSERT_NE (kept->getChildByName ("SAMPLES"), nullptr);
    juce::StringArray names;
    // The suffix is added where audio is embedded, so the expected text also proves that the
    // linked sample is still a link after the save.
    for (const auto* sample : kept->getChildByName ("SAMPLES")->getChildWithTagNameIterator ("SAMPLE"))
        names.add (sample->getStringAttribute ("name") + (sample->getChildByName ("EMBEDDED") != nullptr ? " embedded" : ""));
    EXPECT_EQ (names.joinIntoString (", "), "high.flac embedded, low.wav");
    ASSERT_NE (kept->getChildByName ("SLOTB"), nullptr);
    EXPECT_EQ (kept->getChildByName ("SLOTB")->getFirstChildElement()->getStringAttribute ("patchName"), "Other");

    // The second instance gets the bytes the first one saved, not the XML edited by hand, so the
    // instrument's own writing and reading are both tested.
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_TRUE (restored == state) << "state of " << state.getSize() << " bytes came back as "
                                    << restored.getSize() << " bytes";

    // The retuned, sampled notes of the restored instance must match the original's exactly.
    const auto a = renderChord (*first);
    const auto b = renderChord (*second);
    ASSERT_EQ (a.size(), b.size());
    float peak = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // Fatal, so a mismatch reports the first differing sample and not thousands of them.
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
        peak = std::max (peak, std::abs (a[i]));
    }
    // Audible, not silence: the patch's delay and reverb mixes take their share of the dry notes.
    EXPECT_GT (peak, 0.004f);
}
} // namespace

namespace
{
// Draws one number for each parameter in list order, so a fixed seed gives the same values on
// every run as long as the list stays the same. The values ignore steps, and a stepped parameter
// can be handed one between two of them.
void randomise (const std::vector<juce::AudioProcessorParameter*>& parameters, juce::Random& random)
{
    for (auto* parameter : parameters)
        parameter->setValue (random.nextFloat());
}

// Keeps the values as the text found in the state, so a difference in the last digit counts. Being
// keyed by id, a failed comparison shows which parameter moved. A state that cannot be read gives
// an empty map.
std::map<std::string, std::string> storedValues (juce::AudioPluginInstance& instance)
{
    std::map<std::string, std::string> values;
    if (const auto xml = instrumentState (instance))
        if (const auto* tree = xml->getChildByName ("PARAMETERS"))
            for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
                values[param->getStringAttribute ("id").toStdString()] = param->getStringAttribute ("value").toStdString();
    return values;
}

void restoreState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

TEST_F (Vst3Host, RandomValuesSaveRestoreAndSaveAgainByteForByte)
{
    // Created outside the loop, so each of the four rounds goes on with new values while the whole
    // run stays repeatable.
    juce::Random random (7103);

    for (int round = 0; round < 4; ++round)
    {
        const auto first = load();
        const auto second = load();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        const auto parameters = HostedPlugin::ownParameters (*first);
        ASSERT_EQ (parameters.size(), parameterTable.size());
        randomise (parameters, random);

        // Values whose last digits JUCE's own skewed mapping does not bring back.
        const std::pair<const char*, float> walking[] { { "glideTime", 0.417304814f }, { "osc2UniDetune", 0.486345112f },
                                                        { "flt1Cutoff", 0.280443996f }, { "env1Release", 0.494843096f } };
        // These replace four of the random values in the first round; the later rounds stay wholly
        // random.
        if (round == 0)
            for (const auto& [id, normalised] : walking)
                for (std::size_t i = 0; i < parameterTable.size(); ++i)
                    if (std::string_view (parameterTable[i].id) == id)
                        parameters[i]->setValue (normalised);

        const auto state = stateOf (*first);
        restoreState (*second, state);

        // The maps come first because their failure names the parameter; the byte comparison after
        // them covers the rest of the state.
        EXPECT_EQ (storedValues (*second), storedValues (*first)) << "round " << round;
        EXPECT_TRUE (stateOf (*second) == state) << "round " << round;
    }
}

// What a host reads after a restore is what it read before the save, for every kind. The host
// reads its own copy of each value, which a restore refreshes from the instrument; the first
// restore gives it the values the instrument holds.
TEST_F (Vst3Host, RestoreBringsBackWhatTheHostReadBeforeTheSave)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = HostedPlugin::ownParameters (*instance);
    ASSERT_EQ (parameters.size(), parameterTable.size());
    juce::Random random (5501);

    for (int round = 0; round < 3; ++round)
    {
        randomise (parameters, random);
        // Loads the instance's own state back into it, so the host's copies take on the values the
        // instrument really holds. Without this step, the values read below could still be the raw
        // random ones, and the exact comparison at the end would not be fair.
        restoreState (*instance, stateOf (*instance));

        std::vector<float> read;
        for (const auto* parameter : parameters)
            read.push_back (parameter->getValue());
        const auto saved = stateOf (*instance);

        // Moves the parameters away from the saved values. Without it a restore that did nothing
        // would pass.
        randomise (parameters, random);
        restoreState (*instance, saved);

        // Compared exactly, with no tolerance: the values were read after a restore, so a second
        // one has to give the same floats.
        for (std::size_t i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), read[i]) << parameterTable[i].id << " round " << round;
        EXPECT_TRUE (stateOf (*instance) == saved) << "round " << round;
    }
}

// What a validator's automation leaves behind: parameters of one kind at a value between the
// steps of the stepped ones. The host reads its own copy of what it wrote; after a save, other
// values and the restore it must read the same, whatever the kind. A continuous value may move by
// JUCE's own float mapping, as it does today.
TEST_F (Vst3Host, ValuesBetweenStepsReadBackTheSameAfterASaveAndARestore)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto parameters = HostedPlugin::ownParameters (*instance);
    ASSERT_EQ (parameters.size(), parameterTable.size());
    juce::Random random (3307);

    // The counts are those of the parameter table, 381 in all. Adding, removing or changing the
    // kind of a parameter means changing the number here as well.
    const struct
    {
        ParameterKind kind;
        const char* what;
        std::size_t count;
    } kinds[] { { ParameterKind::boolean, "switch", 56 },
                { ParameterKind::choice, "choice", 58 },
                { ParameterKind::integer, "whole number", 15 },
                { ParameterKind::floating, "continuous parameter", 252 } };

    for (const auto& kind : kinds)
    {
        // Collects positions and not ids, since the parameter list is indexed by the same
        // positions.
        std::vector<std::size_t> ofKind;
        for (std::size_t i = 0; i < parameterTable.size(); ++i)
            if (parameterTable[i].kind == kind.kind)
                ofKind.push_back (i);
        EXPECT_EQ (ofKind.size(), kind.count) << kind.what;

        // One value lies below the middle and one above, so a switch is tried on both sides. On
        // sixteen steps they fall at 1.70 and 9.74 of 15, between two steps each time.
        for (const float written : { 0.113063f, 0.649537f })
        {
            // Parameters of the other kinds keep what they held, which after the first pass is
            // what the last restore brought back.
            for (const auto i : ofKind)
                parameters[i]->setValue (written);

            std::vector<float> read;
            // Read straight after writing, without the settling restore of the test before: here
            // the host's own copy of what it wrote is what has to survive. All parameters are
            // read, so one that moves along with another kind is caught too.
            for (const auto* parameter : parameters)
                read.push_back (parameter->getValue());
            const auto saved = stateOf (*instance);

            randomise (parameters, random);
            restoreState (*instance, saved);

            for (std::size_t i = 0; i < parameters.size(); ++i)
            {
                // Stepped kinds have to come back exactly, even from between two steps; the
                // continuous ones are allowed one millionth.
                const auto tolerance = parameterTable[i].kind == ParameterKind::floating ? kNormalisedTolerance : 0.0f;
                EXPECT_NEAR (parameters[i]->getValue(), read[i], tolerance)
                    << parameterTable[i].id << " after every " << kind.what << " was set to " << written;
            }
            EXPECT_TRUE (stateOf (*instance) == saved) << kind.what << " set to " << written;
        }
    }
}
} // namespace

namespace
{
// The live tree and the trees of both slots, as a new instance saves them.
std::vector<const juce::XmlElement*> liveAndSlotTrees (const juce::XmlElement& state)
{
    // Gives three entries in a fixed order, which the callers' lists of names follow. The live
    // tree is a direct child of the state, while each slot wraps its tree in an element of its
    // own. A missing one is entered as null, so the order holds and callers have to check each
    // pointer.
    std::vector<const juce::XmlElement*> trees { state.getChildByName ("PARAMETERS") };
    for (const auto* slot : { "SLOTA", "SLOTB" })
        trees.push_back (state.getChildByName (slot) != nullptr ? state.getChildByName (slot)->getFirstChildElement() : nullptr);
    return trees;
}

// Looks for the id among the tree's direct children and returns null if it is not there. The
// pointer belongs to the tree.
const juce::XmlElement* paramOf (const juce::XmlElement& tree, const juce::String& id)
{
    for (const auto* param : tree.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param;
    return nullptr;
}

// Adds nothing but a suite name, so that a gtest filter can pick its tests apart from the others.
// A new instance is expected to start on Init here and on Slow Pour in the plain suite, so the two
// start-up tests need runs that are set up differently.
class Vst3HostWithoutStartupSound : public Vst3Host
{
};
} // namespace

TEST_F (Vst3Host, NewInstanceStartsOnSlowPourInTheLiveTreeAndBothSlots)
{
    // The sound as the source tree's banks hold it: the additions first, then the main bank.
    std::unique_ptr<juce::XmlElement> bank;
    // Points into the document held by bank, and loading the next file would free that document.
    // This is why the loop stops as soon as the sound is found.
    const juce::XmlElement* slowPour = nullptr;
    for (const auto* file : { "factory-additions.xml", "factory-bank.xml" })
    {
        bank = juce::parseXML (juce::File (TESK_RESOURCES_DIR).getChildFile (file));
        ASSERT_NE (bank, nullptr) << file;
        // The first match wins, and the name has to match exactly, capitals included.
        for (const auto* preset : bank->getChildWithTagNameIterator ("TESKPRESET"))
            if (slowPour == nullptr && preset->getStringAttribute ("presetName") == "Slow Pour")
                slowPour = preset;
        if (slowPour != nullptr)
            break;
    }
    ASSERT_NE (slowPour, nullptr);

    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto state = instrumentState (*instance);
    ASSERT_NE (state, nullptr);
    // A new instance starts with slot A as the live one.
    EXPECT_EQ (state->getStringAttribute ("liveSlotIsA"), "1");

    // In the order in which liveAndSlotTrees returns them.
    const char* const names[] = { "live tree", "slot A", "slot B" };
    const auto trees = liveAndSlotTrees (*state);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        ASSERT_NE (trees[i], nullptr);
        const auto& tree = *trees[i];
        EXPECT_EQ (tree.getStringAttribute ("patchName"), "Slow Pour");
        EXPECT_FALSE (tree.hasAttribute ("patchPack"));

        for (int m = 1; m <= 4; ++m)
        {
            const auto key = "macroName" + juce::String (m);
            // A macro name missing from the preset has to be missing or empty in the tree as well,
            // since both then read as an empty string.
            EXPECT_EQ (tree.getStringAttribute (key), slowPour->getStringAttribute (key)) << key;
        }

        // A "T" element for slot 1 is compared with the tree's attribute "osc1Table".
        for (const auto* t : slowPour->getChildWithTagNameIterator ("T"))
            EXPECT_EQ (tree.getStringAttribute ("osc" + t->getStringAttribute ("slot") + "Table"), t->getStringAttribute ("table"));

        // Stays 0 when the tree has no routes element, so that case fails the check below instead
        // of reading through a null pointer.
        int routes = 0;
        if (const auto* element = tree.getChildByName ("MODROUTES"))
            routes = element->getNumChildElements();
        EXPECT_GT (routes, 0) << "the first sound a user hears routes its macros";

        // Goes by the preset's list, so parameters the preset does not mention are not compared.
        for (const auto* p : slowPour->getChildWithTagNameIterator ("P"))
        {
            const auto id = p->getStringAttribute ("id");
            const auto* param = paramOf (tree, id);
            ASSERT_NE (param, nullptr) << id;
            const auto expected = p->getDoubleAttribute ("v");
            // The tolerance grows with the value: 0.0001 up to a magnitude of 1, but 2 for a value
            // of 20000, where an absolute limit that small would be too strict for a value that
            // has passed through float.
            EXPECT_NEAR (param->getDoubleAttribute ("value"), expected, 1.0e-4 * std::max (1.0, std::abs (expected))) << id;
        }
    }
}

TEST_F (Vst3HostWithoutStartupSound, NewInstanceStartsOnInitInTheLiveTreeAndBothSlots)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto state = instrumentState (*instance);
    ASSERT_NE (state, nullptr);

    const char* const names[] = { "live tree", "slot A", "slot B" };
    const auto trees = liveAndSlotTrees (*state);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        ASSERT_NE (trees[i], nullptr);
        const auto& tree = *trees[i];
        EXPECT_EQ (tree.getStringAttribute ("patchName"), "Init");
        // Init carries none of these attributes at all; an empty one would fail as well.
        for (const auto* absent : { "patchPack", "macroName1", "osc1Table", "fxOrder" })
            EXPECT_FALSE (tree.hasAttribute (absent)) << absent;
        EXPECT_EQ (tree.getChildByName ("MODROUTES"), nullptr);

        // "slow pour" and "Slow Pour II" are in these banks, with a cutoff of their own.
        const auto* cutoff = paramOf (tree, "flt1Cutoff");
        ASSERT_NE (cutoff, nullptr);
        // Taking one of those similarly named sounds for the start-up sound would bring in its
        // cutoff, so this checks that the sound is really Init and not just named so.
        EXPECT_EQ (cutoff->getDoubleAttribute ("value"), 20000.0);
    }
}
