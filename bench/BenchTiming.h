#pragma once

#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/BaselineVoice.h"
#include "engine/WideLanes.h"

namespace tesk::bench
{
// Times the benchmark loop around body() and reports what every engine figure is compared in:
// nanoseconds per voice-sample.
template <typename Body>
void timePerVoiceSample (benchmark::State& state, double voiceSamplesPerIteration, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;

    const auto voiceSamples = static_cast<double> (state.iterations()) * voiceSamplesPerIteration;
    state.counters["ns_per_voice_sample"] = voiceSamples > 0.0 ? elapsed.count() / voiceSamples : 0.0;
    state.SetItemsProcessed (static_cast<std::int64_t> (voiceSamples));
}

// A row's `wide` argument: 1 runs the eight-float kernels, 0 the four-float ones alone, as on a
// processor without AVX2. False (and the row skipped) where the processor cannot run the first.
inline bool chooseKernels (benchmark::State& state, bool wide)
{
    if (wide && ! tesk::wideLanes::supported())
    {
        state.SkipWithError ("this processor has no AVX2");
        return false;
    }
    tesk::wideLanes::setAllowed (wide);
    return true;
}

// Ends a row that chose its kernels: the eight-float ones allowed again, and the row's figure as a
// ratio to the baseline voice timed now.
inline void reportAgainstBaseline (benchmark::State& state)
{
    tesk::wideLanes::setAllowed (true);
    const auto baseline = baselineNanosecondsPerSample();
    state.counters["x_baseline"] = baseline > 0.0 ? state.counters["ns_per_voice_sample"] / baseline : 0.0;
}
} // namespace tesk::bench
