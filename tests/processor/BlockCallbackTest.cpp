/*
 * Drives a TeskAudioProcessor block by block and checks host tempo, MIDI merging and capture,
 * output gain, metering, the scope ring and allocations. Some tests call applyOutputStage
 * directly, while processHost goes through the whole processBlock; results are then read from the
 * processor and its keyboardBridge, midiLearn and engine.monitor. State carries over from block to
 * block, so order matters: a gain set before prepareToPlay applies at once, while one set after it
 * starts a ramp.
 */
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/BlockLevel.h"
#include "processor/TeskAudioProcessor.h"
#include "tests/support/AllocationCounter.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Hands out whatever the test last stored in position. An empty Optional stands for a host that
// has a play head but reports no position.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// The same single-precision rule the processor applies to "outGain".
float gainForDb (float db) { return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f; }

class BlockCallback : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (kRate, kBlock); }

    // Writes the raw value the processor reads, exactly: a round trip through the normalised
    // parameter value would blur it, and "outGain" stops at -60 dB, short of the silence rule.
    void setOutGainDb (float db) { processor.parameters.getRawParameterValue ("outGain")->store (db); }

    // A stereo block of ones through the output stage; both channels must get the same gain.
    std::vector<float> runOnes (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);

        // Called directly, so nothing but the output stage touches the ones and each output sample
        // equals the gain applied to it.
        processor.applyOutputStage (buffer);

        for (int i = 0; i < numSamples; ++i)
            EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "sample " << i;

        // The two pointers are the begin and end of the left channel; they cannot convert to
        // float, so the braces pick the range constructor. The right channel was compared above
        // and need not be returned.
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    // The callers look at tempo and MIDI results, not at the sound, so the audio samples are not
    // filled in.
    void processHost (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        processor.processBlock (buffer, midi);
    }

    // Puts the messages at sample 0 in the order given. An empty pair of braces also lands here,
    // because the other overload takes a non-const reference, which cannot bind to a temporary.
    void processHost (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processHost (midi);
    }

    // Pops until the queue is empty, so a later block in the same test starts with nothing
    // pending.
    std::vector<morvane::midi::MidiLearn::ControllerEvent> takeControllers()
    {
        std::vector<morvane::midi::MidiLearn::ControllerEvent> taken;
        morvane::midi::MidiLearn::ControllerEvent e;
        while (processor.midiLearn.popController (e))
            taken.push_back (e);
        return taken;
    }

    // GoogleTest builds a new fixture for each test, so tempo, gesture serial and queues do not
    // leak from one test to the next.
    TeskAudioProcessor processor;
};

