#include <benchmark/benchmark.h>

#include "anneal/AnnealEngine.h"
#include "bench/BenchTiming.h"
#include "processor/TeskAudioProcessor.h"

namespace
{
using namespace tesk::anneal;

// One search evaluation: apply, restart, render the 0.55 s test note, measure, score. A search
// runs 1152 of them, so this figure times a search.
void evaluateCandidate (benchmark::State& state)
{
    AnnealEngine engine;
    engine.processor = makeSearchProcessor();

    auto random = searchStream (kSearchSeed);
    auto population = firstPopulation (random);
    engine.target = engine.measure (population[0].values);

    size_t next = 0;
    tesk::bench::timePerVoiceSample (state, kCandidateSamples, [&]
    {
        auto candidate = population[next++ % population.size()];
        engine.evaluate (candidate);
        benchmark::DoNotOptimize (candidate.score);
    });

    const auto seconds = state.counters["ns_per_voice_sample"] * 1.0e-9 * kCandidateSamples;
    state.counters["x_realtime"] = seconds > 0.0 ? (kCandidateSamples / kCandidateSampleRate) / seconds : 0.0;
}

BENCHMARK (evaluateCandidate)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// Arg: samples. A candidate's recording, and the longest target a panel measures (4 s at 48 kHz).
void measureCandidateRender (benchmark::State& state)
{
    std::vector<float> x (static_cast<size_t> (state.range (0)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (std::sin (0.05 * static_cast<double> (i)));

    for (auto _ : state)
        benchmark::DoNotOptimize (extractFeatures (x.data(), static_cast<int> (x.size()), kCandidateSampleRate));
}

void restartEngine (benchmark::State& state)
{
    auto processor = makeSearchProcessor();
    for (auto _ : state)
        processor->engine.restart();
}

// What a panel's first ANNEAL pays on the message thread before its search starts; later ones
// only reset the processor.
void buildSearchProcessor (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (makeSearchProcessor());
}

void resetSearchProcessorBetweenSearches (benchmark::State& state)
{
    auto processor = makeSearchProcessor();
    for (auto _ : state)
        resetSearchProcessor (*processor);
}

BENCHMARK (measureCandidateRender)->Arg (kCandidateSamples)->Arg (192000)->Unit (benchmark::kMillisecond);
BENCHMARK (restartEngine)->Unit (benchmark::kMillisecond);
BENCHMARK (buildSearchProcessor)->Unit (benchmark::kMillisecond);
BENCHMARK (resetSearchProcessorBetweenSearches)->Unit (benchmark::kMillisecond);
} // namespace
