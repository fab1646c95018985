#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/EngineTestRig.h"

namespace tesk::test
{
namespace
{
constexpr double kBlockSeconds = EngineTestRig::kBlock / EngineTestRig::kRate;
// Blocks of light load the governor waits before each step down: three seconds' worth.
constexpr int kRecoveryBlocks = static_cast<int> (3.0 * EngineTestRig::kRate / EngineTestRig::kBlock) + 1;

// A clock that advances by a set share of the block's duration at every reading. The governor
// reads it at the start and the end of a block, so each block seems to take exactly that share.
struct ScriptedClock
{
    double load = 0.0;
    std::int64_t ticks = 0;

    static std::int64_t read (void* context) noexcept
    {
        auto& clock = *static_cast<ScriptedClock*> (context);
        const auto now = clock.ticks;
        clock.ticks += static_cast<std::int64_t> (clock.load * kBlockSeconds * 1.0e9);
        return now;
    }
};

// Runs on the audio thread inside the rack: records the block's quality and, when asked, holds the
// block for a multiple of its duration on the real monotonic clock, as a machine too slow would.
struct SlowBlock
{
    double hold = 0.0;
    int quality = -1;

    static void run (void* context, int, int, float*, float*, int, const FxSnapshot& fx)
    {
        auto& slow = *static_cast<SlowBlock*> (context);
        slow.quality = fx.quality;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (slow.hold * kBlockSeconds);
        while (std::chrono::steady_clock::now() < until) {}
    }
};

struct GovernorRig : EngineTestRig
{
    ScriptedClock clock;
    SlowBlock slow;

    explicit GovernorRig (bool offline = false) : EngineTestRig (offline)
    {
        set ("fxUtlOn", 1.0f); // the rack position the probe rides on
        engine().getEffects().probe = { &SlowBlock::run, &slow };
    }

    void script() { engine().loadClock = { &ScriptedClock::read, &clock, 1.0e9 }; }
    int stage() { return engine().governorStage.load(); }

    // Renders until the stage changes or the limit passes; returns the blocks rendered.
    int blocksUntilStageLeaves (int from, int limit)
    {
        for (int b = 1; b <= limit; ++b)
        {
            render();
            if (stage() != from)
                return b;
        }
        return -1;
    }
};
} // namespace

TEST (LoadGovernor, OfflineOrSwitchedOffItStaysAtStageZero)
{
    GovernorRig offline (true);
    offline.script();
    offline.clock.load = 10.0;
    for (int b = 0; b < 50; ++b)
        offline.render();
    EXPECT_EQ (offline.stage(), 0);
    EXPECT_EQ (offline.slow.quality, 2) << "offline renders at Ultra";

    // A live overload lifts the stage; one offline block drops it again.
    GovernorRig live;
    live.script();
    live.clock.load = 10.0;
    for (int b = 0; b < 10; ++b)
        live.render();
    EXPECT_EQ (live.stage(), 3);
    live.processor->setNonRealtime (true);
    live.render();
    EXPECT_EQ (live.stage(), 0);

    live.processor->setNonRealtime (false);
    live.set ("governorOn", 0.0f);
    for (int b = 0; b < 10; ++b)
        live.render();
    EXPECT_EQ (live.stage(), 0);
}

TEST (LoadGovernor, OverloadStepsQualityThenVoicesAndRecoversThreeSecondsPerStep)
{
    GovernorRig rig;
    rig.set ("quality", 2.0f);
    rig.script();

    // Twice the block's budget: the smoothed load passes 0.85 on the sixth block, then the stage
    // climbs one step per block.
    rig.clock.load = 2.0;
    std::vector<int> stages, qualities;
    for (int b = 0; b < 9; ++b)
    {
        rig.render();
        stages.push_back (rig.stage());
        qualities.push_back (rig.slow.quality);
    }
    EXPECT_EQ (stages, (std::vector<int> { 0, 0, 0, 0, 0, 1, 2, 3, 3 }));
    // Each block renders with the stage the previous one left: Ultra, then Standard, then Eco.
    EXPECT_EQ (qualities, (std::vector<int> { 2, 2, 2, 2, 2, 2, 1, 0, 0 }));

    // Light load: the smoother first falls below 0.5, then every step down waits three seconds.
    rig.clock.load = 0.1;
    const auto settle = rig.blocksUntilStageLeaves (3, 2000);
    EXPECT_GT (settle, kRecoveryBlocks);
    EXPECT_LT (settle, kRecoveryBlocks + 20);
    EXPECT_EQ (rig.stage(), 2);
    EXPECT_EQ (rig.blocksUntilStageLeaves (2, 2000), kRecoveryBlocks);
    EXPECT_EQ (rig.stage(), 1);

    // A block between the thresholds restarts the count.
    for (int b = 0; b < kRecoveryBlocks - 10; ++b)
        rig.render();
    rig.clock.load = 7.0; // one heavy block lifts the smoothed load into the middle band
    rig.render();
    EXPECT_EQ (rig.stage(), 1);
    rig.clock.load = 0.1;
    const auto again = rig.blocksUntilStageLeaves (1, 2000);
    EXPECT_GT (again, kRecoveryBlocks);
    EXPECT_EQ (rig.stage(), 0);
    EXPECT_EQ (rig.slow.quality, 1);
}

// The real clock: blocks held on purpose for three times their duration step the stage up, and at
// stage 3 the voice cut takes a quarter of polyMax but never adds voices to a small one.
TEST (LoadGovernor, SlowBlocksOnTheRealClockStepItAndStageThreeNeverAddsVoices)
{
    struct Case { float polyMax; int allowed; };
    for (const auto& c : { Case { 16.0f, 12 }, Case { 2.0f, 2 }, Case { 5.0f, 4 } })
    {
        GovernorRig rig;
        rig.set ("polyMax", c.polyMax);
        rig.slow.hold = 3.0;

        std::vector<int> stages;
        for (int b = 0; b < 12 && rig.stage() < 3; ++b)
        {
            rig.render();
            stages.push_back (rig.stage());
        }
        ASSERT_EQ (rig.stage(), 3) << c.polyMax;
        for (size_t i = 1; i < stages.size(); ++i)
            EXPECT_LE (stages[i] - stages[i - 1], 1) << "one step per block at most";

        for (int note = 40; note < 60; ++note)
            rig.noteOn (note);
        rig.render();
        EXPECT_EQ (rig.stage(), 3);
        EXPECT_EQ (rig.sounding(), c.allowed) << c.polyMax;
    }
}
} // namespace tesk::test
