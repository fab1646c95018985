/*
 * Exercises MIDI learn from end to end: controller messages go into a processor's block callback,
 * wait in a ring, and move parameters once the pump ticks. Most tests tick the pump by hand, so
 * capture and delivery can be checked separately and nothing depends on timer speed. The fixture
 * owns one processor, while tests about saved state or defaults build further ones beside it. They
 * all share one settings file on disk, whose folder is deleted before and after each fixture test,
 * so two runs using the same folder at once would disturb each other.
 */
#include <functional>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "midi/MidiLearn.h"
#include "pavra3/SharedSettingsFile.h"
#include "processor/TeskAudioProcessor.h"

namespace morvane::midi
{
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// encloses MidiLearn. Elsewhere it would be passed over and failed comparisons would lose this
// readable form.
void PrintTo (const MidiLearn::Mapping& m, std::ostream* os)
{
    *os << m.parameter << " cc " << m.cc << " ch " << m.channel << " " << m.min << ".." << m.max
        << (m.highResolution ? " 14-bit" : "") << (m.toggle ? " toggle" : "");
}
} // namespace morvane::midi

namespace
{
using morvane::midi::MidiLearn;
using Mapping = MidiLearn::Mapping;
using pavra3::ui::detail::SharedSettingsFile;

// Used both to prepare the processor and to size each block, so a block is never larger than the
// size announced.
constexpr int kBlockSize = 64;

// One controller message as it goes on the wire. The channel counts from 1 to 16 here, whereas in
// a Mapping 0 is also allowed and matches every channel.
struct Cc
{
    int channel;
    int cc;
    int value;
};

// The defaults describe the commonest mapping: any channel, full range, 7-bit, no toggle. The
// braces fill Mapping by position, so its field order matters here.
Mapping mapping (const char* parameter, int cc, int channel = 0, float min = 0.0f, float max = 1.0f,
                 bool highResolution = false, bool toggle = false)
{
    return { parameter, cc, channel, min, max, highResolution, toggle };
}

std::unique_ptr<TeskAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<TeskAudioProcessor>();
    processor->prepareToPlay (48000.0, kBlockSize);
    return processor;
}

// Plays the messages as one audio block, one sample apart. Positions wrap at the block size and
// MidiBuffer sorts by position, so the vector's order holds only up to 64 messages: the 65th lands
// on sample 0, ahead of the second.
void block (TeskAudioProcessor& p, const std::vector<Cc>& messages)
{
    juce::AudioBuffer<float> audio (2, kBlockSize);
    audio.clear();
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& m : messages)
        midi.addEvent (juce::MidiMessage::controllerEvent (m.channel, m.cc, m.value), position++ % kBlockSize);

    p.processBlock (audio, midi);
}

// Counts the values a parameter is given, to tell one change from several.
class ValueCounter : public juce::AudioProcessorParameter::Listener
{
public:
    // Registers for as long as the counter lives, so the counter must be destroyed before the
    // parameter it watches.
    explicit ValueCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ValueCounter() override { parameter.removeListener (this); }

    // Counts notifications without comparing values, so being given the same value again would
    // count too.
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int count = 0;
};

// Counts only the notifications that report a change outside the parameters, which is how an
// edited mapping reaches the host. Parameter moves are ignored.
class HostDisplayCounter : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    int count = 0;
};

// Drives everything through the real block callback and the pump's own tick.
class MidiLearnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the processor is made, because a new instance can take a default
        // mapping saved in this folder.
        SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
        processor = makeProcessor();
    }

    void TearDown() override
    {
        // The processor goes before the folder does. Further processors made in a test are locals
        // and are already gone by now.
        processor.reset();
        SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
    }

    MidiLearn& learn() { return processor->midiLearn; }

    // The leading colons are needed: inside the class the plain name finds this member and hides
    // the free function.
    void block (const std::vector<Cc>& messages) { ::block (*processor, messages); }
    void tick() { learn().pumpTick(); }

    // Captures and delivers in one go. Tests that need something to happen between the two call
    // block and tick themselves.
    void send (const std::vector<Cc>& messages)
    {
        block (messages);
        tick();
    }

    // The id must exist, since an unknown one gives a null pointer that is dereferenced here.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }
    // Gives the normalised value from 0 to 1, the same scale as a mapping's min and max.
    float value (const char* id) { return parameter (id).getValue(); }

    // A failed ASSERT returns from this helper only. The test is marked as failed but carries on
    // with its next line.
    void map (const Mapping& m) { ASSERT_TRUE (learn().setMapping (m)) << ::testing::PrintToString (m); }

    std::unique_ptr<TeskAudioProcessor> processor;
};

