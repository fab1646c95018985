#include <gtest/gtest.h>

#include "engine/Random.h"
#include "tests/engine/EngineTestRig.h"

using tesk::test::EngineTestRig;

TEST (EngineLifecycle, OscillatorTablesAreBuiltOnceAndKeptForTheEnginesLife)
{
    EngineTestRig rig;
    auto& engine = rig.engine();

    // Out-of-range oscillators change nothing.
    engine.setOscillatorTable (0, "PWM Sweep");
    engine.setOscillatorTable (4, "PWM Sweep");
    EXPECT_EQ (engine.getCachedTableCount(), 0);
    EXPECT_EQ (engine.getOscillatorTable (1), nullptr);

    // The same built-in table on two oscillators is built once and shared.
    engine.setOscillatorTable (1, "PWM Sweep");
    engine.setOscillatorTable (2, "PWM Sweep");
    EXPECT_EQ (engine.getCachedTableCount(), 1);
    ASSERT_NE (engine.getOscillatorTable (1), nullptr);
    EXPECT_EQ (engine.getOscillatorTable (1), engine.getOscillatorTable (2));
    EXPECT_TRUE (engine.getOscillatorTable (1)->revised);

    // Under the legacy flag the legacy form is cached beside the revised one.
    const auto* revised = engine.getOscillatorTable (1);
    engine.params.engine10Legacy.store (1);
    engine.setOscillatorTable (3, "PWM Sweep");
    EXPECT_EQ (engine.getCachedTableCount(), 2);
    EXPECT_FALSE (engine.getOscillatorTable (3)->revised);
    EXPECT_EQ (engine.getOscillatorTable (1), revised);

    // Unknown names share one fallback saw.
    engine.setOscillatorTable (1, "No Such Table");
    engine.setOscillatorTable (2, "Another Unknown");
    EXPECT_EQ (engine.getOscillatorTable (1), engine.getOscillatorTable (2));
    EXPECT_EQ (engine.getOscillatorTable (1)->name, "Init Saw");
    EXPECT_EQ (engine.getCachedTableCount(), 2);

    // A second prepare at another rate keeps the tables and silences the voices.
    rig.noteOn (60);
    rig.render();
    ASSERT_EQ (rig.sounding(), 1);
    rig.processor->prepareToPlay (96000.0, 256);
    EXPECT_EQ (engine.getCachedTableCount(), 2);
    EXPECT_EQ (engine.getOscillatorTable (3)->revised, false);
    EXPECT_FALSE (rig.voice (0).isBusy());
    EXPECT_EQ (rig.voice (0).sampleRate, 96000.0);
    EXPECT_EQ (engine.getBlockSampleCounter(), 0u);
}

TEST (EngineLifecycle, ResetForgetsNotesPedalAndGlideOriginButKeepsControllers)
{
    EngineTestRig rig;
    rig.set ("glideLegato", 0.0f);
    rig.set ("glideTime", 0.5f);

    rig.noteOn (60);
    rig.controller (64, 127);
    rig.controller (1, 64);
    rig.pitchWheel (12288);
    rig.render();
    ASSERT_TRUE (rig.engine().getHasLastNote());

    rig.controller (120, 0);
    rig.render();

    auto& engine = rig.engine();
    EXPECT_EQ (rig.sounding(), 0);
    EXPECT_EQ (engine.getHeldCount(), 0);
    EXPECT_FALSE (engine.isSustainDown());
    EXPECT_EQ (engine.getBendSemitones(), 0.0f);
    EXPECT_FALSE (engine.getHasLastNote());
    EXPECT_EQ (engine.getLastNote(), 60.0);
    EXPECT_FLOAT_EQ (engine.getModWheel(), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (engine.getPitchWheel(), 0.5f);

    // The next note has nothing to glide from.
    rig.noteOn (72);
    rig.render();
    EXPECT_DOUBLE_EQ (rig.voice (rig.voiceOf (72)).currentPitch, 72.0);
}

TEST (EngineLifecycle, BlockCountersAndTheChaosWalkAdvanceOncePerBlock)
{
    EngineTestRig rig;
    auto& engine = rig.engine();

    for (int block = 1; block <= 400; ++block)
    {
        rig.render();
        ASSERT_EQ (engine.blockEpoch.load(), static_cast<std::uint64_t> (block));
        ASSERT_EQ (engine.blockDone.load(), static_cast<std::uint64_t> (block));

        const auto& walk = engine.getChaosWalk();
        ASSERT_GE (walk.value, -1.0f);
        ASSERT_LT (walk.value, 1.0f);
    }

    EXPECT_EQ (engine.getBlockSampleCounter(), 400u * EngineTestRig::kBlock);

    // At 0.5 Hz the walk draws a target every two seconds, from a stream seeded by fixed salts.
    tesk::RandomWalk walk;
    walk.seed (tesk::hashSeed (803845, 803845, 0));
    for (int block = 0; block < 400; ++block)
        walk.advance (0.5f, EngineTestRig::kBlock, EngineTestRig::kRate);

    EXPECT_EQ (walk.state, engine.getChaosWalk().state);
    EXPECT_EQ (walk.value, engine.getChaosWalk().value);

    // The seeding draw, then one at the first block and one each 96000 samples (188 blocks) later.
    const auto draws = 4u;
    EXPECT_EQ (walk.state, tesk::hashSeed (803845, 803845, 0) + draws * tesk::SplitMix64::kIncrement);
}
