/*
 * Checks both directions of the bridge between the on-screen keyboard state and the audio thread.
 * Notes from the keyboard go through the bridge's listener callbacks into a queue, which
 * drainToAudio or a processor block empties into MIDI at sample 0. Host notes go the other way:
 * pushToEditor stores them until timerCallback plays them into the keyboard state, where a
 * recording listener sees them. The last test runs the audio direction inside a whole processor,
 * with one note more than the queue can hold.
 */
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "processor/KeyboardBridge.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
// One listener callback in comparable form. Velocity is the keyboard state's 0 to 1 float, not the
// 0 to 127 of a MIDI byte.
struct Shown
{
    int channel;
    int note;
    float velocity;
    bool on;
};

// Records what the keyboard state tells its listeners, beside the bridge.
class Recorder : public juce::MidiKeyboardState::Listener
{
public:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        shown.push_back ({ channel, note, velocity, true });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        shown.push_back ({ channel, note, velocity, false });
    }

    std::vector<Shown> shown;
};

// Empties the audio-side queue into a fresh buffer, so a second call returns just what was queued
// in between. The position check is an EXPECT, so a wrong one fails the test but the messages are
// still returned.
std::vector<juce::MidiMessage> drain (KeyboardBridge& bridge)
{
    juce::MidiBuffer midi;
    bridge.drainToAudio (midi);

    std::vector<juce::MidiMessage> messages;
    for (const auto m : midi)
    {
        EXPECT_EQ (m.samplePosition, 0);
        messages.push_back (m.getMessage());
    }
    return messages;
}

TEST (KeyboardBridge, KeyboardNotesAreQueuedWithClampedChannelAndVelocity)
{
    juce::MidiKeyboardState state;
    KeyboardBridge bridge (state);

    struct Case
    {
        bool on;
        int channel;
        float velocity;
        int queuedChannel, queuedVelocity;
    };

    // Velocity is scaled by 127 and rounded: 0.5 gives 63.5 and so 64, 0.8 gives 101.6 and so 102,
    // 0.25 gives 31.75 and so 32. A press is raised to at least 1 because MIDI reads a note-on
    // with velocity 0 as a release.
    const Case cases[] = {
        { true, 1, 0.0f, 1, 1 },     // a silent press still sounds
        { true, 3, 0.5f, 3, 64 },
        { true, 16, 1.0f, 16, 127 },
        { true, 2, 1.5f, 2, 127 },
        { true, 0, 0.8f, 1, 102 },
        { true, 17, 0.8f, 16, 102 },
        { false, 1, 0.0f, 1, 0 },    // a release keeps velocity 0
        { false, 4, 1.0f, 4, 127 },
        { false, 0, 0.25f, 1, 32 },
        { false, 17, 0.25f, 16, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << (c.on ? "on" : "off") << " ch " << c.channel << " vel " << c.velocity);

        // The callbacks are called directly, without going through the keyboard state, so channels
        // 0 and 17 reach the bridge's own clamping.
        if (c.on)
            bridge.handleNoteOn (&state, c.channel, 61, c.velocity);
        else
            bridge.handleNoteOff (&state, c.channel, 61, c.velocity);

        const auto queued = drain (bridge);
        ASSERT_EQ (queued.size(), 1u);
        // The upper half of the status byte tells a true note-off (0x80) from a note-on (0x90)
        // with velocity 0, which receivers treat alike.
        EXPECT_EQ ((queued[0].getRawData()[0] & 0xf0), c.on ? 0x90 : 0x80);
        EXPECT_EQ (queued[0].getChannel(), c.queuedChannel);
        EXPECT_EQ (queued[0].getNoteNumber(), 61);
        EXPECT_EQ (queued[0].getVelocity(), c.queuedVelocity);
    }
}

