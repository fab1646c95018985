#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::EnvelopeStage;
using tesk::test::EngineTestRig;

TEST (VoiceModes, MonoAndLegatoPlayOneVoiceAndReturnToTheLastHeldKey)
{
    struct Case { int mode; bool retriggers; };

    for (const auto& c : { Case { 1, true }, Case { 2, false } })
    {
        SCOPED_TRACE (c.mode == 1 ? "Mono" : "Legato");
        EngineTestRig rig;
        rig.set ("voiceMode", static_cast<float> (c.mode));

        rig.noteOn (60);
        rig.render();
        EXPECT_TRUE (rig.snapshot().entries[0].attacked);
        rig.renderSeconds (0.8); // into the sustain

        rig.noteOn (64);
        rig.render();
        rig.noteOn (67);
        rig.render();

        EXPECT_EQ (rig.sounding(), 1);
        EXPECT_EQ (rig.voice (0).note, 67);
        EXPECT_EQ (rig.snapshot().entries[0].attacked, c.retriggers);
        // Legato carries the envelope on; Mono restarts its attack.
        EXPECT_EQ (rig.voice (0).amp().getStage() == EnvelopeStage::sustain, ! c.retriggers);

        // Letting go of the newest key returns to the most recent one still held, at velocity 0.8.
        rig.noteOff (67);
        rig.render();
        EXPECT_EQ (rig.voice (0).note, 64);
        EXPECT_FLOAT_EQ (rig.voice (0).velocity, 0.8f);
        EXPECT_EQ (rig.sounding(), 1);

        // A key that is not sounding changes nothing when released.
        rig.noteOff (60);
        rig.render();
        EXPECT_EQ (rig.voice (0).note, 64);
        EXPECT_FALSE (rig.voice (0).isReleasing());

        rig.noteOff (64);
        rig.render();
        EXPECT_TRUE (rig.voice (0).isReleasing());
        rig.renderSeconds (0.3);
        EXPECT_EQ (rig.sounding(), 0);

        // After all keys are up the next note starts afresh in both modes.
        rig.noteOn (62);
        rig.render();
        EXPECT_TRUE (rig.snapshot().entries[0].attacked);
    }
}

TEST (VoiceModes, SustainPedalHoldsReleasedKeysUntilItComesUp)
{
    EngineTestRig rig;

    rig.noteOn (60);
    rig.noteOn (64);
    rig.controller (64, 127);
    rig.render();
    rig.noteOff (60);
    rig.noteOff (64);
    rig.renderSeconds (0.5);

    EXPECT_EQ (rig.sounding(), 2);
    EXPECT_TRUE (rig.voice (rig.voiceOf (60)).sustained);
    EXPECT_FALSE (rig.voice (rig.voiceOf (60)).isReleasing());

    // A key still down when the pedal lifts keeps sounding.
    rig.noteOn (67);
    rig.render();
    rig.controller (64, 0);
    rig.render();

    for (int note : { 60, 64 })
    {
        const auto& voice = rig.voice (rig.voiceOf (note));
        EXPECT_TRUE (voice.isReleasing());
        EXPECT_FLOAT_EQ (voice.releaseVelocity, 0.5f);
        EXPECT_FALSE (voice.sustained);
    }

    EXPECT_FALSE (rig.voice (rig.voiceOf (67)).isReleasing());
    rig.renderSeconds (0.3);
    EXPECT_EQ (rig.sounding(), 1);
}

TEST (VoiceModes, SostenutoHoldsOnlyTheNotesDownWhenItWasPressed)
{
    EngineTestRig rig;

    rig.noteOn (48);
    rig.render();
    rig.controller (66, 127);
    rig.noteOff (48);
    rig.noteOn (60);
    rig.render();
    rig.noteOff (60);
    rig.renderSeconds (0.3);

    // The later note ends with its key; the earlier one is held by the pedal.
    EXPECT_EQ (rig.voiceOf (60), -1);
    ASSERT_GE (rig.voiceOf (48), 0);
    EXPECT_TRUE (rig.voice (rig.voiceOf (48)).sostenuto);

    // Lifted while the sustain pedal is down, the note passes to the sustain pedal.
    rig.controller (64, 127);
    rig.controller (66, 0);
    rig.renderSeconds (0.3);
    ASSERT_GE (rig.voiceOf (48), 0);
    EXPECT_TRUE (rig.voice (rig.voiceOf (48)).sustained);
    EXPECT_FALSE (rig.voice (rig.voiceOf (48)).isReleasing());

    rig.controller (64, 0);
    rig.render();
    EXPECT_TRUE (rig.voice (rig.voiceOf (48)).isReleasing());
}

TEST (VoiceModes, SostenutoReleaseKeepsAKeyThatIsStillDown)
{
    EngineTestRig rig;

    rig.noteOn (48);
    rig.render();
    rig.controller (66, 127);
    rig.render();
    rig.controller (66, 0);
    rig.renderSeconds (0.3);

    EXPECT_FALSE (rig.voice (rig.voiceOf (48)).isReleasing());
    EXPECT_FALSE (rig.voice (rig.voiceOf (48)).sostenuto);
}

TEST (VoiceModes, AllSoundOffAndAllNotesOffSilenceEveryVoiceAtOnce)
{
    for (int controller : { 120, 123 })
    {
        EngineTestRig rig;
        rig.set ("env1Release", 5.0f);

        for (int i = 0; i < 10; ++i)
            rig.noteOn (50 + i);
        rig.controller (64, 127);
        rig.render();
        rig.noteOff (50);
        rig.render();
        ASSERT_EQ (rig.sounding(), 10);

        rig.controller (controller, 0, 1, 100);
        rig.render();

        EXPECT_EQ (rig.sounding(), 0) << controller;
        EXPECT_EQ (rig.engine().getHeldCount(), 0);
        EXPECT_FALSE (rig.engine().isSustainDown());
        EXPECT_FALSE (rig.engine().getHasLastNote());
    }
}