TEST_F (BlockCallback, HostTempoIsKeptOnlyInsideTwentyTo999Bpm)
{
    using Position = juce::AudioPlayHead::PositionInfo;
    // The processor keeps a pointer to this local, which dies before the fixture's processor does.
    // That is why the test ends by detaching it.
    FakePlayHead head;

    // An empty bpm still yields a position, just one without tempo. That differs from the rows
    // whose position itself is empty.
    const auto withBpm = [] (juce::Optional<double> bpm)
    {
        Position p;
        p.setBpm (bpm);
        return juce::Optional<Position> (p);
    };

    struct Step
    {
        const char* what;
        juce::Optional<Position> position;
        bool attachHead;
        double expected;
    };

    // The rows are successive steps of one run, not independent cases. A tempo that is refused or
    // absent leaves the last accepted one in place: 120 holds until 20 is accepted, and 999 then
    // survives 1000, NaN and both kinds of missing data. Moving a row changes what the rows after
    // it must expect.
    const Step steps[] = {
        { "no play head", {}, false, 120.0 },
        { "10 is too slow", withBpm (10.0), true, 120.0 },
        { "20 is the floor", withBpm (20.0), true, 20.0 },
        { "999 is the ceiling", withBpm (999.0), true, 999.0 },
        { "1000 is too fast", withBpm (1000.0), true, 999.0 },
        { "not a number", withBpm (std::numeric_limits<double>::quiet_NaN()), true, 999.0 },
        { "position without tempo", withBpm ({}), true, 999.0 },
        { "no position", {}, true, 999.0 },
        { "ordinary tempo", withBpm (133.5), true, 133.5 },
        { "head removed", {}, false, 133.5 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        head.position = step.position;
        processor.setPlayHead (step.attachHead ? &head : nullptr);
        processHost ({});
        EXPECT_EQ (processor.getHostBpm(), step.expected);
    }

    processor.setPlayHead (nullptr);
}

TEST_F (BlockCallback, OutputGainAndPeakMeterFollowOutGain)
{
    struct Case
    {
        float db;
        float gain;
        float peakDb;
    };

    // -100 dB and below are exact silence, not 10^-5.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f },
        { 12.0f, gainForDb (12.0f), 12.0f },
        { -60.0f, 1.0e-3f, -60.0f },
        { -99.0f, gainForDb (-99.0f), -99.0f },
        { -100.0f, 0.0f, -100.0f },
        { -140.0f, 0.0f, -100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        setOutGainDb (c.db);
        // Preparing after the change makes the gain start at its new value. Without it the block
        // would open with a ramp from the previous row's gain, and the first and last samples
        // would differ.
        processor.prepareToPlay (kRate, kBlock);

        const auto out = runOnes (64);
        // Silence must be exactly zero. The other gains get a tolerance of one millionth of their
        // own size, so -99 dB, about 0.0000112, is held as tightly as unity.
        if (c.gain == 0.0f)
            EXPECT_EQ (out.front(), 0.0f);
        else
            EXPECT_NEAR (out.front(), c.gain, c.gain * 1.0e-6f);
        EXPECT_EQ (out.front(), out.back());
        EXPECT_NEAR (processor.getOutputPeakDb(), c.peakDb, 1.0e-3f);
    }

    // The parameter's own floor, set the way a host sets it.
    processor.parameters.getParameter ("outGain")->setValueNotifyingHost (0.0f);
    // Normalised 0 is the bottom of the parameter's range, -60 dB, which is a gain of 0.001 and
    // not silence. Preparing again avoids a ramp from the last row.
    processor.prepareToPlay (kRate, kBlock);
    EXPECT_NEAR (runOnes (8).front(), 1.0e-3f, 1.0e-9f);
}

TEST_F (BlockCallback, GainChangeRampsLinearlyOverTwentyMilliseconds)
{
    struct Case
    {
        double rate;
        int rampSamples;
    };

    // The ramp is 0.02 times the rate, with the fraction cut off: 11025 gives 220.5 and so 220
    // samples.
    for (const auto c : { Case { 48000.0, 960 }, Case { 44100.0, 882 }, Case { 11025.0, 220 } })
    {
        SCOPED_TRACE (c.rate);
        setOutGainDb (0.0f);
        processor.prepareToPlay (c.rate, kBlock);
        // Confirms that the ramp below starts from exactly unity.
        ASSERT_EQ (runOnes (16).back(), 1.0f);

        setOutGainDb (-60.0f);
        const auto target = gainForDb (-60.0f);
        const auto out = runOnes (c.rampSamples + 100);
        // At 48 kHz this is -0.999 / 960, about -0.00104 per sample. The tolerance of 0.0001 below
        // allows for rounding but is far smaller than one step, so a ramp shifted by one sample
        // fails.
        const auto step = (target - 1.0f) / static_cast<float> (c.rampSamples);

        for (int i = 0; i < c.rampSamples - 1; ++i)
            ASSERT_NEAR (out[static_cast<size_t> (i)], 1.0f + step * static_cast<float> (i + 1), 1.0e-4f) << i;

        // The first ramp sample has already moved by one step, so the target is reached at index
        // rampSamples - 1. The sample before it must still be above the target, and from there on
        // the value must match exactly, with no rounding left over.
        EXPECT_GT (out[static_cast<size_t> (c.rampSamples - 2)], target);
        for (auto i = static_cast<size_t> (c.rampSamples - 1); i < out.size(); ++i)
            ASSERT_EQ (out[i], target) << i;
    }
}

TEST_F (BlockCallback, ApproximatelyEqualTargetDoesNotRestartRamp)
{
    setOutGainDb (-3.0f);
    const auto target = gainForDb (-3.0f);

    // The next "outGain" value whose gain differs from the target by a single float step.
    auto nudgedDb = -3.0f;
    while (gainForDb (nudgedDb) == target)
        nudgedDb = std::nextafter (nudgedDb, 0.0f);
    // A precondition: if JUCE did not treat the two gains as equal, a restarted ramp would be
    // legitimate and the test would show nothing.
    ASSERT_TRUE (juce::approximatelyEqual (gainForDb (nudgedDb), target));

    setOutGainDb (0.0f);
    processor.prepareToPlay (kRate, kBlock);
    setOutGainDb (-3.0f);
    const auto first = runOnes (480);
    EXPECT_LT (first.back(), 1.0f);

    // Halfway down the 960-sample ramp: a restart would need another 960 samples.
    setOutGainDb (nudgedDb);
    const auto second = runOnes (480);
    // The original ramp ends on this sample. A ramp restarted at the halfway gain of about 0.854
    // would have come down only to about 0.781.
    EXPECT_EQ (second.back(), target);
}

TEST_F (BlockCallback, PrepareJumpsToCurrentGainWithoutRamp)
{
    // Runs some audio at the old gain first, so prepareToPlay has a gain in use to jump away from.
    runOnes (16);
    setOutGainDb (-60.0f);
    processor.prepareToPlay (44100.0, 256);

    const auto out = runOnes (32);
    EXPECT_NEAR (out.front(), 1.0e-3f, 1.0e-9f);
    EXPECT_EQ (out.front(), out.back());
}

TEST_F (BlockCallback, NonFiniteSamplesLeaveAsZeroWithFinitePeak)
{
    struct Case
    {
        const char* what;
        float db;
        int channel, index;
        float bad;
        float expectedPeakDb;
    };

    // The expected peaks come from the healthy samples of 0.5, which lie about 6.02 dB below the
    // gain. In the last row infinity times a gain of 0 is NaN, so silence does not hide a bad
    // sample by itself.
    const Case cases[] = {
        { "NaN at unity gain", 0.0f, 0, 3, kNaN, 20.0f * std::log10 (0.5f) },
        { "+inf on the right", 0.0f, 1, 0, kInf, 20.0f * std::log10 (0.5f) },
        { "-inf at -60 dB", -60.0f, 0, 63, -kInf, -60.0f + 20.0f * std::log10 (0.5f) },
        { "inf times exact silence", -100.0f, 1, 10, kInf, -100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setOutGainDb (c.db);
        processor.prepareToPlay (kRate, kBlock);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
        buffer.setSample (c.channel, c.index, c.bad);

        processor.applyOutputStage (buffer);

        EXPECT_EQ (buffer.getSample (c.channel, c.index), 0.0f);
        // The repair is confined to one channel: the same instant on the other side keeps its
        // normal gain.
        EXPECT_EQ (buffer.getSample (1 - c.channel, c.index), 0.5f * gainForDb (c.db));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        EXPECT_TRUE (std::isfinite (processor.getOutputPeakDb()));
        EXPECT_NEAR (processor.getOutputPeakDb(), c.expectedPeakDb, 1.0e-3f);
    }
}

TEST (BlockLevelMeasure, RepairsNaNAndInfinityAndIgnoresThemInLevels)
{
    float left[] = { 0.25f, kNaN, -0.5f };
    float right[] = { kInf, 0.1f, 0.0f };
    float* channels[] = { left, right };

    // Repairs the arrays in place and returns the levels of both channels together. The peak uses
    // absolute values, so -0.5 gives 0.5. The sum of squares is a plain total of 0.3225, not
    // divided by the sample count, and the two repaired samples add nothing to it.
    const auto level = tesk::BlockLevel::measure (channels, 2, 3);

    EXPECT_EQ (level.repaired, 2);
    EXPECT_EQ (left[1], 0.0f);
    EXPECT_EQ (right[0], 0.0f);
    EXPECT_EQ (left[2], -0.5f);
    EXPECT_EQ (level.peak, 0.5f);
    EXPECT_NEAR (level.sumSquares, 0.0625 + 0.25 + 0.01, 1.0e-7);
}

TEST_F (BlockCallback, ScopeRingHoldsMonoMixAndWraps)
{
    auto& monitor = processor.engine.monitor;
    constexpr int kWrapAt = 96;
    constexpr int kLength = 200;

    // Both passes use the same ring, and its count is never reset, so the mono pass starts where
    // the stereo pass stopped.
    for (const int numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels);
        // Bring the count to 96 samples short of a ring boundary so the next block wraps.
        const auto before = monitor.scopeCount.load();
        // Adding twice the ring size keeps the difference from going negative before the remainder
        // is taken. In the mono pass the count stands 200 - 96 = 104 past a boundary, so the lead
        // is the ring size less 200.
        const auto leadSamples = (2 * tesk::kScopeSize - kWrapAt - static_cast<int> (before % tesk::kScopeSize)) % tesk::kScopeSize;
        juce::AudioBuffer<float> lead (numChannels, leadSamples);
        lead.clear();
        processor.applyOutputStage (lead);
        const auto start = monitor.scopeCount.load();
        ASSERT_EQ (start, before + static_cast<std::uint64_t> (leadSamples));
        ASSERT_EQ (start % tesk::kScopeSize, static_cast<std::uint64_t> (tesk::kScopeSize - kWrapAt));

        // A different value at each index exposes a sample stored in the wrong slot. In stereo,
        // sample 100 is 0.1 and -0.05, which mix to 0.025.
        juce::AudioBuffer<float> block (numChannels, kLength);
        for (int i = 0; i < kLength; ++i)
        {
            block.setSample (0, i, 0.001f * static_cast<float> (i));
            if (numChannels > 1)
                block.setSample (1, i, -0.0005f * static_cast<float> (i));
        }
        // The output stage works in place, so the input is copied before the call.
        const juce::AudioBuffer<float> input (block);

        processor.applyOutputStage (block);
        ASSERT_EQ (monitor.scopeCount.load(), start + kLength);

        for (int i = 0; i < kLength; ++i)
        {
            const auto right = input.getSample (numChannels > 1 ? 1 : 0, i);
            const auto expected = (input.getSample (0, i) + right) * 0.5f;
            // The count runs on without wrapping and its remainder is the slot. Of the 200
            // samples, 96 fill the end of the ring and 104 continue from slot 0.
            const auto index = (start + static_cast<std::uint64_t> (i)) % tesk::kScopeSize;
            ASSERT_EQ (monitor.scope[static_cast<size_t> (index)].load(), expected) << i;
        }
    }
}

TEST_F (BlockCallback, HostNotesReachKeyboardAndVelocityZeroReleases)
{
    processHost ({ juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)),
                   juce::MidiMessage::noteOn (16, 72, static_cast<juce::uint8> (90)) });
    // Host notes wait in the bridge until its timer passes them to keyboardState. Calling the
    // callback by hand spares the test a running message loop.
    processor.keyboardBridge.timerCallback();

    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (16, 72));
    // Shown, but not echoed back towards the audio thread.
    EXPECT_EQ (processor.keyboardBridge.getNumWaitingForAudio(), 0);

    // The first message is built from raw bytes so that it arrives as a note-on with velocity 0,
    // which MIDI defines as a release; the second is a true note-off.
    processHost ({ juce::MidiMessage (0x90, 60, 0), juce::MidiMessage::noteOff (16, 72) });
    processor.keyboardBridge.timerCallback();

    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (16, 72));
    EXPECT_EQ (processor.keyboardBridge.getNumWaitingForAudio(), 0);
}