TEST_F (MidiLearnTest, LearnsTheNextControllerAndThenMovesTheParameter)
{
    block ({ { 3, 7, 100 } });
    EXPECT_EQ (learn().getNumPending(), 0u) << "nothing is captured while nothing is mapped or learned";

    learn().startLearning ("flt1Cutoff");
    EXPECT_EQ (learn().getStatusText(), "Listening: move a controller");

    // The binding takes the channel of the message, 3, and not 0 for any channel, which the steps
    // below depend on.
    send ({ { 3, 7, 0 } });
    EXPECT_EQ (learn().getStatusText(), "Bound: CC 7, channel 3");
    EXPECT_TRUE (learn().getListeningParameter().isEmpty());
    ASSERT_EQ (learn().getMappings(), std::vector<Mapping> { mapping ("flt1Cutoff", 7, 3) });

    struct Step
    {
        Cc message;
        float expected;
    };

    // The steps share one parameter value. The two foreign messages carry 0, so accepting either
    // by mistake would pull the value down from 1.
    const Step steps[] = {
        { { 3, 7, 127 }, 1.0f },
        { { 4, 7, 0 }, 1.0f }, // another channel
        { { 3, 8, 0 }, 1.0f }, // another controller
        { { 3, 7, 0 }, 0.0f },
    };

    for (const auto& s : steps)
    {
        send ({ s.message });
        EXPECT_FLOAT_EQ (value ("flt1Cutoff"), s.expected) << "channel " << s.message.channel << " cc " << s.message.cc;
    }

    EXPECT_EQ (learn().getStatusText(), "Receiving: CC 7");
}

TEST_F (MidiLearnTest, RefusedControllersGiveTheirSentenceAndLearningGoesOn)
{
    learn().startLearning ("macro1");

    // Covers data entry, increment and decrement, RPN and NRPN selection, and both ends of the
    // channel-mode range. Each refusal must leave learning active, or the next one would have
    // nothing to answer.
    for (const int cc : { 6, 38, 96, 97, 98, 99, 100, 101, 120, 121, 127 })
    {
        send ({ { 1, cc, 10 } });
        EXPECT_EQ (learn().getStatusText(), "RPN/NRPN and channel-mode commands are not supported; send a CC") << cc;
        EXPECT_EQ (learn().getListeningParameter(), "macro1") << cc;
    }

    // 119 is the highest controller below the channel-mode range, so it must be accepted.
    send ({ { 2, 119, 10 } });
    EXPECT_EQ (learn().getStatusText(), "Bound: CC 119, channel 2");
    EXPECT_EQ (learn().getMappings(), std::vector<Mapping> { mapping ("macro1", 119, 2) });
}

TEST_F (MidiLearnTest, LearningIgnoresUnknownParametersAndCanBeCancelled)
{
    learn().startLearning ("noSuchParameter");
    EXPECT_TRUE (learn().getListeningParameter().isEmpty());
    EXPECT_EQ (learn().getStatusText(), "Nothing received");

    learn().startLearning ("macro1");
    // The message is already in the ring when learning is cancelled, and the tick that follows
    // must not bind it.
    block ({ { 1, 7, 10 } });
    learn().cancelLearning();
    tick();

    EXPECT_EQ (learn().getStatusText(), "Nothing received");
    EXPECT_TRUE (learn().getMappings().empty()) << "a message captured before the cancel teaches nothing";
    // The lowest bit tells the audio side whether to capture. It is clear here because nothing is
    // mapped and nothing is listening.
    EXPECT_EQ (learn().getPublishedInputWord() & 1u, 0u);
}

