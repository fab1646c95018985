#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/Random.h"
#include "engine/effects/MasterEffects.h"

namespace
{
constexpr double kSampleRate = 48000.0;
// Blocks run before timing, so the first designs after prepare are out of the figure.
constexpr int kWarmUpSamples = 48000;

enum Variant
{
    steady,           // settings held: no design runs
    automated,        // "revDecay" moves every block, past the change threshold each time
    automatedUnpaced, // the same with the design budget refilled every block: every line every update
    shimmerSpectral,  // version 1 shimmer, the spectral shifter's steps spread over the hop
    shimmerGrains     // version 0 shimmer, the grain shifter
};

// The reverb as the rack runs it, at host block sizes of 32, 128 and 512 samples (the engine's
// sub-block is the host block). The figure is per stereo sample frame; compare it with
// renderBlockPerVoiceSample/voices:1 of the same run.
void reverbPerSample (benchmark::State& state)
{
    const auto block = static_cast<int> (state.range (0));
    const auto variant = static_cast<Variant> (state.range (1));

    auto rack = std::make_unique<tesk::MasterEffects>();
    rack->prepare (kSampleRate, block);

    tesk::FxSnapshot fx;
    fx.revMix = 0.3f;
    fx.revShimmer = variant == shimmerSpectral || variant == shimmerGrains ? 0.7f : 0.0f;
    fx.legacyReverb = variant == shimmerGrains;

    tesk::SplitMix64 random (11);
    std::vector<float> sourceLeft (static_cast<size_t> (block)), sourceRight (static_cast<size_t> (block));
    for (int i = 0; i < block; ++i)
    {
        sourceLeft[static_cast<size_t> (i)] = 0.3f * random.nextNoise();
        sourceRight[static_cast<size_t> (i)] = 0.3f * random.nextNoise();
    }
    auto left = sourceLeft, right = sourceRight;
    auto& reverb = rack->reverbStage.reverb;

    std::int64_t blocks = 0;
    const auto runBlock = [&] {
        if (variant == automated || variant == automatedUnpaced)
            fx.revDecay = (blocks % 2 == 0) ? 2.2f : 2.4f;
        if (variant == automatedUnpaced)
            reverb.designCredit = tesk::Reverb::kDesignCreditCap;
        ++blocks;
        left = sourceLeft;
        right = sourceRight;
        rack->processEffect (tesk::fxReverb, left.data(), right.data(), block, fx);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    };

    for (int done = 0; done < kWarmUpSamples; done += block)
        runBlock();
    tesk::bench::timePerVoiceSample (state, block, runBlock);
}

BENCHMARK (reverbPerSample)
    ->ArgNames ({ "block", "variant" })
    ->ArgsProduct ({ { 32, 128, 512 }, { steady, automated, automatedUnpaced, shimmerSpectral, shimmerGrains } })
    ->Unit (benchmark::kMicrosecond);
} // namespace