TEST_F (BlockCallback, HostMidiIsMergedWithKeyboardNotesAtSampleZero)
{
    processor.keyboardState.noteOn (2, 50, 0.5f);

    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    host.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 20);
    processHost (host);

    std::vector<std::pair<int, juce::MidiMessage>> merged;
    // getMessage makes a copy that no longer depends on the merge buffer.
    for (const auto m : processor.keyboardBridge.getMergedMidi())
        merged.emplace_back (m.samplePosition, m.getMessage());

    ASSERT_EQ (merged.size(), 3u);
    EXPECT_EQ (merged[0].first, 0);
    EXPECT_TRUE (merged[0].second.isNoteOn());
    EXPECT_EQ (merged[0].second.getChannel(), 2);
    EXPECT_EQ (merged[0].second.getNoteNumber(), 50);
    // 0.5 * 127 is 63.5, which rounds up to 64.
    EXPECT_EQ (merged[0].second.getVelocity(), 64);
    EXPECT_EQ (merged[1].first, 10);
    EXPECT_TRUE (merged[1].second.isController());
    EXPECT_EQ (merged[2].first, 20);
    EXPECT_TRUE (merged[2].second.isNoteOn());
}

TEST_F (BlockCallback, ControllerCaptureOnlyWhileLearningListensToHost)
{
    using Source = morvane::midi::MidiLearn::InputSource;
    auto& learn = processor.midiLearn;

    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        std::uint32_t word;
        Source source;
        bool captured;
    };

    // Capture needs an odd input word, the host as source and a complete controller message with
    // both data bytes at most 127. In the first row status 0xb3 means channel 3 + 1 = 4,
    // controller 74, value 99.
    const Case cases[] = {
        { "controller while taken", { 0xb3, 74, 99 }, 1, Source::host, true },
        { "odd word of a later generation", { 0xb0, 1, 0 }, 5, Source::host, true },
        { "input word clear", { 0xb0, 1, 64 }, 0, Source::host, false },
        { "even generation", { 0xb0, 1, 64 }, 4, Source::host, false },
        { "device is the source", { 0xb0, 1, 64 }, 1, Source::device, false },
        { "two-byte controller", { 0xb0, 1 }, 1, Source::host, false },
        { "controller number above 127", { 0xb0, 0x80, 64 }, 1, Source::host, false },
        { "value above 127", { 0xb0, 1, 0x80 }, 1, Source::host, false },
        { "note-on is no controller", { 0x90, 60, 100 }, 1, Source::host, false },
        { "pitch bend is no controller", { 0xe0, 0, 64 }, 1, Source::host, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        learn.setInputWordForTesting (c.word);
        learn.setInputSourceForTesting (c.source);

        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), static_cast<int> (c.bytes.size()), 5);
        // Makes sure that the MidiBuffer accepted even the short and out-of-range messages.
        // Otherwise an empty result could come from the container and not from the processor's own
        // check.
        ASSERT_EQ (midi.getNumEvents(), 1);
        processHost (midi);

        const auto taken = takeControllers();
        ASSERT_EQ (taken.size(), c.captured ? 1u : 0u);

        if (c.captured)
        {
            EXPECT_EQ (taken[0].generation, c.word);
            EXPECT_EQ (taken[0].channel, (c.bytes[0] & 0x0f) + 1);
            EXPECT_EQ (taken[0].controller, c.bytes[1]);
            EXPECT_EQ (taken[0].value, c.bytes[2]);
            EXPECT_EQ (taken[0].gestureSerial, learn.getGestureSerial());
        }
    }
}

