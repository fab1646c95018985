#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

TEST (VoiceAllocation, HeldNotesTakeAsManyVoicesAsThePolyphonyAllows)
{
    struct Case { int notes; int polyMax; };

    for (const auto& c : { Case { 1, 16 }, Case { 8, 16 }, Case { 16, 16 }, Case { 20, 16 }, Case { 40, 64 },
                           Case { 64, 64 }, Case { 3, 1 }, Case { 6, 4 } })
    {
        EngineTestRig rig;
        rig.set ("polyMax", static_cast<float> (c.polyMax));

        for (int i = 0; i < c.notes; ++i)
            rig.noteOn (36 + i, 100, 1, i);

        // Past the 5 ms fades of the stolen voices.
        rig.renderSamples (4 * EngineTestRig::kBlock);

        const auto expected = std::min (c.notes, c.polyMax);
        EXPECT_EQ (rig.sounding(), expected) << c.notes << " notes, polyMax " << c.polyMax;
        EXPECT_EQ (rig.liveVoices(), expected);

        // The newest notes are the ones left sounding.
        EXPECT_GE (rig.voiceOf (36 + c.notes - 1), 0);
    }
}

TEST (VoiceAllocation, AStolenVoiceFadesOutOverFiveMillisecondsWhileTheNewNoteStarts)
{
    EngineTestRig rig (true, 32);
    rig.set ("polyMax", 1.0f);

    rig.noteOn (60);
    rig.renderSamples (320);
    ASSERT_EQ (rig.voiceOf (60), 0);

    rig.noteOn (64);
    rig.render();

    // The old note fades on voice 0, the new one starts on the first free voice.
    EXPECT_TRUE (rig.voice (0).fading);
    EXPECT_EQ (rig.voiceOf (64), 1);
    EXPECT_EQ (rig.sounding(), 2);

    // 5 ms at 48 kHz is 240 samples; the fade ends with the sub-block in which its gain reaches 0.
    int samples = 32;
    while (rig.voice (0).isBusy() && samples < 1000)
    {
        rig.render();
        samples += 32;
    }

    EXPECT_EQ (samples, 256);
    EXPECT_EQ (rig.voice (0).note, -1);
    EXPECT_EQ (rig.sounding(), 1);
}

TEST (VoiceAllocation, UnderTheLegacyFlagAStolenVoiceIsCutAndReusedAtOnce)
{
    EngineTestRig rig;
    rig.engine().params.engineLegacy.store (1);
    rig.set ("polyMax", 2.0f);

    rig.noteOn (60);
    rig.noteOn (62);
    rig.render();
    rig.noteOn (64);
    rig.render();

    EXPECT_EQ (rig.sounding(), 2);
    EXPECT_EQ (rig.voiceOf (60), -1);
    EXPECT_EQ (rig.voiceOf (64), 0);
    EXPECT_FALSE (rig.voice (0).fading);
}

TEST (VoiceAllocation, TheQuietestReleasedVoiceIsStolenFirst)
{
    EngineTestRig rig;
    rig.set ("polyMax", 4.0f);
    rig.set ("env1Release", 2.0f);

    for (int note : { 60, 62, 64, 65 })
        rig.noteOn (note);
    rig.renderSeconds (0.1);

    // Two released voices: the one released earlier has fallen further and goes first.
    rig.noteOff (62);
    rig.renderSeconds (0.3);
    rig.noteOff (64);
    rig.renderSeconds (0.05);

    const auto early = rig.voiceOf (62);
    const auto late = rig.voiceOf (64);
    ASSERT_GE (early, 0);
    ASSERT_LT (rig.voice (early).amp().getLevel(), rig.voice (late).amp().getLevel());

    rig.noteOn (67);
    rig.render();

    // The stolen voice has faded out within the block; the later release still sounds.
    EXPECT_EQ (rig.voiceOf (62), -1);
    EXPECT_EQ (rig.voiceOf (64), late);
    EXPECT_EQ (rig.liveVoices(), 4);
    EXPECT_EQ (rig.sounding(), 4);
}

TEST (VoiceAllocation, TheNewestNoteIsNeverStolenEvenWhenItIsTheQuietest)
{
    EngineTestRig rig;
    rig.set ("polyMax", 3.0f);
    rig.set ("env1Attack", 2.0f);

    // Each note starts later in its attack, so each newer one is quieter.
    for (int note : { 60, 62, 64 })
    {
        rig.noteOn (note);
        rig.renderSeconds (0.2);
    }

    const auto newest = rig.voiceOf (64);
    const auto middle = rig.voiceOf (62);
    ASSERT_LT (rig.voice (newest).amp().getLevel(), rig.voice (middle).amp().getLevel());

    rig.noteOn (65);
    rig.render();

    EXPECT_EQ (rig.voiceOf (64), newest);
    EXPECT_EQ (rig.voiceOf (62), -1);
    EXPECT_GE (rig.voiceOf (60), 0);
    EXPECT_NE (rig.voice (middle).note, 62);
}

TEST (VoiceAllocation, TheGovernorsLastStageTrimsVoicesButNeverAddsAny)
{
    struct Case { int polyMax; bool offline; int expected; };

    for (const auto& c : { Case { 16, false, 12 }, Case { 5, false, 4 }, Case { 2, false, 2 }, Case { 1, false, 1 },
                           Case { 16, true, 16 } })
    {
        EngineTestRig rig (c.offline);
        rig.set ("polyMax", static_cast<float> (c.polyMax));
        rig.engine().governorStage.store (3);

        for (int i = 0; i < 20; ++i)
            rig.noteOn (40 + i);
        rig.renderSamples (4 * EngineTestRig::kBlock);

        EXPECT_EQ (rig.liveVoices(), c.expected) << "polyMax " << c.polyMax << (c.offline ? " offline" : "");
    }
}
