#include <benchmark/benchmark.h>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/WavetableFactory.h"

namespace
{
constexpr int kSamplesPerIteration = 512;

// The inner read of the wavetable oscillator: two neighbouring frames of one mip level at an
// advancing phase, blended by the table position. Cubic is the Standard and Ultra path, linear Eco.
template <tesk::FrameRead mode>
void frameReadPerSample (benchmark::State& state)
{
    const auto table = tesk::WavetableFactory::makeTable ("Vowel Ah", true);
    const double increment = 440.0 / 48000.0;
    const int level = tesk::Wavetable::mipLevelFor (increment);
    const float* frameA = table.frame (level, 3);
    const float* frameB = table.frame (level, 4);

    double phase = 0.0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int j = 0; j < kSamplesPerIteration; ++j)
        {
            sink += tesk::readBetweenFrames<mode> (frameA, frameB, 0.3f, phase * tesk::Wavetable::kFrameSize);
            phase += increment;
            phase -= phase >= 1.0 ? 1.0 : 0.0;
        }
        benchmark::DoNotOptimize (sink);
    }

    state.SetItemsProcessed (state.iterations() * kSamplesPerIteration);
}

// Message-thread cost of the whole built-in set, as a patch browser that touched every table would pay.
void buildEveryBuiltInTable (benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& recipe : tesk::WavetableFactory::recipes())
            benchmark::DoNotOptimize (tesk::WavetableFactory::makeTable (recipe.name, true).frameCount);
}

BENCHMARK (frameReadPerSample<tesk::FrameRead::cubic>);
BENCHMARK (frameReadPerSample<tesk::FrameRead::linear>);
BENCHMARK (buildEveryBuiltInTable)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