TEST_F (BlockCallback, ControllerCaptureStampsGestureSerialIgnoresKeyboardAndDropsWhenFull)
{
    auto& learn = processor.midiLearn;
    // The source is left at its default, which the captures below show to be the host.
    learn.setInputWordForTesting (1);

    auto* gain = processor.parameters.getParameter ("outGain");
    gain->beginChangeGesture();
    gain->endChangeGesture();
    const auto serial = learn.getGestureSerial();
    // Beginning and ending a gesture each add one to the serial.
    EXPECT_EQ (serial, 2u);

    // Notes queued by the on-screen keyboard are merged but never captured.
    processor.keyboardState.noteOn (1, 60, 1.0f);
    processHost ({});
    EXPECT_EQ (learn.getNumPending(), 0u);

    juce::MidiBuffer midi;
    // The positions wrap at 512 and a MidiBuffer sorts by position, so events 0, 512 and 1024 come
    // first, then 1, 513 and 1025. The six that find no room are therefore the ones at positions
    // 509 to 511, not the last six added.
    for (int i = 0; i < 1030; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, (i / 16) % 128), i % kBlock);
    processHost (midi);

    EXPECT_EQ (learn.getNumPending(), morvane::midi::MidiLearn::kRingSize);
    const auto taken = takeControllers();
    ASSERT_EQ (taken.size(), morvane::midi::MidiLearn::kRingSize);

    // The ring keeps the first 1024 in buffer order and drops the rest.
    std::vector<juce::MidiMessage> expected;
    // Reads the host buffer after the block, which relies on processBlock leaving its events in
    // place.
    for (const auto m : midi)
        expected.push_back (m.getMessage());

    for (size_t k = 0; k < taken.size(); ++k)
    {
        ASSERT_EQ (taken[k].channel, expected[k].getChannel()) << k;
        ASSERT_EQ (taken[k].controller, expected[k].getControllerNumber()) << k;
        ASSERT_EQ (taken[k].value, expected[k].getControllerValue()) << k;
        ASSERT_EQ (taken[k].gestureSerial, serial) << k;
    }
}