TEST_F (MidiLearnTest, FourteenBitPairsWaitForBothHalvesAndApplyOncePerTick)
{
    // Controller 1 carries the coarse half and 33, which is 1 + 32, the fine half. The value is
    // (coarse * 128 + fine) / 16383.
    map (mapping ("macro1", 1, 0, 0.0f, 1.0f, true));
    ValueCounter changes (parameter ("macro1"));

    struct Step
    {
        const char* what;
        std::vector<Cc> messages;
        float expected;
        int changes;
    };

    // Halves are remembered from step to step. After 64 and 0, a lone fine 127 gives 8319 / 16383,
    // and a lone coarse 127 then gives 16383 / 16383. The four messages in one tick end on 32 and
    // 5, so only 4101 / 16383 is applied, as a single change. Channel 5 has to send both halves
    // itself before it gives 12800 / 16383.
    const Step steps[] = {
        { "coarse half alone", { { 1, 1, 64 } }, 0.0f, 0 },
        { "fine half completes the pair", { { 1, 33, 0 } }, 8192.0f / 16383.0f, 1 },
        { "a new fine half", { { 1, 33, 127 } }, (64.0f * 128.0f + 127.0f) / 16383.0f, 1 },
        { "a new coarse half", { { 1, 1, 127 } }, 1.0f, 1 },
        { "several in one tick", { { 1, 1, 0 }, { 1, 33, 0 }, { 1, 1, 32 }, { 1, 33, 5 } }, (32.0f * 128.0f + 5.0f) / 16383.0f, 1 },
        { "halves are kept per channel", { { 5, 1, 100 } }, (32.0f * 128.0f + 5.0f) / 16383.0f, 0 },
        { "another channel completes its own pair", { { 5, 33, 0 } }, (100.0f * 128.0f) / 16383.0f, 1 },
    };

    for (const auto& s : steps)
    {
        // Reset for each step, so the expected count covers one tick and not the run so far.
        changes.count = 0;
        send (s.messages);
        EXPECT_NEAR (value ("macro1"), s.expected, 1.0e-6f) << s.what;
        EXPECT_EQ (changes.count, s.changes) << s.what;
    }
}

TEST_F (MidiLearnTest, TogglesFlipOnceEachTimeTheControllerRisesPast64)
{
    // macro1 is continuous, so a toggle on it is refused and no mapping is left behind for
    // controller 20.
    EXPECT_FALSE (learn().setMapping (mapping ("macro1", 20, 0, 0.0f, 1.0f, false, true))) << "toggles need a switch";
    map (mapping ("osc2On", 20, 0, 0.0f, 1.0f, false, true));

    struct Step
    {
        int value;
        float expected;
    };

    // 64 and above counts as high, and only a move from low to high flips. The second 127 does
    // nothing because the controller never fell, 100 flips back to off after the 0, 63 is still
    // low, and 64 flips to on.
    const Step steps[] = { { 0, 0.0f }, { 127, 1.0f }, { 127, 1.0f }, { 0, 1.0f }, { 100, 0.0f }, { 63, 0.0f }, { 64, 1.0f } };

    for (const auto& s : steps)
    {
        send ({ { 9, 20, s.value } });
        EXPECT_EQ (value ("osc2On"), s.expected) << s.value;
    }

    // The same run inside one block flips twice as well: toggles do not wait for the end of a tick.
    send ({ { 9, 20, 0 }, { 9, 20, 127 }, { 9, 20, 127 }, { 9, 20, 0 }, { 9, 20, 100 } });
    // The run starts with the switch on. The first 127 turns it off, the repeated 127 is ignored,
    // and 100 turns it on again after the 0.
    EXPECT_EQ (value ("osc2On"), 1.0f);
}