TEST (KeyboardBridge, HostNotesAreShownButNotSentBack)
{
    juce::MidiKeyboardState state;
    KeyboardBridge bridge (state);
    Recorder recorder;
    state.addListener (&recorder);

    struct Case
    {
        KeyboardBridge::NoteEvent event;
        Shown shown;
    };

    // Channels are clamped to 1..16, so 0 becomes 1 and 20 becomes 16. The note wraps to seven
    // bits instead: 200 - 128 = 72. Velocity 200 is held at 127 and shown as 1.0.
    const Case cases[] = {
        { { 1, 60, 100, true }, { 1, 60, 100.0f / 127.0f, true } },
        { { 0, 61, 127, true }, { 1, 61, 1.0f, true } },
        { { 20, 62, 127, true }, { 16, 62, 1.0f, true } },
        { { 5, 200, 127, true }, { 5, 72, 1.0f, true } },
        { { 2, 63, 200, true }, { 2, 63, 1.0f, true } },
        { { 1, 60, 0, false }, { 1, 60, 0.0f, false } },
    };

    for (const auto& c : cases)
        bridge.pushToEditor (c.event);

    EXPECT_EQ (bridge.getNumWaitingForEditor(), 6);
    // Called by hand, so the test needs no running message loop. One call has to hand over the
    // whole backlog.
    bridge.timerCallback();
    EXPECT_EQ (bridge.getNumWaitingForEditor(), 0);

    ASSERT_EQ (recorder.shown.size(), std::size (cases));
    for (size_t i = 0; i < recorder.shown.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& got = recorder.shown[i];
        const auto& want = cases[i].shown;
        EXPECT_EQ (got.channel, want.channel);
        EXPECT_EQ (got.note, want.note);
        EXPECT_FLOAT_EQ (got.velocity, want.velocity);
        EXPECT_EQ (got.on, want.on);
    }

    // Note 60 was pressed by the first case and released by the last; note 62 was pressed on
    // clamped channel 16 and never released.
    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_TRUE (state.isNoteOn (16, 62));
    // The bridge also listens to this state, so zero here proves that it did not queue the notes
    // it played into the state itself.
    EXPECT_EQ (bridge.getNumWaitingForAudio(), 0);

    // The user's own notes, outside the bridge's echo, still travel to the audio thread.
    state.noteOn (3, 40, 0.5f);
    EXPECT_EQ (bridge.getNumWaitingForAudio(), 1);

    // The recorder is destroyed before the state, which would otherwise keep a pointer to a dead
    // listener.
    state.removeListener (&recorder);
}

TEST (KeyboardBridge, FullQueueDropsNewNoteAndNextBlockPlaysTheRestAtSampleZero)
{
    TeskAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& bridge = processor.keyboardBridge;

    // Gives each k its own channel and note, so order can be read back from the messages: k = 130
    // is channel 2, note 2. Channels stay within 16 as long as the queue size is at most 2048.
    const auto channelOf = [] (int k) { return 1 + k / 128; };
    const auto noteOf = [] (int k) { return k % 128; };

    for (int k = 0; k < KeyboardBridge::kQueueSize; ++k)
        processor.keyboardState.noteOn (channelOf (k), noteOf (k), 0.5f);

    // The queue holds one less than its size, so the press with the highest k is the one refused.
    EXPECT_EQ (bridge.getNumWaitingForAudio(), KeyboardBridge::kQueueSize - 1);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer host;
    processor.processBlock (buffer, host);

    EXPECT_EQ (bridge.getNumWaitingForAudio(), 0);

    // Counts up from the oldest press. A queue that dropped old notes to make room would fail at k
    // = 0.
    int k = 0;
    for (const auto m : bridge.getMergedMidi())
    {
        ASSERT_EQ (m.samplePosition, 0) << k;
        const auto message = m.getMessage();
        ASSERT_TRUE (message.isNoteOn()) << k;
        ASSERT_EQ (message.getChannel(), channelOf (k)) << k;
        ASSERT_EQ (message.getNoteNumber(), noteOf (k)) << k;
        ++k;
    }
    EXPECT_EQ (k, KeyboardBridge::kQueueSize - 1);

    // The queue works again once drained.
    processor.keyboardState.noteOff (1, 0, 0.0f);
    // Channel 1, note 0 was pressed at k = 0. MidiKeyboardState reports a release just for a note
    // it holds, so this one reaches the bridge.
    EXPECT_EQ (bridge.getNumWaitingForAudio(), 1);
}
} // namespace
