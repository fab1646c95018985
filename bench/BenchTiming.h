#pragma once

#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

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
} // namespace tesk::bench