TEST_F (MidiLearnTest, ChannelsRangesAndInvertedRanges)
{
    // Controller 10 is mapped twice on purpose: one message may move several parameters, each
    // according to its own channel.
    map (mapping ("macro1", 10, 0));
    map (mapping ("macro2", 10, 5));
    // A min above max inverts the control, so 127 gives 0 and 0 gives 1.
    map (mapping ("macro3", 11, 0, 1.0f, 0.0f));
    map (mapping ("macro4", 12, 0, 0.25f, 0.75f));

    struct Step
    {
        Cc message;
        float macro1, macro2, macro3, macro4;
    };

    // Each row lists all four values, so a message that moves the wrong parameter shows up too.
    // Channel 5 moves macro1 and macro2 together, channels 1 and 16 only macro1, and controller 12
    // covers 0.25 to 0.75.
    const Step steps[] = {
        { { 1, 10, 127 }, 1.0f, 0.0f, 0.0f, 0.0f },
        { { 5, 10, 127 }, 1.0f, 1.0f, 0.0f, 0.0f },
        { { 16, 10, 0 }, 0.0f, 1.0f, 0.0f, 0.0f },
        { { 2, 11, 127 }, 0.0f, 1.0f, 0.0f, 0.0f },
        { { 2, 11, 0 }, 0.0f, 1.0f, 1.0f, 0.0f },
        { { 3, 12, 127 }, 0.0f, 1.0f, 1.0f, 0.75f },
        { { 3, 12, 0 }, 0.0f, 1.0f, 1.0f, 0.25f },
    };

    for (const auto& s : steps)
    {
        send ({ s.message });
        const auto where = "channel " + std::to_string (s.message.channel) + " cc " + std::to_string (s.message.cc);
        EXPECT_FLOAT_EQ (value ("macro1"), s.macro1) << where;
        EXPECT_FLOAT_EQ (value ("macro2"), s.macro2) << where;
        EXPECT_FLOAT_EQ (value ("macro3"), s.macro3) << where;
        EXPECT_FLOAT_EQ (value ("macro4"), s.macro4) << where;
    }
}