TEST_F (BlockCallback, AllocatesNothingAfterWarmUp)
{
    {
        // The counter must see what a growing JUCE container does, or a zero below proves nothing.
        const tesk::test::ScopedAllocationCount count;
        juce::MidiBuffer grows;
        grows.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        ASSERT_GT (count.get(), 0);
    }

    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (128.0);
    head.position = position;
    processor.setPlayHead (&head);
    processor.midiLearn.setInputWordForTesting (1);

    juce::MidiBuffer host;
    host.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    host.addEvent (juce::MidiMessage::controllerEvent (1, 74, 12), 3);
    host.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 100);
    host.addEvent (juce::MidiMessage::noteOff (1, 60), 400);
    juce::AudioBuffer<float> buffer (2, kBlock);

    // The warm-up block: whatever is set up on first use happens here, outside the count.
    processor.processBlock (buffer, host);

    // Queued notes and a new gain make the measured blocks do real merging and ramping. The ramp
    // lasts 960 samples, so it fills the first block and ends inside the second.
    for (int note = 40; note < 48; ++note)
        processor.keyboardState.noteOn (1, note, 0.7f);
    setOutGainDb (-20.0f);

    long allocations = 0;
    {
        const tesk::test::ScopedAllocationCount count;
        processor.processBlock (buffer, host);
        processor.processBlock (buffer, host);
        // Read inside the scope and checked after it, so the test's own assertions are not
        // counted.
        allocations = count.get();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (processor.getHostBpm(), 128.0);
    // One controller event per block, over the warm-up and the two measured blocks.
    EXPECT_EQ (processor.midiLearn.getNumPending(), 3u);
    processor.setPlayHead (nullptr);
}

