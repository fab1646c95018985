/*
 * Checks how pitch bend, pressure, slide and mod wheel reach the voices, with and without MPE.
 * Each test queues notes and controller messages in the rig, renders one block, then compares the
 * engine's global values with the per-voice ones. The messages follow the notes they act on within
 * that block.
 */
#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

namespace
{
// A pitch-wheel value for a bend b in -1..1.
int wheelFor (double bend) { return static_cast<int> (8192 + bend * 8192); }

// The MPE Configuration Message: registered parameter 0/6 is selected first, then data entry
// assigns 15 member channels. The order matters, since data entry applies to the parameter
// selected last.
void configureMpe (EngineTestRig& rig)
{
    rig.controller (101, 0);
    rig.controller (100, 6);
    rig.controller (6, 15);
}
} // namespace

TEST (Controllers, PitchBendMovesEveryVoiceByTheBendRange)
{
    EngineTestRig rig;
    rig.set ("bendRange", 7.0f);
    rig.noteOn (60);
    rig.noteOn (67, 100, 5);
    rig.pitchWheel (wheelFor (0.5));
    rig.render();

    EXPECT_FLOAT_EQ (rig.engine().getPitchWheel(), 0.5f);
    // Half of the 7-semitone range; both notes move by it although they are on different channels.
    EXPECT_FLOAT_EQ (rig.engine().getBendSemitones(), 3.5f);
    EXPECT_NEAR (rig.snapshot().entries[static_cast<size_t> (rig.voiceOf (60))].pitch, 63.5f, 1.0e-4f);
    EXPECT_NEAR (rig.snapshot().entries[static_cast<size_t> (rig.voiceOf (67))].pitch, 70.5f, 1.0e-4f);
}

TEST (Controllers, MpeBendsPressesAndSlidesOnlyTheVoicesOfItsChannel)
{
    // mode: 0 Auto, 1 On, 2 Off; configured: an MPE Configuration Message came first.
    struct Case { int mode; bool configured; bool perNote; };

    // Auto follows the configuration message, while On and Off override it. With Off the engine
    // still reports itself as configured, but bends stay global.
    for (const auto& c : { Case { 0, false, false }, Case { 0, true, true }, Case { 1, false, true },
                           Case { 2, true, false } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << (c.configured ? " configured" : ""));
        EngineTestRig rig;
        rig.set ("mpeEnable", static_cast<float> (c.mode));

        if (c.configured)
            configureMpe (rig);

        rig.noteOn (60, 100, 2);
        rig.noteOn (64, 100, 3);
        rig.pitchWheel (wheelFor (-0.25), 2);
        rig.midi.addEvent (juce::MidiMessage::channelPressureChange (2, 127), 0);
        rig.controller (74, 127, 2);
        rig.render();

        EXPECT_EQ (rig.engine().isMpeConfigured(), c.configured);

        const auto& onTwo = rig.voice (rig.voiceOf (60));
        const auto& onThree = rig.voice (rig.voiceOf (64));

        if (c.perNote)
        {
            // A quarter of the 48-semitone per-note range, downwards, which takes key 60 to pitch
            // 48.
            EXPECT_FLOAT_EQ (onTwo.mpeBend, -12.0f);
            EXPECT_FLOAT_EQ (onTwo.mpePressure, 1.0f);
            // Slide maps 0..127 to -1..1, so 127 gives 1.
            EXPECT_FLOAT_EQ (onTwo.mpeSlide, 127.0f / 63.5f - 1.0f);
            EXPECT_EQ (onThree.mpeBend, 0.0f);
            EXPECT_EQ (onThree.mpePressure, 0.0f);
            EXPECT_EQ (rig.engine().getBendSemitones(), 0.0f);
            EXPECT_EQ (rig.engine().getChannelPressure(), 0.0f);
            EXPECT_NEAR (rig.snapshot().entries[static_cast<size_t> (rig.voiceOf (60))].pitch, 48.0f, 1.0e-4f);
        }
        else
        {
            EXPECT_EQ (onTwo.mpeBend, 0.0f);
            EXPECT_EQ (onTwo.mpeSlide, 0.0f);
            // The same wheel value on the default range of 2 semitones. It also moves key 64,
            // which is on channel 3, to 63.5.
            EXPECT_FLOAT_EQ (rig.engine().getBendSemitones(), -0.5f);
            EXPECT_FLOAT_EQ (rig.engine().getChannelPressure(), 1.0f);
            EXPECT_NEAR (rig.snapshot().entries[static_cast<size_t> (rig.voiceOf (64))].pitch, 63.5f, 1.0e-4f);
        }
    }
}

TEST (Controllers, ChannelOneStaysTheMasterChannelUnderMpe)
{
    EngineTestRig rig;
    rig.set ("mpeEnable", 1.0f);
    rig.noteOn (60, 100, 1);
    rig.noteOn (64, 100, 2);
    rig.pitchWheel (wheelFor (0.5), 1);
    rig.render();

    // 0.5 of 2 semitones, kept as a global value and not written to the voice on channel 2.
    EXPECT_FLOAT_EQ (rig.engine().getBendSemitones(), 1.0f);
    EXPECT_EQ (rig.voice (rig.voiceOf (64)).mpeBend, 0.0f);
}

TEST (Controllers, PolyphonicPressureReachesEveryVoiceOfThatNoteOnAnyChannel)
{
    EngineTestRig rig;
    rig.noteOn (60, 100, 1);
    rig.noteOn (60, 100, 4);
    rig.noteOn (62, 100, 1);
    // Sent on channel 9, where no note was played, so only the key number can match.
    rig.midi.addEvent (juce::MidiMessage::aftertouchChange (9, 60, 64), 0);
    rig.controller (1, 127);
    rig.render();

    int pressed = 0;
    // voiceOf() names a single voice, but two play key 60, so all slots are searched. The busy
    // test keeps idle slots out of the count.
    for (int v = 0; v < tesk::kMaxVoices; ++v)
    {
        const auto& voice = rig.voice (v);
        if (voice.isBusy() && voice.note == 60)
        {
            EXPECT_FLOAT_EQ (voice.polyPressure, 64.0f / 127.0f);
            ++pressed;
        }
    }

    EXPECT_EQ (pressed, 2);
    EXPECT_EQ (rig.voice (rig.voiceOf (62)).polyPressure, 0.0f);
    EXPECT_FLOAT_EQ (rig.engine().getModWheel(), 1.0f);
}