TEST_F (MidiLearnTest, GivesWayToTheUsersGestures)
{
    map (mapping ("macro1", 7));
    map (mapping ("macro2", 1, 0, 0.0f, 1.0f, true));
    auto& macro1 = parameter ("macro1");
    auto& macro2 = parameter ("macro2");

    struct Case
    {
        const char* what;
        std::function<void()> play;
        float expected;
    };

    const Case cases[] = {
        { "while the user holds it",
          [&] {
              // Capture and tick both fall inside the gesture, and the value is dropped, not kept
              // for when the user lets go.
              macro1.beginChangeGesture();
              send ({ { 1, 7, 127 } });
              macro1.endChangeGesture();
          },
          0.0f },
        { "captured during the drag, delivered after it",
          [&] {
              // No gesture is held any more when the tick runs. The message must still be dropped,
              // because it was captured while one was.
              macro1.beginChangeGesture();
              block ({ { 1, 7, 127 } });
              macro1.endChangeGesture();
              tick();
          },
          0.0f },
        { "held from another thread",
          [&] {
              // Each thread is joined at once, so nothing overlaps. The point is that a gesture
              // begun on another thread is respected as well.
              std::thread host ([&] { macro1.beginChangeGesture(); });
              host.join();
              send ({ { 1, 7, 127 } });
              std::thread end ([&] { macro1.endChangeGesture(); });
              end.join();
          },
          0.0f },
        { "captured after the drag",
          [&] {
              // A finished gesture blocks only what was captured before its end, so a later
              // message applies as usual.
              macro1.beginChangeGesture();
              macro1.endChangeGesture();
              send ({ { 1, 7, 127 } });
          },
          1.0f },
    };

    for (const auto& c : cases)
    {
        // Every case starts from 0, so an expected 0 means that the message had no effect.
        macro1.setValueNotifyingHost (0.0f);
        c.play();
        EXPECT_FLOAT_EQ (macro1.getValue(), c.expected) << c.what;
    }

    // Its own changes are not the user's: applying a value leaves the serial alone.
    const auto serial = learn().getGestureSerial();
    send ({ { 1, 7, 64 } });
    EXPECT_NEAR (macro1.getValue(), 64.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (learn().getGestureSerial(), serial);

    // A user gesture forgets a half-received 14-bit pair.
    send ({ { 1, 1, 64 }, { 1, 33, 0 } });
    ASSERT_NEAR (macro2.getValue(), 8192.0f / 16383.0f, 1.0e-6f);
    macro2.beginChangeGesture();
    macro2.endChangeGesture();
    // The fine 0 from before the gesture no longer counts, so this coarse half waits. Had it been
    // kept, the value would be 16256 / 16383 already.
    send ({ { 1, 1, 127 } });
    EXPECT_NEAR (macro2.getValue(), 8192.0f / 16383.0f, 1.0e-6f);
    // The fine half completes a fresh pair: 127 * 128 + 127 = 16383, the full value.
    send ({ { 1, 33, 127 } });
    EXPECT_FLOAT_EQ (macro2.getValue(), 1.0f);
}

TEST_F (MidiLearnTest, AStateRestoreDropsEarlierMessagesAndEndsLearning)
{
    map (mapping ("macro1", 7));
    juce::MemoryBlock state;
    // Saved before learning starts and before any controller moves, so it holds the macro1 mapping
    // and macro1 at 0.
    processor->getStateInformation (state);

    learn().startLearning ("macro2");
    // Without the restore, the next tick would have this message to learn from for macro2 and to
    // apply to macro1. The checks below rule out both.
    block ({ { 1, 7, 127 } });
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (learn().getPublishedInputWord() & 1u, 0u) << "capture pauses until the pump has rebuilt";
    tick();

    EXPECT_EQ (learn().getStatusText(), "Nothing received");
    EXPECT_TRUE (learn().getListeningParameter().isEmpty());
    EXPECT_FLOAT_EQ (value ("macro1"), 0.0f);
    EXPECT_EQ (learn().getMappings(), std::vector<Mapping> { mapping ("macro1", 7) });

    // The tick has rebuilt the mappings, so capture works again with the restored one.
    send ({ { 1, 7, 127 } });
    EXPECT_FLOAT_EQ (value ("macro1"), 1.0f);
}

TEST_F (MidiLearnTest, AFullRingDropsNewMessagesUntilThePumpReads)
{
    map (mapping ("macro1", 7));

    std::vector<Cc> flood;

    // Must be more messages than the ring holds, or it would not fill. The block reorders this
    // many, so the test relies only on the number pending and not on which values were kept.
    for (int i = 0; i < 1100; ++i)
        flood.push_back ({ 1, 7, i % 128 });

    block (flood);
    EXPECT_EQ (learn().getNumPending(), MidiLearn::kRingSize);

    tick();
    EXPECT_EQ (learn().getNumPending(), 0u);

    // Shows that a ring which has been full takes messages again after one read.
    send ({ { 1, 7, 127 } });
    EXPECT_FLOAT_EQ (value ("macro1"), 1.0f);
}

TEST_F (MidiLearnTest, SettingAndRemovingMappings)
{
    HostDisplayCounter host;
    processor->addListener (&host);

    map (mapping ("macro1", 1));
    map (mapping ("macro2", 2));
    // A parameter has at most one mapping. The new one replaces controller 1 and goes to the end
    // of the list, hence macro2 first below.
    map (mapping ("macro1", 3));
    EXPECT_EQ (learn().getMappings(), (std::vector<Mapping> { mapping ("macro2", 2), mapping ("macro1", 3) }));
    EXPECT_EQ (host.count, 3) << "the host hears of every change to the mappings";

    // An unknown parameter and a reserved controller are both refused, and a refusal must not
    // notify the host.
    EXPECT_FALSE (learn().setMapping (mapping ("noSuchParameter", 4)));
    EXPECT_FALSE (learn().setMapping (mapping ("macro3", 6)));
    EXPECT_EQ (host.count, 3);

    // Removing the mapping of the parameter being learned ends the learning too, otherwise the
    // next message would bind it again.
    learn().startLearning ("macro2");
    EXPECT_TRUE (learn().removeMapping ("macro2"));
    EXPECT_TRUE (learn().getListeningParameter().isEmpty());
    EXPECT_EQ (learn().getStatusText(), "Mapping removed");
    EXPECT_EQ (learn().getMappings(), std::vector<Mapping> { mapping ("macro1", 3) });

    send ({ { 1, 2, 127 } });
    EXPECT_FLOAT_EQ (value ("macro2"), 0.0f);

    // The counter is a local and the processor outlives it, so it must be detached here. An ASSERT
    // directly in this test could return early and skip this.
    processor->removeListener (&host);
}

TEST (MidiLearnMappings, StoredMappingsAreCheckedWhenRead)
{
    struct Case
    {
        Mapping m;
        bool valid;
    };

    // Pins the edges of each rule: channels 0 to 16, no reserved controllers, and finite limits
    // from 0 to 1. A 14-bit mapping needs a controller below 32, since its fine half sits 32
    // higher: 31 pairs with 63, while 40 is refused. It also cannot be a toggle.
    const Case cases[] = {
        { mapping ("flt1Cutoff", 7), true },
        { mapping ("flt1Cutoff", 0, 16), true },
        { mapping ("", 7), false },
        { mapping ("flt1Cutoff", 6), false },
        { mapping ("flt1Cutoff", 38), false },
        { mapping ("flt1Cutoff", 96), false },
        { mapping ("flt1Cutoff", 101), false },
        { mapping ("flt1Cutoff", 120), false },
        { mapping ("flt1Cutoff", 127), false },
        { mapping ("flt1Cutoff", -1), false },
        { mapping ("flt1Cutoff", 7, 17), false },
        { mapping ("flt1Cutoff", 7, -1), false },
        { mapping ("flt1Cutoff", 7, 0, 1.5f), false },
        { mapping ("flt1Cutoff", 7, 0, 0.0f, std::numeric_limits<float>::quiet_NaN()), false },
        { mapping ("flt1Cutoff", 40, 0, 0.0f, 1.0f, true), false },
        { mapping ("flt1Cutoff", 31, 0, 0.0f, 1.0f, true, true), false },
        { mapping ("flt1Cutoff", 31, 0, 0.0f, 1.0f, true), true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.m.isValid(), c.valid) << ::testing::PrintToString (c.m);
        // Puts the same mapping through the stored form, so reading is held to the same rules as
        // isValid.
        const auto read = MidiLearn::readMappings (MidiLearn::writeMappings ({ c.m }));
        EXPECT_EQ (read.size(), c.valid ? 1u : 0u) << ::testing::PrintToString (c.m);
    }

    // Of two entries for one parameter the first is kept, here controller 7.
    auto tree = MidiLearn::writeMappings ({ mapping ("flt1Cutoff", 7), mapping ("flt1Cutoff", 8), mapping ("macro1", 9) });
    EXPECT_EQ (MidiLearn::readMappings (tree), (std::vector<Mapping> { mapping ("flt1Cutoff", 7), mapping ("macro1", 9) }));

    // A tree of another version is ignored as a whole, while the right version stored as text is
    // accepted.
    tree.setProperty ("version", 2, nullptr);
    EXPECT_TRUE (MidiLearn::readMappings (tree).empty());
    tree.setProperty ("version", "1", nullptr);
    EXPECT_EQ (MidiLearn::readMappings (tree).size(), 2u);

    // Values stored as text that reads as the right number are accepted; absent ones take defaults.
    const auto xml = juce::parseXML (R"(<Controller version="1"><Mapping parameter="macro1" cc="7" max="0.5"/>
                                        <Mapping parameter="macro2"/><Other parameter="macro3" cc="3"/></Controller>)");
    ASSERT_NE (xml, nullptr);
    // XML attributes arrive as text, so this covers the number conversion. Only the first entry
    // survives: the second has no controller, and the third element is not a Mapping.
    EXPECT_EQ (MidiLearn::readMappings (juce::ValueTree::fromXml (*xml)), std::vector<Mapping> { mapping ("macro1", 7, 0, 0.0f, 0.5f) });

    std::vector<Mapping> many;

    for (int i = 0; i < 600; ++i)
        many.push_back (mapping ("p", 1));

    auto manyTree = MidiLearn::writeMappings (many);

    // Gives each entry its own name, p0 to p599. With one shared name the rule against duplicates
    // would leave a single entry and the limit would not be reached.
    for (int i = 0; i < manyTree.getNumChildren(); ++i)
        manyTree.getChild (i).setProperty ("parameter", "p" + juce::String (i), nullptr);

    EXPECT_EQ (MidiLearn::readMappings (manyTree).size(), static_cast<size_t> (MidiLearn::kMaxMappings));
}

TEST_F (MidiLearnTest, MappingsTravelWithTheHostStateAndKeepTheirDevice)
{
    map (mapping ("macro1", 7, 2, 0.2f, 0.9f));
    map (mapping ("macro2", 3, 0, 0.0f, 1.0f, true));
    map (mapping ("drvOn", 64, 1, 0.0f, 1.0f, false, true));
    // Written straight into the state tree, with no device opened, as only the stored name matters
    // here.
    processor->parameters.state.getChildWithName ("Controller").setProperty ("device", "hw:1,0,0", nullptr);

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // A restored instance rebuilds its mappings on the pump, so the tick comes before they are
    // read.
    restored->midiLearn.pumpTick();

    EXPECT_EQ (restored->midiLearn.getMappings(), learn().getMappings());

    ::block (*restored, { { 2, 7, 127 } });
    restored->midiLearn.pumpTick();
    // Full travel reaches the stored maximum: 0.2 + 1.0 * (0.9 - 0.2) = 0.9.
    EXPECT_FLOAT_EQ (restored->parameters.getParameter ("macro1")->getValue(), 0.9f);

    // Editing the mappings must leave the other properties of the stored Controller tree alone,
    // the device name among them.
    ASSERT_TRUE (restored->midiLearn.setMapping (mapping ("macro3", 9)));
    EXPECT_EQ (MidiLearn::deviceOf (restored->parameters.state.getChildWithName ("Controller")), "hw:1,0,0");
}

TEST_F (MidiLearnTest, NewInstancesTakeTheSavedDefaultAndRestoredOnesKeepTheirOwn)
{
    map (mapping ("macro1", 7));
    map (mapping ("osc2On", 20, 0, 0.0f, 1.0f, false, true));
    processor->parameters.state.getChildWithName ("Controller").setProperty ("device", "hw:1,0,0", nullptr);
    ASSERT_TRUE (learn().saveMappingsAsDefault());
    EXPECT_TRUE (learn().hasSavedDefault());
    // The default carries mappings only. A device belongs to one instance's state and must not
    // spread to new ones.
    EXPECT_FALSE (SharedSettingsFile::getShared()->properties()->getValue ("controller.Tesk.default").contains ("device"));

    const auto saved = learn().getMappings();

    juce::MemoryBlock bare, own;
    // This instance never ticks, so its state has no mappings although a default is already saved.
    makeProcessor()->getStateInformation (bare);
    {
        // A mapping set before the first tick means the default is no longer wanted.
        auto other = makeProcessor();
        ASSERT_TRUE (other->midiLearn.setMapping (mapping ("macro2", 9)));
        other->midiLearn.pumpTick();
        other->getStateInformation (own);
    }

    auto fresh = makeProcessor();
    // The default is not there on construction; it arrives with the first tick, which leaves a
    // host time to restore a state before it.
    EXPECT_TRUE (fresh->midiLearn.getMappings().empty());
    fresh->midiLearn.pumpTick();
    EXPECT_EQ (fresh->midiLearn.getMappings(), saved);
    EXPECT_TRUE (MidiLearn::deviceOf (fresh->parameters.state.getChildWithName ("Controller")).isEmpty());

    auto learning = makeProcessor();
    learning->midiLearn.startLearning ("macro3");
    // No tick has run here, so startLearning itself must have brought in the default. Otherwise
    // the learned mapping would stand alone.
    EXPECT_EQ (learning->midiLearn.getMappings(), saved) << "learning takes the default first";

    // A restored state wins over the default even when it holds no mappings, so a project saved
    // without any reopens without any.
    auto reopenedBare = makeProcessor();
    reopenedBare->setStateInformation (bare.getData(), static_cast<int> (bare.getSize()));
    reopenedBare->midiLearn.pumpTick();
    EXPECT_TRUE (reopenedBare->midiLearn.getMappings().empty());

    auto reopenedOwn = makeProcessor();
    reopenedOwn->setStateInformation (own.getData(), static_cast<int> (own.getSize()));
    reopenedOwn->midiLearn.pumpTick();
    EXPECT_EQ (reopenedOwn->midiLearn.getMappings(), std::vector<Mapping> { mapping ("macro2", 9) });

    ASSERT_TRUE (learn().clearSavedDefault());
    EXPECT_FALSE (learn().hasSavedDefault());
    auto afterClear = makeProcessor();
    afterClear->midiLearn.pumpTick();
    EXPECT_TRUE (afterClear->midiLearn.getMappings().empty());

    // A stored default that cannot be parsed, or that has another version, leaves a new instance
    // with no mappings.
    for (const auto* text : { "not xml", "<Controller version=\"2\"><Mapping parameter=\"macro1\" cc=\"7\"/></Controller>" })
    {
        ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("controller.Tesk.default", juce::String (text)));
        auto instance = makeProcessor();
        instance->midiLearn.pumpTick();
        EXPECT_TRUE (instance->midiLearn.getMappings().empty()) << text;
    }
}