// Blocks of every density play every host event without growing the merge buffer; past what
// fits, the keyboard's notes wait for a lighter block instead of being dropped.
TEST_F (BlockCallback, DenseHostBlocksAllocateNothingAndLoseNoKeyboardNote)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer warm;
    processor.processBlock (buffer, warm);

    // The first two sizes leave room for the keyboard note in the merge buffer; 12000 does not.
    // The 6000 used below merely separates these sizes and is not the buffer's limit.
    for (const int events : { 400, 3000, 12000 })
    {
        juce::MidiBuffer host;
        host.ensureSize (static_cast<size_t> (events) * 16);
        for (int i = 0; i < events; ++i)
            host.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i % kBlock);

        processor.keyboardState.noteOn (3, 64, 0.5f);

        long allocations = 0;
        {
            const tesk::test::ScopedAllocationCount count;
            processor.processBlock (buffer, host);
            allocations = count.get();
        }
        EXPECT_EQ (allocations, 0) << events;

        const auto passed = processor.keyboardBridge.getNumWaitingForAudio() == 0;
        EXPECT_EQ (passed, events < 6000) << events;

        // An empty block has room, so a note held back by the dense one must go through now.
        processor.processBlock (buffer, warm);
        EXPECT_EQ (processor.keyboardBridge.getNumWaitingForAudio(), 0) << events;
        // Releases the key and plays the release out, so the next density starts with no held note
        // and an empty queue.
        processor.keyboardState.noteOff (3, 64, 0.0f);
        processor.processBlock (buffer, warm);
    }
}

TEST (ProcessorShell, AcceptsOnlyStereoMainOutput)
{
    TeskAudioProcessor processor;

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool supported;
    };

    // The input makes no difference between the first two rows; the output decides. A disabled
    // output is refused too, so the processor cannot be laid out without its stereo pair.
    const Case cases[] = {
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }
}
} // namespace
