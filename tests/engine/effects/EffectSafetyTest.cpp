/*
 * Stresses the whole effect rack instead of checking its sound. The first test drives
 * MasterEffects directly with random settings, one effect at a time, and inspects every output
 * sample for bad values and runaway levels. The second renders notes through the full engine with
 * eight effects on and counts heap allocations and locks during each render. Settings change only
 * between blocks in both, and the random sequence has a fixed seed, so a failure comes back on the
 * next run.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/effects/MasterEffects.h"
#include "tests/engine/effects/EffectMeasure.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"

namespace tesk::test
{
namespace
{
// One setting per parameter of the rack's effects, drawn from its range with the ends favoured.
FxSnapshot randomSettings (SplitMix64& random, int quality)
{
    // Noise from -1 to 1 becomes u from 0 to 1. Below 0.2 it gives lo, above 0.8 it gives hi, and
    // the part between is stretched over the range: for -15 to 15, u = 0.35 gives -15 + 30 * 0.25
    // = -7.5.
    const auto pick = [&random] (float lo, float hi) {
        const auto u = 0.5f + 0.5f * random.nextNoise();
        return u < 0.2f ? lo : u > 0.8f ? hi : lo + (hi - lo) * (u - 0.2f) / 0.6f;
    };
    // The added 0.99 lets floor reach hi over a full step and not just at the very end: for 0 to 3
    // the draw runs up to 3.99, so 3.2 already counts as 3.
    const auto whole = [&pick] (int lo, int hi) { return static_cast<std::int32_t> (std::floor (pick (static_cast<float> (lo), static_cast<float> (hi) + 0.99f))); };

    FxSnapshot fx;
    fx.quality = quality;
    // Every draw advances the shared generator, so adding, removing or moving one changes all
    // settings drawn after it, and with them which cases a given round covers.
    fx.eqLowGain = pick (-15, 15); fx.eqMidGain = pick (-15, 15); fx.eqMidFreq = pick (100, 8000);
    fx.eqHighGain = pick (-15, 15); fx.eqTilt = pick (-1, 1);
    fx.cmpMode = whole (0, 1); fx.cmpThreshold = pick (-60, 0); fx.cmpRatio = pick (1, 20);
    fx.cmpAttack = pick (0.1f, 200); fx.cmpRelease = pick (5, 2000); fx.cmpUpAmt = pick (0, 1);
    fx.cmpDownAmt = pick (0, 1); fx.cmpMix = pick (0, 1);
    fx.satType = whole (0, 3); fx.satDrive = pick (0, 36); fx.satTone = pick (-1, 1); fx.satMix = pick (0, 1);
    // A coin flip: the sign of the noise picks between the two variants.
    fx.satMixLegacy = random.nextNoise() > 0.0f;
    fx.choRate = pick (0.01f, 8); fx.choDepth = pick (0, 1); fx.choVoices = whole (2, 4); fx.choMix = pick (0, 1);
    fx.phsRate = pick (0.01f, 8); fx.phsDepth = pick (0, 1); fx.phsStages = whole (2, 8);
    fx.phsFeedback = pick (0, 0.9f); fx.phsMix = pick (0, 1);
    fx.flgRate = pick (0.01f, 8); fx.flgDepth = pick (0, 1); fx.flgFeedback = pick (0, 0.9f); fx.flgMix = pick (0, 1);
    fx.dlyTimeL = pick (1, 2000); fx.dlyTimeR = pick (1, 2000); fx.dlySync = random.nextNoise() > 0.0f;
    fx.dlyDivL = whole (0, 15); fx.dlyDivR = whole (0, 15); fx.tempo = pick (20, 999);
    fx.dlyFeedback = pick (0, 0.98f); fx.dlyPingPong = pick (0, 1); fx.dlyWow = pick (0, 1); fx.dlyDiffuse = pick (0, 1);
    fx.dlyHp = pick (20, 2000); fx.dlyLp = pick (500, 20000); fx.dlyMix = pick (0, 1);
    fx.revSize = pick (0, 1); fx.revDecay = pick (0.1f, 20); fx.revDamp = pick (0, 1); fx.revPreDelay = pick (0, 200);
    fx.revShimmer = pick (0, 1); fx.revShimmerInt = whole (0, 2); fx.legacyReverb = random.nextNoise() > 0.0f;
    fx.revWidth = pick (0, 1.5f); fx.revMix = pick (0, 1);
    return fx;
}

// Zero passes, since it has its own class apart from the subnormals; NaN and both infinities fail
// the first check.
bool isClean (float x) { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL; }
} // namespace

// Straight on the rack's effects, on this thread's own floating-point mode (no flush to zero), so a
// state that decays into denormals in the silence would show.
TEST (EffectSafety, NoNanInfOrDenormalOverAParameterSweepAtThreeRates)
{
    constexpr int kBlock = 256;
    const int effects[] { fxEq, fxCompressor, fxSaturation, fxChorus, fxPhaser, fxFlanger, fxDelay, fxReverb };
    SplitMix64 random (14);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // One rack lives through all twelve rounds at a rate, so each round starts with the state
        // that the previous settings left behind.
        auto rack = std::make_unique<MasterEffects>();
        rack->prepare (rate, kBlock);
        std::vector<float> left (kBlock), right (kBlock);

        for (int round = 0; round < 12; ++round)
        {
            // Quality cycles through 0, 1 and 2, so each level gets four of the twelve rounds.
            const auto fx = randomSettings (random, round % 3);
            // Full-scale noise, then a loud square, then a second of silence for the tails.
            const auto loudBlocks = static_cast<int> (0.2 * rate / kBlock);
            // At 48 kHz this is 187 blocks, after two loud stages of 37 blocks each.
            const auto silentBlocks = static_cast<int> (1.0 * rate / kBlock);

            // The effects do not feed each other: the buffers are refilled for each block, so a
            // failure belongs to the effect named in the message.
            for (const auto effect : effects)
            {
                float worst = 0.0f;
                for (int b = 0; b < 2 * loudBlocks + silentBlocks; ++b)
                {
                    for (int i = 0; i < kBlock; ++i)
                    {
                        const auto noisy = b < loudBlocks;
                        const auto loud = b < 2 * loudBlocks;
                        // The noise reaches twice full scale. The square flips every 37 samples
                        // and starts over with each block, so its edges do not line up evenly
                        // across block borders.
                        left[static_cast<size_t> (i)] = ! loud ? 0.0f : noisy ? 2.0f * random.nextNoise() : ((i / 37) % 2 == 0 ? 1.0f : -1.0f);
                        // In the square stage the right channel is the inverted left, a pure side
                        // signal with nothing in the middle. It reads the left sample, so that one
                        // must be written first.
                        right[static_cast<size_t> (i)] = ! loud ? 0.0f : noisy ? 2.0f * random.nextNoise() : -left[static_cast<size_t> (i)];
                    }

                    rack->processEffect (effect, left.data(), right.data(), kBlock, fx);

                    for (int i = 0; i < kBlock; ++i)
                    {
                        const auto l = left[static_cast<size_t> (i)], r = right[static_cast<size_t> (i)];
                        // Stops at the first bad sample, before it reaches the maximum below,
                        // where comparisons with NaN would hide it.
                        ASSERT_TRUE (isClean (l) && isClean (r)) << "effect " << effect << " at " << rate << " Hz, round " << round
                                                                 << ", block " << b << ": " << l << ", " << r << " type " << fx.satType << " tone " << fx.satTone << " q " << fx.quality;
                        worst = std::max ({ worst, std::abs (l), std::abs (r) });
                    }
                }
                // Loud but bounded: OTT's +24 dB on full-scale noise is the most any of them can do.
                EXPECT_LT (worst, 200.0f) << "effect " << effect << " at " << rate << " Hz, round " << round;
            }
        }
    }
}

TEST (EffectSafety, TheEffectsAllocateNothingAndTakeNoLockWhileTheyRun)
{
    EngineTestRig rig (false);
    rig.set ("governorOn", 0.0f);
    for (const auto* id : { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn" })
        rig.set (id, 1.0f);
    // Shimmer and mid gain are set away from zero so that these stages have real work to do while
    // the counters run.
    rig.set ("revShimmer", 0.8f);
    rig.set ("eqMidGain", 6.0f);
    rig.noteOn (60);
    rig.noteOn (67);
    // One render outside the count, so that starting the notes and switching the effects on is not
    // charged to the first round.
    rig.render();

    // Quality changes every round, the compressor mode every 3 and the saturation type every 6, so
    // the 24 rounds meet each of the 3 * 2 * 4 combinations once.
    for (int round = 0; round < 24; ++round)
    {
        // Every mode, curve and quality comes by; the settings change between blocks, outside the count.
        rig.set ("quality", static_cast<float> (round % 3));
        rig.set ("cmpMode", static_cast<float> ((round / 3) % 2));
        rig.set ("satType", static_cast<float> ((round / 6) % 4));
        rig.set ("satTone", round % 2 == 0 ? 0.5f : 0.0f);
        rig.set ("eqTilt", 0.1f * static_cast<float> (round % 10) - 0.5f);
        // Time changes crossfade, decay changes redesign the equalisers, both shimmer versions run.
        rig.set ("dlyTimeL", 50.0f + 40.0f * static_cast<float> (round));
        // Synced times come every fourth round; in the others the free time grows by 40 ms a
        // round, up to 970 ms, so the delay keeps getting new targets.
        rig.set ("dlySync", round % 4 == 0 ? 1.0f : 0.0f);
        rig.set ("revDecay", 0.1f + 0.8f * static_cast<float> (round));
        rig.set ("revDamp", 0.04f * static_cast<float> (round));
        rig.set ("revSize", round % 2 == 0 ? 0.1f : 0.9f);
        rig.set ("revShimmerInt", static_cast<float> (round % 3));
        rig.engine().params.reverbDspRev.store ((round / 12) % 2);

        // Both counters start here, after the setters, which may allocate or lock, and are read
        // before anything else runs.
        const ScopedAllocationCount allocations;
        const ScopedLockCount locks;
        rig.render();
        ASSERT_EQ (allocations.get(), 0) << "round " << round;
        ASSERT_EQ (locks.get(), 0) << "round " << round;
    }
    // Guards against an empty success: a silent render would also count zero allocations and
    // locks.
    EXPECT_GT (peak (std::vector<float> (rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + rig.buffer.getNumSamples())), 0.0f);
}
} // namespace tesk::test
