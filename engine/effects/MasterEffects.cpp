/*
 * Runs a block through the rack in the snapshot's order, skipping what is switched off, then
 * through a fixed master stage, all in place on the same two buffers. prepare must come first, as
 * it hands the rate and block size to the stages. The snapshot goes unchanged to each stage, which
 * picks out its own settings.
 */
#include "engine/effects/MasterEffects.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
constexpr float kSilenceFloor = 1.0e-30f; // -600 dB, far above the denormal range
} // namespace

void MasterEffects::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (1, newMaxBlockSize);

    eq.prepare (sampleRate, maxBlockSize);
    compressor.prepare (sampleRate, maxBlockSize);
    saturation.prepare (sampleRate, maxBlockSize);
    chorus.prepare (sampleRate, maxBlockSize);
    phaser.prepare (sampleRate, maxBlockSize);
    flanger.prepare (sampleRate, maxBlockSize);
    delay.prepare (sampleRate, maxBlockSize);
    reverbStage.prepare (sampleRate, maxBlockSize);
    utility.prepare (sampleRate);

    prepareMasterStage();
}

// Takes the rate and block size from the members, so they must be set before this is called on its
// own. The rack's effects are left as they are.
void MasterEffects::prepareMasterStage()
{
    bassMono.prepare (sampleRate, maxBlockSize);
    clipper.prepare (maxBlockSize);
    softClip.prepare (maxBlockSize);
}

void MasterEffects::process (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    for (int k = 0; k < kNumEffects; ++k)
    {
        // The range test has to come before the switch lookup, because the order word can hold 9
        // to 15, which would index past the array. An effect that is off is not called at all, so
        // its state stands still until it is switched on again.
        const auto effect = fx.order[static_cast<size_t> (k)];
        if (effect < 0 || effect >= kNumEffects || ! fx.on[static_cast<size_t> (effect)])
            continue;

        processEffect (effect, left, right, count, fx);

        // The probe sees the buffers as this effect left them, before the next position changes
        // them.
        if (probe.afterEffect != nullptr)
            probe.afterEffect (probe.context, k, effect, left, right, count, fx);
    }

    processMasterStage (left, right, count, fx);
}

// One place per effect where its processing is called.
void MasterEffects::processEffect (int effect, float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    switch (effect)
    {
        case fxEq:         eq.process (left, right, count, fx); break;
        case fxCompressor: compressor.process (left, right, count, fx); break;
        case fxSaturation: saturation.process (left, right, count, fx); break;
        case fxChorus:     chorus.process (left, right, count, fx); break;
        case fxPhaser:     phaser.process (left, right, count, fx); break;
        case fxFlanger:    flanger.process (left, right, count, fx); break;
        case fxDelay:      delay.process (left, right, count, fx); break;
        case fxReverb:     reverbStage.process (left, right, count, fx); break;
        case fxUtility:    utility.process (left, right, count, fx); break;
        default:           break;
    }
}

void MasterEffects::processMasterStage (float* left, float* right, int count, const FxSnapshot& fx) noexcept
{
    // The soft clip comes last, so it also shapes whatever the clipper lets through.
    bassMono.process (left, right, count, fx);
    clipper.process (left, right, count, fx);
    softClip.process (left, right, count, fx);

    // The block callback flushes denormals, but the engine also renders for callers that do not;
    // a decaying tail must reach true silence rather than leave the engine as denormals.
    for (int i = 0; i < count; ++i)
    {
        left[i] = std::abs (left[i]) < kSilenceFloor ? 0.0f : left[i];
        right[i] = std::abs (right[i]) < kSilenceFloor ? 0.0f : right[i];
    }
}
} // namespace tesk