TEST_F (MidiLearnTest, TheTimerRunsThePump)
{
    learn().startLearning ("macro1");
    block ({ { 2, 9, 1 } });

    // The wait ends as soon as the binding appears. The five seconds only bound a failing run,
    // which the check after the loop then reports.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    // Timer callbacks need the message loop, so it runs in short slices in place of a call to
    // tick.
    while (! learn().getStatusText().startsWith ("Bound") && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (learn().getStatusText(), "Bound: CC 9, channel 2");
}

TEST_F (MidiLearnTest, AnInputDeviceFeedsTheRingInPlaceOfTheHost)
{
    // A failed open must leave the host as the source, or no input would be left.
    EXPECT_FALSE (learn().openInputDevice ("no such device"));
    EXPECT_EQ (learn().getInputSource(), MidiLearn::InputSource::host);

    map (mapping ("macro1", 7));
    learn().setInputSourceForTesting (MidiLearn::InputSource::device);

    // With a device as the source, controllers from the host are ignored even though macro1 is
    // mapped to this one.
    block ({ { 1, 7, 127 } });
    EXPECT_EQ (learn().getNumPending(), 0u);

    // Stands in for the device's callback. Only the controller message enters the ring; the note
    // is filtered out before it takes a slot.
    learn().captureFromDevice (juce::MidiMessage::controllerEvent (1, 7, 127));
    learn().captureFromDevice (juce::MidiMessage::noteOn (1, 60, 0.5f));
    EXPECT_EQ (learn().getNumPending(), 1u);
    tick();
    EXPECT_FLOAT_EQ (value ("macro1"), 1.0f);
}

TEST_F (MidiLearnTest, StopEndsCaptureFromAnyThread)
{
    map (mapping ("macro1", 7));

    // Stops from a thread other than the message thread, and the join makes sure the call has
    // returned before anything is checked.
    std::thread host ([this] { learn().stop(); });
    host.join();
    // Lets the message thread handle anything that was posted to it before the checks run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The whole word is zero, not just its lowest bit, and the mapping set above must not switch
    // capture on again.
    EXPECT_EQ (learn().getPublishedInputWord(), 0u);
    block ({ { 1, 7, 127 } });
    EXPECT_EQ (learn().getNumPending(), 0u);
    tick();
    EXPECT_FLOAT_EQ (value ("macro1"), 0.0f);
}
} // namespace
