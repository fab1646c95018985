#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/Random.h"
#include "engine/WideLanes.h"
#include "engine/effects/MasterEffects.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

enum Stage { utility, bassMono, clipper, softClipRevised, softClipLegacy, wholeMasterStage, softClipRevisedNarrow };

// One effects sub-block of loud noise through one stage, or through the whole master stage (bass
// mono, clipper, revised soft clip); the last row is the revised soft clip in two-double lanes, as on
// a machine without eight-float ones. The figure is per stereo sample frame; compare it with
// baselineVoice's per voice-sample figure of the same run.
void masterStage (benchmark::State& state)
{
    const auto stage = static_cast<Stage> (state.range (0));

    tesk::MasterEffects effects;
    effects.prepare (kSampleRate, kBlockSize);

    tesk::FxSnapshot fx;
    fx.softClipOn = stage == softClipRevised || stage == softClipRevisedNarrow || stage == softClipLegacy || stage == wholeMasterStage;
    fx.modernSoftClip = stage != softClipLegacy;
    fx.clipOn = stage == clipper || stage == wholeMasterStage;
    fx.clipDrive = 6.0f;
    fx.bassMonoHz = stage == bassMono || stage == wholeMasterStage ? 120.0f : 0.0f;
    fx.utlWidth = 0.8f;
    fx.utlPan = 0.1f;
    fx.utlGain = 3.0f;

    std::vector<float> sourceL (kBlockSize), sourceR (kBlockSize), left (kBlockSize), right (kBlockSize);
    tesk::SplitMix64 noise (12345);
    for (int i = 0; i < kBlockSize; ++i)
    {
        sourceL[static_cast<size_t> (i)] = 2.0f * noise.nextNoise();
        sourceR[static_cast<size_t> (i)] = 2.0f * noise.nextNoise();
    }

    tesk::wideLanes::setAllowed (stage != softClipRevisedNarrow);
    tesk::bench::timePerVoiceSample (state, kBlockSize, [&]
    {
        std::copy (sourceL.begin(), sourceL.end(), left.begin());
        std::copy (sourceR.begin(), sourceR.end(), right.begin());
        if (stage == utility)
            effects.utility.process (left.data(), right.data(), kBlockSize, fx);
        else
            effects.processMasterStage (left.data(), right.data(), kBlockSize, fx);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    });
    tesk::wideLanes::setAllowed (true);
}

BENCHMARK (masterStage)
    ->ArgName ("stage")
    ->Arg (utility)
    ->Arg (bassMono)
    ->Arg (clipper)
    ->Arg (softClipRevised)
    ->Arg (softClipLegacy)
    ->Arg (wholeMasterStage)
    ->Arg (softClipRevisedNarrow)
    ->Unit (benchmark::kMicrosecond);
} // namespace
