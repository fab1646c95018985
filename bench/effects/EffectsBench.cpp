/*
 * Times single effects of the master rack, one registered row per effect and variant. Before
 * timing, rackEffect prepares a rack, fills one settings snapshot that serves whichever effect the
 * row names, and makes a fixed block of noise. The timed body restores that noise and runs the
 * effect on it in place, and the same rack serves the whole row.
 */
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/Random.h"
#include "engine/effects/MasterEffects.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

// One rack effect on a stereo block of noise, as the rack runs it; the figure is per stereo
// sample, to set against the baseline voice's per voice-sample figure.
void rackEffect (benchmark::State& state, int effect, int variant)
{
    auto rack = std::make_unique<tesk::MasterEffects>();
    rack->prepare (kSampleRate, kBlockSize);

    tesk::FxSnapshot fx;
    fx.eqLowGain = 4.0f;
    fx.eqMidGain = -3.0f;
    fx.eqTilt = 0.3f;
    // The variant goes into both fields, as a row runs a single effect: 1 is the compressor's mode
    // in the ott row and the saturation type in the tube row.
    fx.cmpMode = variant;
    fx.satType = variant;
    fx.satTone = 0.4f;
    fx.quality = 1;
    fx.choVoices = 4;
    fx.phsStages = 8;
    // Saturation variants from 4 up keep type 0 and carry the quality instead: 4 gives quality 0,
    // 5 gives 1 and 6 gives 2.
    if (effect == tesk::fxSaturation && variant >= 4)
    {
        fx.satType = 0;
        fx.quality = variant - 4;
    }

    tesk::SplitMix64 random (7);
    std::vector<float> sourceLeft (kBlockSize), sourceRight (kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
    {
        sourceLeft[static_cast<size_t> (i)] = 0.5f * random.nextNoise();
        sourceRight[static_cast<size_t> (i)] = 0.5f * random.nextNoise();
    }
    auto left = sourceLeft, right = sourceRight;

    tesk::bench::timePerVoiceSample (state, kBlockSize, [&] {
        // The effect overwrites its input, so without these copies it would be fed its own output.
        // Their cost is part of the figure.
        left = sourceLeft;
        right = sourceRight;
        rack->processEffect (effect, left.data(), right.data(), kBlockSize, fx);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    });
}

BENCHMARK_CAPTURE (rackEffect, eq, tesk::fxEq, 0);
BENCHMARK_CAPTURE (rackEffect, compressor, tesk::fxCompressor, 0);
BENCHMARK_CAPTURE (rackEffect, ott, tesk::fxCompressor, 1);
BENCHMARK_CAPTURE (rackEffect, saturationTapeEco, tesk::fxSaturation, 4);
BENCHMARK_CAPTURE (rackEffect, saturationTapeStandard, tesk::fxSaturation, 5);
BENCHMARK_CAPTURE (rackEffect, saturationTapeUltra, tesk::fxSaturation, 6);
BENCHMARK_CAPTURE (rackEffect, saturationTubeStandard, tesk::fxSaturation, 1);
BENCHMARK_CAPTURE (rackEffect, saturationFoldStandard, tesk::fxSaturation, 2);
BENCHMARK_CAPTURE (rackEffect, saturationCrushStandard, tesk::fxSaturation, 3);
BENCHMARK_CAPTURE (rackEffect, chorus4Voices, tesk::fxChorus, 0);
BENCHMARK_CAPTURE (rackEffect, phaser8Stages, tesk::fxPhaser, 0);
BENCHMARK_CAPTURE (rackEffect, flanger, tesk::fxFlanger, 0);
BENCHMARK_CAPTURE (rackEffect, delay, tesk::fxDelay, 0);
BENCHMARK_CAPTURE (rackEffect, reverb, tesk::fxReverb, 0);
} // namespace
